// Text of the database (names, text and memo values) arrives as bytes in the
// database's code page; the host writes UTF-8. Conversion goes through iconv
// (on Windows through the system's code page conversion), with a fast path
// for pure ASCII, and writes U+FFFD for a byte sequence the code page does not
// define. A single-byte code page is converted through a table of its 256
// bytes, made once by that same conversion.
#ifndef MDBFILTER_HOST_CODE_PAGE_H
#define MDBFILTER_HOST_CODE_PAGE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace mdbhost {

namespace platform {
struct CodePageConverter;
}

// The code page that goes with a charSet word: the double-byte code page of
// the four double-byte words, windows-1252 for every other word.
std::string DefaultCodePage(uint32_t charSet);

// A Windows code page and the charSet word the reader is opened with for it
// (one of the four double-byte words, or 0).
struct WindowsCodePage {
  const char *name;
  uint32_t charSet;
};
// The Windows code page of the script of an encoding that a detector names
// (ISO-8859-7, KOI8-R, Shift_JIS, ...; case does not matter): windows-1252
// for a Western one, ASCII, and any it does not know.
WindowsCodePage WindowsCodePageOf(std::string_view encoding);

// A --charset argument: a number (0x13A40000 or decimal) or one of the names
// sjis, gb2312, ksc5601, big5. Throws HostError (kUsage) for anything else.
uint32_t ParseCharSet(std::string_view text);

class TextDecoder {
 public:
  // Throws HostError (kUsage) when the system does not know the code page.
  explicit TextDecoder(const std::string &codePage);
  ~TextDecoder();
  TextDecoder(const TextDecoder &) = delete;
  TextDecoder &operator=(const TextDecoder &) = delete;

  // Appends the bytes, converted to UTF-8, to out.
  void Append(std::string &out, std::string_view bytes);
  std::string Decode(std::string_view bytes) {
    std::string out;
    Append(out, bytes);
    return out;
  }
  const std::string &codePage() const { return codePage_; }

 private:
  void Convert(std::string &out, std::string_view bytes);
  // Fills the byte table when the code page converts every byte on its own.
  void MakeByteTable();

  std::string codePage_;
  platform::CodePageConverter *converter_;
  // A single-byte code page: each byte's UTF-8 form, at most 3 bytes.
  struct Utf8Of {
    char bytes[3];
    uint8_t length;
  };
  bool singleByte_ = false;
  Utf8Of byteTable_[256] = {};
};

}  // namespace mdbhost

#endif

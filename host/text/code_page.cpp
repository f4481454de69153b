/*
 * Maps charSet words, option text and detected encoding names to Windows code pages, and converts
 * bytes in a code page to UTF-8. Building a TextDecoder opens the converter and then probes it
 * with all 256 byte values to choose between a lookup table and the converter. Append takes a
 * plain copy for pure ASCII, otherwise the table if there is one, otherwise the converter.
 */
#include "text/code_page.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mdbfilter/mdbfilter.h"
#include "system/host_error.h"
#include "system/platform.h"

namespace mdbhost {

namespace {

constexpr const char *kWestern = "windows-1252";
constexpr const char *kCentralEuropean = "windows-1250";
constexpr const char *kCyrillic = "windows-1251";
constexpr const char *kGreek = "windows-1253";
constexpr const char *kTurkish = "windows-1254";
constexpr const char *kHebrew = "windows-1255";
constexpr const char *kArabic = "windows-1256";
constexpr const char *kBaltic = "windows-1257";
constexpr const char *kJapanese = "cp932";
constexpr const char *kSimplifiedChinese = "cp936";
constexpr const char *kKorean = "cp949";
constexpr const char *kTraditionalChinese = "cp950";

struct NamedCharSet {
  const char *name;
  uint32_t word;
};
constexpr NamedCharSet kCharSetNames[] = {
    {"sjis", MDB_CHARSET_SHIFT_JIS},    {"shift-jis", MDB_CHARSET_SHIFT_JIS},
    {"gb2312", MDB_CHARSET_GB2312},     {"ksc5601", MDB_CHARSET_KSC5601},
    {"ks-c-5601", MDB_CHARSET_KSC5601}, {"big5", MDB_CHARSET_BIG5},
};

// Folds only A to Z, whatever the locale; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Encodings by script: each goes to the Windows code page of its script.
constexpr struct {
  const char *encoding;
  WindowsCodePage codePage;
} kEncodingScripts[] = {
    {"ISO-8859-7", {kGreek, 0}},
    {"WINDOWS-1253", {kGreek, 0}},
    {"ISO-8859-5", {kCyrillic, 0}},
    {"KOI8-R", {kCyrillic, 0}},
    {"IBM866", {kCyrillic, 0}},
    {"WINDOWS-1251", {kCyrillic, 0}},
    {"ISO-8859-2", {kCentralEuropean, 0}},
    {"WINDOWS-1250", {kCentralEuropean, 0}},
    {"ISO-8859-9", {kTurkish, 0}},
    {"WINDOWS-1254", {kTurkish, 0}},
    {"ISO-8859-8", {kHebrew, 0}},
    {"WINDOWS-1255", {kHebrew, 0}},
    {"ISO-8859-6", {kArabic, 0}},
    {"WINDOWS-1256", {kArabic, 0}},
    {"ISO-8859-13", {kBaltic, 0}},
    {"WINDOWS-1257", {kBaltic, 0}},
    {"SHIFT_JIS", {kJapanese, MDB_CHARSET_SHIFT_JIS}},
    {"EUC-JP", {kJapanese, MDB_CHARSET_SHIFT_JIS}},
    {"BIG5", {kTraditionalChinese, MDB_CHARSET_BIG5}},
    {"GB18030", {kSimplifiedChinese, MDB_CHARSET_GB2312}},
    {"EUC-CN", {kSimplifiedChinese, MDB_CHARSET_GB2312}},
    {"EUC-KR", {kKorean, MDB_CHARSET_KSC5601}},
    {"UHC", {kKorean, MDB_CHARSET_KSC5601}},
};

}  // namespace

// Callers need the name as well as the charSet: KOI8-R gives windows-1251 with charSet 0, and
// DefaultCodePage(0) would turn that 0 into windows-1252.
WindowsCodePage WindowsCodePageOf(std::string_view encoding) {
  for (const auto &e : kEncodingScripts) {
    if (EqualsIgnoringCase(encoding, e.encoding)) return e.codePage;
  }
  return {kWestern, 0};
}

std::string DefaultCodePage(uint32_t charSet) {
  switch (charSet) {
    case MDB_CHARSET_SHIFT_JIS:
      return kJapanese;
    case MDB_CHARSET_GB2312:
      return kSimplifiedChinese;
    case MDB_CHARSET_KSC5601:
      return kKorean;
    case MDB_CHARSET_BIG5:
      return kTraditionalChinese;
    default:
      return kWestern;
  }
}

uint32_t ParseCharSet(std::string_view text) {
  for (const NamedCharSet &n : kCharSetNames) {
    if (EqualsIgnoringCase(text, n.name)) return n.word;
  }
  std::string s(text);
  char *end = nullptr;
  // strtoull sets errno on overflow but never clears it, so an old error would refuse a good
  // number. Base 0 lets the prefix choose: 0x13A40000 and 329515008 are the same word, and a
  // leading 0 alone means octal.
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  // Empty text would parse as 0 with nothing left over, and strtoull accepts a minus sign and
  // wraps the value around, so both need tests of their own.
  if (s.empty() || *end != '\0' || errno != 0 || v > 0xFFFFFFFFull || s[0] == '-') {
    throw HostError(ExitCode::kUsage,
                    "--charset takes a 32-bit number (such as 0x13A40000) or one of sjis, "
                    "gb2312, ksc5601, big5, not '" +
                        s + "'");
  }
  return static_cast<uint32_t>(v);
}

void TextDecoder::Append(std::string &out, std::string_view bytes) {
  for (char byte : bytes) {
    // The first byte from 0x80 up sends the whole input, from its start, down another path. A
    // double-byte character whose second byte is below 0x80 thus reaches the converter in one
    // piece.
    if (static_cast<unsigned char>(byte) < 0x80) continue;
    if (!singleByte_) {
      Convert(out, bytes);
      return;
    }
    size_t at = out.size();
    // Room for 3 bytes per input byte, because the loop copies all 3 bytes of an entry and steps
    // on by its length. In windows-1252, 0xE9 gives 2 bytes and the next copy overwrites the
    // third; the last resize cuts off the unused end.
    out.resize(at + bytes.size() * sizeof byteTable_[0].bytes);
    char *o = &out[at];
    for (char b : bytes) {
      const Utf8Of &u = byteTable_[static_cast<unsigned char>(b)];
      std::memcpy(o, u.bytes, sizeof u.bytes);
      o += u.length;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return;
  }
  out.append(bytes.data(), bytes.size());
}

void TextDecoder::MakeByteTable() {
  constexpr size_t kMostUtf8 = sizeof byteTable_[0].bytes;
  std::string all;
  for (int b = 0; b < 256; ++b) {
    std::string one;
    char byte = static_cast<char>(b);
    Convert(one, std::string_view(&byte, 1));
    // Leaving here keeps singleByte_ false, so the entries already filled are not read and Append
    // uses the converter.
    if (one.empty() || one.size() > kMostUtf8) return;
    std::memcpy(byteTable_[b].bytes, one.data(), one.size());
    byteTable_[b].length = static_cast<uint8_t>(one.size());
    all += one;
  }
  // The bytes converted together must give what they give one by one, or
  // the code page joins bytes (a lead byte and its trail, a shift state).
  std::string whole;
  for (int b = 0; b < 256; ++b) whole += static_cast<char>(b);
  std::string together;
  Convert(together, whole);
  singleByte_ = together == all;
}

TextDecoder::TextDecoder(const std::string &codePage)
    : codePage_(codePage), converter_(platform::OpenCodePage(codePage)) {
  if (converter_ == nullptr) {
    throw HostError(ExitCode::kUsage,
                    "unknown code page '" + codePage + "' (" + platform::CodePageNameHint() + ")");
  }
  MakeByteTable();
}

TextDecoder::~TextDecoder() {
  platform::CloseCodePage(converter_);
}

void TextDecoder::Convert(std::string &out, std::string_view bytes) {
  platform::ConvertToUtf8(converter_, out, bytes);
}

}  // namespace mdbhost

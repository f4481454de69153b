#include "code_page.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "host_error.h"
#include "mdbfilter/mdbfilter.h"

namespace mdbhost {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr size_t kReplacementLength = sizeof kReplacement - 1;
// UTF-8 needs at most this many bytes per byte of any supported code page.
constexpr size_t kGrowth = 4;
constexpr size_t kSlack = 16;

#ifndef _WIN32
iconv_t Cd(void *p) {
  return static_cast<iconv_t>(p);
}
#endif

struct NamedCharSet {
  const char *name;
  uint32_t word;
};
constexpr NamedCharSet kCharSetNames[] = {
    {"sjis", MDB_CHARSET_SHIFT_JIS},    {"shift-jis", MDB_CHARSET_SHIFT_JIS},
    {"gb2312", MDB_CHARSET_GB2312},     {"ksc5601", MDB_CHARSET_KSC5601},
    {"ks-c-5601", MDB_CHARSET_KSC5601}, {"big5", MDB_CHARSET_BIG5},
};

// Folds only A to Z, so the result does not depend on the locale; other bytes must match exactly.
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

}  // namespace

std::string DefaultCodePage(uint32_t charSet) {
  switch (charSet) {
    case MDB_CHARSET_SHIFT_JIS:
      return "CP932";
    case MDB_CHARSET_GB2312:
      return "CP936";
    case MDB_CHARSET_KSC5601:
      return "CP949";
    case MDB_CHARSET_BIG5:
      return "CP950";
    default:
      return "WINDOWS-1252";
  }
}

uint32_t ParseCharSet(std::string_view text) {
  // Names go first; text that matches none must then be a number in full, so a misspelt name ends
  // in the error below.
  for (const NamedCharSet &n : kCharSetNames) {
    if (EqualsIgnoringCase(text, n.name)) return n.word;
  }
  std::string s(text);
  char *end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (s.empty() || *end != '\0' || errno != 0 || v > 0xFFFFFFFFull || s[0] == '-') {
    throw HostError(ExitCode::kUsage,
                    "--charset takes a 32-bit number (such as 0x13A40000) or one of sjis, "
                    "gb2312, ksc5601, big5, not '" +
                        s + "'");
  }
  return static_cast<uint32_t>(v);
}

void TextDecoder::Append(std::string &out, std::string_view bytes) {
  // Looks for the first byte from 0x80 up. That byte decides how the whole string is converted,
  // from its beginning, and both branches leave the function; the loop runs to its end only for
  // pure ASCII.
  for (unsigned char c : bytes) {
    if (c < 0x80) continue;
    if (!singleByte_) {
      Convert(out, bytes);
      return;
    }
    size_t at = out.size();
    // Makes room for the longest possible result, a full table slot per input byte, so that the
    // copies below need no bounds check.
    out.resize(at + bytes.size() * sizeof byteTable_[0].bytes);
    char *o = &out[at];
    // The byte must be unsigned here: as a signed char, values from 0x80 up would index before the
    // table.
    for (unsigned char b : bytes) {
      const Utf8Of &u = byteTable_[b];
      // Copies the whole slot, a fixed size, but advances only by the bytes that count; the next
      // copy overwrites the surplus. In windows-1252, A and 0xE9 advance by 1 and 2, so the resize
      // after the loop keeps 3 bytes.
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

#ifdef _WIN32

namespace {

// The system's number for a code page name: windows-1252, cp932, 1253, and
// the common names of the double-byte code pages.
unsigned WindowsCodePageOf(const std::string &name) {
  struct Alias {
    const char *name;
    unsigned number;
  };
  static const Alias kAliases[] = {
      {"shift_jis", 932}, {"ms932", 932}, {"sjis", 932},    {"gbk", 936},    {"gb2312", 936},
      {"uhc", 949},       {"big5", 950},  {"utf-8", 65001}, {"utf8", 65001},
  };
  for (const Alias &a : kAliases) {
    if (EqualsIgnoringCase(name, a.name)) return a.number;
  }
  std::string digits = name;
  for (const char *prefix : {"windows-", "cp"}) {
    size_t n = std::char_traits<char>::length(prefix);
    if (digits.size() > n && EqualsIgnoringCase(digits.substr(0, n), prefix)) {
      digits = digits.substr(n);
      break;
    }
  }
  char *end = nullptr;
  unsigned long v = std::strtoul(digits.c_str(), &end, 10);
  return !digits.empty() && *end == '\0' ? static_cast<unsigned>(v) : 0;
}

}  // namespace

TextDecoder::TextDecoder(const std::string &codePage) : codePage_(codePage) {
  windowsCodePage_ = WindowsCodePageOf(codePage);
  CPINFO info;
  if (windowsCodePage_ == 0 || !IsValidCodePage(windowsCodePage_) ||
      !GetCPInfo(windowsCodePage_, &info)) {
    throw HostError(ExitCode::kUsage, "unknown code page '" + codePage +
                                          "' (such as windows-1252, windows-1253, CP932)");
  }
  maxCharBytes_ = info.MaxCharSize > 0 ? info.MaxCharSize : 1;
  MakeByteTable();
}

TextDecoder::~TextDecoder() = default;

namespace {

void AppendUtf8(std::string &out, const wchar_t *wide, int count) {
  size_t start = out.size();
  out.resize(start + static_cast<size_t>(count) * 3);
  int u = WideCharToMultiByte(CP_UTF8, 0, wide, count, &out[start], count * 3, nullptr, nullptr);
  out.resize(start + (u > 0 ? static_cast<size_t>(u) : 0));
}

}  // namespace

// The system converts a value whole when every byte of it is a character of
// the code page. Otherwise the value is taken one character at a time (the
// shortest run of bytes the system accepts as one): a byte that begins no
// character, or a lead byte without its trail, becomes one replacement
// character and the reading goes on with the next byte, as with iconv. (The
// system alone would drop such bytes or turn them into '?'.)
void TextDecoder::Convert(std::string &out, std::string_view bytes) {
  int n = static_cast<int>(bytes.size());
  wide_.resize(bytes.size());
  int w =
      MultiByteToWideChar(windowsCodePage_, MB_ERR_INVALID_CHARS, bytes.data(), n, &wide_[0], n);
  if (w <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    // A code page that cannot report bytes it does not define (the
    // ISO-2022 family, UTF-7): the system's own conversion as it is.
    w = MultiByteToWideChar(windowsCodePage_, 0, bytes.data(), n, &wide_[0], n);
  }
  if (w > 0) {
    AppendUtf8(out, wide_.data(), w);
    return;
  }
  size_t i = 0;
  while (i < bytes.size()) {
    wchar_t one[4];
    int got = 0;
    size_t length = 1;
    for (; length <= maxCharBytes_ && i + length <= bytes.size(); ++length) {
      got = MultiByteToWideChar(windowsCodePage_, MB_ERR_INVALID_CHARS, bytes.data() + i,
                                static_cast<int>(length), one, 4);
      if (got > 0) break;
    }
    if (got > 0) {
      AppendUtf8(out, one, got);
      i += length;
    } else {
      out.append(kReplacement, kReplacementLength);
      ++i;
    }
  }
}

#else

TextDecoder::TextDecoder(const std::string &codePage) : codePage_(codePage) {
  iconv_t cd = iconv_open("UTF-8", codePage.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw HostError(ExitCode::kUsage, "unknown code page '" + codePage +
                                          "' (any name that iconv knows, such as windows-1252, "
                                          "windows-1253, CP932)");
  }
  cd_ = cd;
  MakeByteTable();
}

TextDecoder::~TextDecoder() {
  iconv_close(Cd(cd_));
}

void TextDecoder::Convert(std::string &out, std::string_view bytes) {
  size_t start = out.size();
  size_t capacity = bytes.size() * kGrowth + kSlack;
  out.resize(start + capacity);
  char *in = const_cast<char *>(bytes.data());
  size_t inLeft = bytes.size();
  size_t written = 0;
  iconv(Cd(cd_), nullptr, nullptr, nullptr, nullptr);
  for (;;) {
    char *o = &out[start + written];
    size_t oLeft = capacity - written;
    size_t r = iconv(Cd(cd_), &in, &inLeft, &o, &oLeft);
    int error = errno;
    written = static_cast<size_t>(o - &out[start]);
    if (r != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (error == E2BIG || capacity - written < kReplacementLength) {
      capacity *= 2;
      out.resize(start + capacity);
      continue;
    }
    if (error == EILSEQ || error == EINVAL) {
      // A byte the code page does not define, or a lead byte without its
      // trail at the end of the value: one replacement character, and on.
      out.replace(start + written, kReplacementLength, kReplacement, kReplacementLength);
      written += kReplacementLength;
      ++in;
      --inLeft;
      iconv(Cd(cd_), nullptr, nullptr, nullptr, nullptr);
      if (inLeft == 0) break;
      continue;
    }
    break;
  }
  out.resize(start + written);
}

#endif

}  // namespace mdbhost

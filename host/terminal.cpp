/*
 * Escapes control characters in text bound for a terminal and writes warning lines to standard
 * error. Printable and HasControlCharacters walk the bytes with the same tests and share IsC1At; a
 * change to what counts as a control character must reach both, or the check no longer tells
 * whether the text would change.
 */
#include "terminal.h"

#include <cstdio>
#include <mutex>

namespace mdbhost {

namespace {

constexpr unsigned char kDelete = 0x7F;
// The C1 controls U+0080..U+009F in UTF-8: 0xC2 followed by 0x80..0x9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1First = 0x80;
constexpr unsigned char kC1Last = 0x9F;

std::mutex g_warnMutex;

bool IsC1At(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]) == kC1Lead && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= kC1First &&
         static_cast<unsigned char>(text[i + 1]) <= kC1Last;
}

}  // namespace

bool HasControlCharacters(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == kDelete || IsC1At(text, i)) return true;
  }
  return false;
}

std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsC1At(text, i)) {
      unsigned char code = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
      continue;
    }
    switch (c) {
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == kDelete) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void Warn(const std::string &line) {
  // The lock keeps the write and flush of one line together when several threads warn.
  std::lock_guard<std::mutex> lock(g_warnMutex);
  std::fprintf(stderr, "mdbfilter: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace mdbhost

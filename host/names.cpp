#include "names.h"

#include <cstdint>
#include <cstring>

#include "platform.h"

namespace mdbhost {

std::string FoldCase(std::string_view name) {
  std::string out(name);
  for (char &c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string FoldLetters(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    bool valid = length > 0 && i + length <= utf8.size();
    uint32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    for (size_t k = 1; valid && k < length; ++k) {
      unsigned char c = static_cast<unsigned char>(utf8[i + k]);
      valid = (c & 0xC0) == 0x80;
      code = code << 6 | (c & 0x3F);
    }
    if (!valid) {
      out += utf8[i++];  // not UTF-8: kept as it is
      continue;
    }
    uint32_t lower = platform::LowerCase(code);
    if (lower < 0x80) {
      out += static_cast<char>(lower);
    } else if (lower < 0x800) {
      out += static_cast<char>(0xC0 | lower >> 6);
      out += static_cast<char>(0x80 | (lower & 0x3F));
    } else if (lower < 0x10000) {
      out += static_cast<char>(0xE0 | lower >> 12);
      out += static_cast<char>(0x80 | (lower >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (lower & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | lower >> 18);
      out += static_cast<char>(0x80 | (lower >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (lower >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (lower & 0x3F));
    }
    i += length;
  }
  return out;
}

bool UniqueNames::Used(std::string_view name) const {
  return used_.count(FoldCase(name)) != 0;
}

void UniqueNames::Reserve(std::string_view name) {
  used_.insert(FoldCase(name));
}

std::string UniqueNames::Take(std::string_view name, std::string_view fallback) {
  std::string base(name.empty() ? fallback : name);
  std::string candidate = base;
  for (int n = 2; Used(candidate); ++n) candidate = base + "_" + std::to_string(n);
  Reserve(candidate);
  return candidate;
}

std::string FileSafeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    bool refused = c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
    out += refused ? '_' : static_cast<char>(c);
  }
  // Trailing dots and blanks are dropped by some file systems; a leading dot
  // hides the file.
  for (size_t i = out.size(); i > 0 && (out[i - 1] == '.' || out[i - 1] == ' '); --i) {
    out[i - 1] = '_';
  }
  if (!out.empty() && out[0] == '.') out[0] = '_';
  if (out.empty()) out = "_";
  return out;
}

}  // namespace mdbhost

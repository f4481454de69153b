/*
 * Makes output names unique within one UniqueNames or acceptable to file systems, as two separate
 * steps: FileSafeName can turn different names into one, since a:b and a?b both give a_b.
 */
#include "names.h"

#include <cstring>

#include "platform.h"

namespace mdbhost {

std::string FoldCase(std::string_view name) {
  return platform::FoldCase(name);
}

bool UniqueNames::Used(std::string_view name) const {
  return used_.count(FoldCase(name)) != 0;
}

void UniqueNames::Reserve(std::string_view name) {
  used_.insert(FoldCase(name));
}

// The generated names are reserved too: after Total, total gives total_2, and a later total_2
// gives total_2_2.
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
  // Replacing keeps the length, so only an empty name is still empty here.
  if (out.empty()) out = "_";
  return out;
}

}  // namespace mdbhost

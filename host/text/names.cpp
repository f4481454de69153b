#include "text/names.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "system/platform.h"

namespace mdbhost {

std::string FoldCase(std::string_view name) {
  // ASCII folds to its lower case; only text beyond it needs the system's
  // (or ICU's) tables.
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return platform::FoldCase(name);
  }
  std::string folded(name);
  for (char &c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

bool UniqueNames::Used(std::string_view name) const {
  return used_.count(FoldCase(name)) != 0;
}

void UniqueNames::Reserve(std::string_view name) {
  used_.insert(FoldCase(name));
}

namespace {

// A file name made of a table name keeps room for a suffix, the extension and
// the temporary name's additions within the usual limit of 255 bytes.
constexpr size_t kMostFileNameBytes = 180;

}  // namespace

std::string_view CutToBytes(std::string_view text, size_t limit) {
  if (limit == 0 || text.size() <= limit) return text;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

namespace {

bool BeginsCharacter(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

}  // namespace

std::string_view NameLimit::Cut(std::string_view text) const {
  if (!characters) return CutToBytes(text, count);
  if (count == 0) return text;
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (BeginsCharacter(text[i]) && ++seen > count) return text.substr(0, i);
  }
  return text;
}

bool NameLimit::Fits(std::string_view name) const {
  return Cut(name).size() == name.size();
}

std::string UniqueNames::Take(std::string_view name, std::string_view fallback, NameLimit limit) {
  std::string_view base = name.empty() ? fallback : name;
  std::string candidate(limit.Cut(base));
  for (int n = 2; Used(candidate); ++n) {
    // The suffix is ASCII: as many characters as bytes.
    std::string suffix = "_" + std::to_string(n);
    NameLimit room = limit;
    if (limit.count != 0)
      room.count = limit.count > suffix.size() ? limit.count - suffix.size() : 1;
    candidate = std::string(room.Cut(base)) + suffix;
  }
  Reserve(candidate);
  return candidate;
}

std::string FileSafeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char byte : name) {
    const auto c = static_cast<unsigned char>(byte);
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
  // Names the system reserves for devices, whatever follows a dot: "CON" is
  // the console on Windows, wherever the file is later copied.
  std::string stem = FoldCase(out.substr(0, out.find('.')));
  static const char *const kDevices[] = {"con", "prn", "aux", "nul"};
  bool device = std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices);
  device = device || (stem.size() == 4 &&
                      (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
                      stem[3] >= '1' && stem[3] <= '9');
  if (device) out.insert(0, 1, '_');
  return std::string(CutToBytes(out, kMostFileNameBytes));
}

}  // namespace mdbhost

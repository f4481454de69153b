// Which damage report fired. Test builds record where the damage path was
// last taken (the file and line of its MDB_HERE); a test names the check it
// expects by its file and some words of its source line, so that the test
// holds while lines move and fails when another check catches the fault.
#ifndef MDBFILTER_TESTS_DAMAGE_SITE_H
#define MDBFILTER_TESTS_DAMAGE_SITE_H

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/proc_data.h"

namespace testhost {

inline std::string Trimmed(const std::string &text) {
  size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first);
}

// "field_values.cpp:69: if (position + width >= kPageSize) Damage(...);", the
// source line trimmed, after the line before it when the report stands alone
// on its line (the condition of its if); "(none)" when no damage was
// recorded.
inline std::string DamageSiteLine(const DamageSite &site) {
  if (site.file == nullptr) return "(none)";
  std::string path = site.file;
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  std::string where = name + ":" + std::to_string(site.line) + ": ";
  std::ifstream in(path);
  std::string previous, text;
  for (int i = 0; i < site.line && std::getline(in, text); ++i) {
    if (i + 1 < site.line) previous = text;
  }
  if (!in) return where + "(the source is not readable here)";
  text = Trimmed(text);
  if (text.rfind("Damage(", 0) == 0) text = Trimmed(previous) + " " + text;
  return where + text;
}

// Whether the last damage was reported in `file` (its name) on a line that
// holds `check`; clears the record for the next case.
inline testing::AssertionResult DamagedAt(VwProcData *proc, const char *file, const char *check) {
  const std::string line = DamageSiteLine(proc->lastDamage);
  proc->lastDamage = DamageSite{nullptr, 0};
  const std::string prefix = std::string(file) + ":";
  if (line.compare(0, prefix.size(), prefix) == 0 && line.find(check) != std::string::npos) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "damage reported at " << line << ", not in " << file << " where \"" << check << "\"";
}

}  // namespace testhost

#endif

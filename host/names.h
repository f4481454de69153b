// Output names: table names reach the host cut to 16 bytes and column names
// may repeat or be empty, so every name written (SQL tables and columns, JSON
// members, files per table) is made unique within its scope: Name, Name_2,
// Name_3, ... Names are compared without regard to ASCII case, as SQL and
// common file systems compare them.
#ifndef MDBFILTER_HOST_NAMES_H
#define MDBFILTER_HOST_NAMES_H

#include <string>
#include <string_view>
#include <unordered_set>

namespace mdbhost {

class UniqueNames {
 public:
  // Answers the name, or the name with the first free suffix _2, _3, ...;
  // an empty name is replaced by the fallback first.
  std::string Take(std::string_view name, std::string_view fallback = "Table");
  // Marks a name as used without taking it (a member the output adds itself).
  void Reserve(std::string_view name);
  void Clear() { used_.clear(); }

 private:
  bool Used(std::string_view name) const;
  std::unordered_set<std::string> used_;  // folded to lower case
};

std::string FoldCase(std::string_view name);
// UTF-8 text with every letter in lower case, not only ASCII (Ä as ä, Σ as
// σ): how a name typed on the command line is matched.
std::string FoldLetters(std::string_view utf8);

// A table name as a file name: path separators, characters that file systems
// refuse and control characters become '_', as do a leading dot and trailing
// dots and blanks.
std::string FileSafeName(std::string_view name);

}  // namespace mdbhost

#endif

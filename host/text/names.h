// Output names: two tables may have one name (or names that differ only in
// case) and column names may repeat or be empty, so every name written (SQL
// tables and columns, JSON members, files per table) is made unique within
// its scope: Name, Name_2, Name_3, ... Names are compared without regard to
// case, in every script: SQL compares ASCII letters so, and common file
// systems compare all letters so.
#ifndef MDBFILTER_HOST_NAMES_H
#define MDBFILTER_HOST_NAMES_H

#include <string>
#include <string_view>
#include <unordered_set>

namespace mdbhost {

// How long a name may be: at most `count` bytes of UTF-8 (a count alone
// is bytes), or at most `count` characters; 0 for no limit.
struct NameLimit {
  size_t count = 0;
  bool characters = false;

  NameLimit() = default;
  NameLimit(size_t bytes) : count(bytes) {}  // NOLINT: a count of bytes is a limit
  static NameLimit Characters(size_t n) {
    NameLimit limit(n);
    limit.characters = true;
    return limit;
  }
  bool Fits(std::string_view name) const;
  // The longest start of the text within the limit, cut where a UTF-8
  // character begins.
  std::string_view Cut(std::string_view text) const;
};

class UniqueNames {
 public:
  // Answers the name, or the name with the first free suffix _2, _3, ...;
  // an empty name is replaced by the fallback first. Within a limit, the
  // name is cut where a UTF-8 character begins, before the suffix.
  std::string Take(std::string_view name, std::string_view fallback = "Table",
                   NameLimit limit = NameLimit());
  // Marks a name as used without taking it (a member the output adds itself).
  void Reserve(std::string_view name);
  void Clear() { used_.clear(); }

 private:
  bool Used(std::string_view name) const;
  std::unordered_set<std::string> used_;  // folded to lower case
};

// A UTF-8 name with every letter folded to one case, not only ASCII (Ä as
// ä, Σ and ς as σ): how names are compared, among themselves and with a name
// typed on the command line.
std::string FoldCase(std::string_view name);

// The first bytes of a UTF-8 text, at most limit of them (0: the whole),
// cut where a character begins.
std::string_view CutToBytes(std::string_view text, size_t limit);

// A table name as a file name: path separators, characters that file systems
// refuse and control characters become '_', as do a leading dot and trailing
// dots and blanks; a device name of Windows (CON, NUL, COM1, ...) gets a '_'
// before it, and a name longer than 180 bytes is cut.
std::string FileSafeName(std::string_view name);

}  // namespace mdbhost

#endif

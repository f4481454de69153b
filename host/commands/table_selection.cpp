/*
 * Matches the table names of a command line against the tables that are read. The constructor
 * folds each name once, and Selects marks the names that fit as the tables go by. RequireAllFound
 * belongs after the last table has been offered, because it throws for a name still unmarked.
 */
#include "commands/table_selection.h"

#include "system/host_error.h"
#include "text/names.h"
#include "text/terminal.h"

namespace mdbhost {

TableSelection::TableSelection(std::vector<std::string> names) : names_(std::move(names)) {
  for (const std::string &n : names_) folded_.push_back(FoldCase(n));
  found_.assign(names_.size(), false);
}

bool TableSelection::Selects(const TableInfo &table) {
  if (names_.empty()) return true;
  std::string name = FoldCase(table.outputName);
  std::string printed = FoldCase(Printable(table.outputName));
  bool selected = false;
  for (size_t i = 0; i < folded_.size(); ++i) {
    // The loop goes on after a match so that each name that fits is marked: with orders and ORDERS
    // both given, stopping at the first would leave the second to be reported as missing.
    if (folded_[i] == name || folded_[i] == printed) found_[i] = selected = true;
  }
  return selected;
}

void TableSelection::RequireAllFound(const std::string &file) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (!found_[i]) {
      throw HostError(ExitCode::kNoSuchTable, file + ": no table named \"" + Printable(names_[i]) +
                                                  "\" (mdbfilter tables " + file + " lists them)");
    }
  }
}

}  // namespace mdbhost

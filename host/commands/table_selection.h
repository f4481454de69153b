// The tables named on a command line (export, schema, columns), matched by
// the names `tables` prints: case does not matter, and a name is also found
// in its printed form, with its control characters escaped. No names
// select every table.
#ifndef MDBFILTER_HOST_TABLE_SELECTION_H
#define MDBFILTER_HOST_TABLE_SELECTION_H

#include <string>
#include <vector>

#include "reading/table_model.h"

namespace mdbhost {

class TableSelection {
 public:
  explicit TableSelection(std::vector<std::string> names);
  // Whether the table is selected; notes which names found it.
  bool Selects(const TableInfo &table);
  // Throws HostError (kNoSuchTable) for the first name that selected no table.
  void RequireAllFound(const std::string &file) const;
  size_t size() const { return names_.size(); }

 private:
  std::vector<std::string> names_;
  std::vector<std::string> folded_;
  std::vector<bool> found_;
};

}  // namespace mdbhost

#endif

// What the file says of the tables read whole, against what was read: each
// table's definition page keeps its count of rows, and each table has one
// row in the object catalog. A table whose rows disagree with a count that
// is kept (not 0), or whose catalog row came before, is damaged.
#ifndef MDBFILTER_HOST_STATED_COUNTS_H
#define MDBFILTER_HOST_STATED_COUNTS_H

#include <string>
#include <vector>

#include "reading/catalog_name.h"
#include "reading/salvage_losses.h"

namespace mdbhost {

struct CountDamage {
  // One line per damaged table: "table "Orders": 5 rows read, the table
  // says it holds 7".
  std::vector<std::string> lines;
  std::vector<std::string> tables;  // their names
};

// Tables passed over, and those the reader gave up in, are not checked; a
// count of 0 is none; a definition page that cannot be read is not checked.
CountDamage CheckStatedCounts(const PageSource &read, const std::vector<TableRead> &tables);

}  // namespace mdbhost

#endif

// What a salvage of a cut-off file lost, table by table: the tables read in
// part because their data pages go on beyond the end of the file, and the
// tables the object catalog lists that the reader could not come to.
#ifndef MDBFILTER_HOST_SALVAGE_LOSSES_H
#define MDBFILTER_HOST_SALVAGE_LOSSES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reading/catalog_name.h"

namespace mdbhost {

// A table whose section the reader began.
struct TableRead {
  uint32_t rowPosition = 0;  // of its catalog row
  uint16_t definitionPage = 0;
  std::string name;  // as the outputs name it
  uint64_t rows = 0;
  // Its records were not all wanted (a pass-over), or the reader gave up in
  // it (a damage, said already): a cut in its pages is no news.
  bool passedOver = false;
  bool partial = false;
};

struct SalvageLosses {
  // One line per table cut short or lost, and one for a catalog cut off:
  // "incomplete: table "Orders" lost: ...".
  std::vector<std::string> lines;
  std::vector<std::string> cutShort;  // the tables read in part, by name
  // "2 tables lost ("A", "B"), 1 cut short ("C")", or "" when none was.
  std::string summary;
};

// decode turns the bytes of a name in the catalog into UTF-8.
SalvageLosses FindLosses(const PageSource &read, const std::vector<TableRead> &tables,
                         const std::function<std::string(const std::string &)> &decode);

}  // namespace mdbhost

#endif

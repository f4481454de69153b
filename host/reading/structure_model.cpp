/*
 * Looks up parts of the filled model by linear search, giving the first match or null, and puts
 * catalog type numbers into words.
 */
#include "reading/structure_model.h"

namespace mdbhost {

// The result points into `columns`; adding to that vector may leave it dangling.
const ColumnStructure *TableStructure::Column(std::string_view wanted) const {
  for (const ColumnStructure &c : columns) {
    if (c.name == wanted) return &c;
  }
  return nullptr;
}

const IndexStructure *TableStructure::PrimaryKey() const {
  for (const IndexStructure &i : indexes) {
    // An index marked primary but without key columns is passed over, so a non-null result has at
    // least one.
    if (i.primary && !i.columns.empty()) return &i;
  }
  return nullptr;
}

const TableStructure *DatabaseStructure::Table(std::string_view wanted) const {
  for (const TableStructure &t : tables) {
    if (t.name == wanted) return &t;
  }
  return nullptr;
}

std::string ObjectKind(int type) {
  switch (type) {
    case 1:
      return "table";
    case 2:
      return "database";
    case 3:
      return "container";
    case 5:
      return "query";
    case 8:
      return "relationship";
    case -32768:
      return "form";
    case -32764:
      return "report";
    case -32766:
      return "macro";
    case -32761:
      return "module";
    default:
      return "type " + std::to_string(type);
  }
}

}  // namespace mdbhost

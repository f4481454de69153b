// What the library knows of a table's structure, for the Facts
// message: the properties of the table and of each of its columns, and its
// indexes with their key columns.
//
// The library keeps a table's or a column's properties by name, as texts
// (a Yes/No as "yes" or "no"), in no order of the file's: they are sent in
// the order of their names. An index's key columns are named by the
// column's number in the table's definition, which counts the columns that
// were deleted; each is sent as the place of the column with that number,
// or kNoColumn when the table has none.
#ifndef MDBFILTER_HOST_READING_LATER_CHILD_TABLE_FACTS_H
#define MDBFILTER_HOST_READING_LATER_CHILD_TABLE_FACTS_H

#include <cstdint>

#include "reading/later/child/bound_table.h"
#include "reading/later/protocol.h"

namespace mdbhost {
namespace later {

// Reads the table's indexes (and rewinds it, so that its records are read
// from the first).
TableFacts FactsOf(BoundTable &table, uint32_t index);

}  // namespace later
}  // namespace mdbhost

#endif

// A table's structure as the later-layout reader gives it (its Facts),
// in the model's terms: each column's type, size and AutoNumber mark from
// its Table message, the properties of the table and of each column (known
// only as texts: Required, AllowZeroLength, DefaultValue, ValidationRule,
// ValidationText, Description, Caption, InputMask, Format and DecimalPlaces
// fill the model's fields), and its indexes: name, key columns in order,
// primary, unique (a primary key is), required (no key column may be Null),
// ignore-nulls. The library's indexes that stand for the side of a
// relationship are no indexes of their own and are left out; the
// relationships come from the file's relationship table.
#ifndef MDBFILTER_HOST_READING_LATER_LATER_STRUCTURE_H
#define MDBFILTER_HOST_READING_LATER_LATER_STRUCTURE_H

#include <functional>
#include <string>

#include "reading/later/protocol.h"
#include "reading/structure_model.h"
#include "reading/table_model.h"

namespace mdbhost {
namespace later {

// `table` is the host's description of the table, `start` its Table
// message, whose places the Facts' index keys were checked against. `warn`
// gets a line for each index left out because a key column is one the
// table does not have.
TableStructure StructureOfTable(const TableInfo &table, const TableStart &start,
                                const TableFacts &facts,
                                const std::function<void(const std::string &)> &warn);

}  // namespace later
}  // namespace mdbhost

#endif

// An object catalog row: what the catalog walk, the older variant's
// property-row search and the variant test read of it, without changing the
// record.
//
// An object catalog row, positions from its start S; L its length and
// E = S + L its end:
// Offset  | Size | Content
//       0 |    2 | L
//       2 |    1 | columns stored in the row: 9
//       3 |    1 | K, the row's number of variable-length values
//       4 |    2 | the table's definition page D (signed; 10 or more, a
//         |      | system table's 3 or more)
//       7 |    1 | 0
//       8 |    1 | 1
//   E - 3 |    1 | entry 0 of the variable table (its count byte)
// E - 3-i |    1 | entry i >= 1: where variable value i begins, from S;
//         |      | entry K + 1 where the variable data end
// A row of nine columns ends in a two-byte null mask, so the variable table
// lies right before it. The table's name is variable value 1, from entry 1 up
// to entry 2. In the newer variant a later, non-empty variable value that
// follows a run of empty ones holds the reference to the table's property
// value, in one of two forms:
// Offset | Size | Content (from the value's start)
//      0 |    4 | the value's total length (or four bytes not read)
//      4 |    1 | row of the property data
//      5 |    2 | page of the property data (real files: 3 bytes)
//      7 |  5/7 | not read: 12 bytes in all in the first form, 14 in the
//        |      | real files' (a stamp of four bytes and two flag bytes)
#ifndef MDBFILTER_CATALOG_CATALOG_ROW_H
#define MDBFILTER_CATALOG_CATALOG_ROW_H

#include <cstdint>

#include "base/byte_reader.h"

// Where the name of the catalog row at start s of the page lies: the row's
// end, the name's first byte and its whole length (0 when its second entry
// lies below its first), not cut and not tested against the page. False when
// the row's length or its name entries do not lie within the page.
bool CatalogRowName(ByteSpan page, int32_t s, int32_t *end, int32_t *nameStart,
                    int32_t *nameLength);

// What the row of a table says, as the walk takes it.
struct TableRowFacts {
  int32_t end;             // E
  int32_t nameStart;       // the name's first byte in the page
  int32_t nameLength;      // cut to the 16 characters a table name keeps
  int16_t definitionPage;  // 10 or more (a system table's: 3 or more)
  uint8_t variableCount;   // K
};

// The row at s: true when it has a table row's shape (nine columns, bytes 7
// and 8 holding 0 and 1) and a name within the page; then end, nameStart,
// nameLength and variableCount are set. False, with nothing set, when a test
// fails or a byte lies outside the page.
bool ReadTableRowName(ByteSpan page, int32_t s, TableRowFacts *facts);

// True when the name (of facts) begins with "MSys": a system table.
bool IsSystemTableName(ByteSpan page, const TableRowFacts &facts);

// The definition page at row bytes 4..5 into facts; false when it is below
// lowest or does not lie in the page. A user table's is 10 or more; a system
// table's, taken only when the host asks for them, 3 or more.
constexpr int16_t kFirstTableDefinitionPage = 10;
constexpr int16_t kFirstSystemDefinitionPage = 3;
bool ReadDefinitionPage(ByteSpan page, int32_t s, int16_t lowest, TableRowFacts *facts);

// The newer variant's property reference of the table row at s.
struct PropertyReference {
  uint16_t page;
  uint8_t row;
};
enum class ReferenceSearch : uint8_t {
  kFound,   // the row refers to its property value
  kNone,    // the row holds no reference: the table keeps the defaults
  kOutside  // a byte the search needs lies outside the page
};
// Each run of empty variable values (equal neighbouring entries) leads to the
// first non-empty value after it (or, at the end of the table, to the last
// value, empty); the last value so found is the candidate. It is the
// reference only when it is 12 or 14 bytes long (up to the next entry of the
// variable table; for value K up to the end of the data).
ReferenceSearch FindPropertyReference(ByteSpan page, int32_t s, const TableRowFacts &facts,
                                      PropertyReference *reference);

#endif

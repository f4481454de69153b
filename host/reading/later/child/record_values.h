// The values of the record just fetched, as the protocol carries them.
//
// By the column's Access type:
//   Yes/No                       integer 0 or 1 (never null)
//   Byte, Integer, Long Integer,
//   and a complex column's key   integer, from the value's bytes in the row
//   Currency                     integer: the stored count of ten-thousandths
//   Single, Double, Date/Time    real, from the value's bytes in the row (a
//                                date as days since 1899-12-30)
//   Text, Memo                   bytes: UTF-8 as the library converts them
//   Decimal, Replication ID      bytes: the library's text of the value
//   Binary, OLE Object           bytes: the value's own, whole
//   any other type               bytes: the value's bytes in the row
// A null is null; so is a text or memo the library gives empty.
#ifndef MDBFILTER_HOST_READING_LATER_CHILD_RECORD_VALUES_H
#define MDBFILTER_HOST_READING_LATER_CHILD_RECORD_VALUES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "reading/later/child/bound_table.h"
#include "reading/later/protocol.h"

namespace mdbhost {
namespace later {

// The memo room the record just fetched needs (three UTF-8 bytes for each
// stored byte of its longest memo, and a margin): 0 when it has room.
size_t MemoRoomNeeded(const BoundTable &table);

// What went wrong with a record's values.
struct RecordTrouble {
  // Values whose bytes the library placed outside the page it read: sent
  // as nulls, and counted so that the table is not reported whole.
  uint64_t outsidePage = 0;
  // A value longer than kMaxValue, which is not sent: the reading of the
  // table stops with this line.
  std::string tooLong;
};

// Appends the record's values to `row` in column order; false when a value
// is too long to send (see RecordTrouble::tooLong).
bool PutRecord(const BoundTable &table, RowWriter &row, RecordTrouble *trouble);

}  // namespace later
}  // namespace mdbhost

#endif

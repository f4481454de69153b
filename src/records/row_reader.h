// The row reader: one entry of the current data page per call.
#ifndef MDBFILTER_RECORDS_ROW_READER_H
#define MDBFILTER_RECORDS_ROW_READER_H

#include <cstdint>

#include "base/proc_data.h"

// VwStreamRead's work: entries one after the other until a break is answered
// with non-zero, a section break was sent, or the end-of-file break went out
// (which this sends once the last table has ended). A table the host marked
// to be passed over (endOfTable MDB_END_OF_TABLE_PASS_OVER) ends at once,
// none of its rows read. Answers 0.
int32_t ReadRecords(HostStream *stream, VwProcData *proc);

// VwStreamReadRecord's work: one entry of the data page (and the move to the
// next table at a table's end). Answers the last break's answer, 0 when no
// break was sent.
int32_t ReadOneRecord(HostStream *stream, uint32_t breakWord, VwProcData *proc);

// What the reading entry points answer when the host's SoBail returned after
// all: the reading is over, and the next VwStreamRead sends the end-of-file
// break. Answers 0.
int32_t EndAfterDamage(VwProcData *proc);

#endif

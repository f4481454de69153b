// Output of text values (character by character) and memo, OLE and binary
// values (chunks).
#ifndef MDBFILTER_RECORDS_TEXT_AND_MEMO_H
#define MDBFILTER_RECORDS_TEXT_AND_MEMO_H

#include <cstdint>

#include "base/proc_data.h"

void PutTextField(int16_t offset, int16_t length, VwProcData *proc);
// A memo value, or an OLE value (sent unchanged). offset: just behind the
// field's four header bytes; length: the field's length less those four;
// column: index of the column's ColumnDesc entry. Does not change the page
// buffer.
void PutMemoField(int16_t offset, int16_t length, int16_t column, VwProcData *proc);
// A Binary value, as an inline OLE value is sent: the length bytes at offset
// in memo chunks, unchanged; no bytes (length 0) is a missing value, an
// empty field.
void PutBinaryField(int16_t offset, int16_t length, VwProcData *proc);

#endif

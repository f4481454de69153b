// Output of text values (character by character) and memo values (chunks).
#ifndef MDBFILTER_RECORDS_TEXT_AND_MEMO_H
#define MDBFILTER_RECORDS_TEXT_AND_MEMO_H

#include <cstdint>

#include "base/proc_data.h"

void PutTextField(int16_t offset, int16_t length, VwProcData *proc);
// offset: just behind the memo field's four header bytes; length: the field's
// length less those four; column: index of the column's ColumnDesc entry.
void PutMemoField(int16_t offset, int16_t length, int16_t column, VwProcData *proc);
// An empty memo value (one SoVarField with count 0 and flag 0), for a memo
// column that the row does not hold; reads nothing.
void PutEmptyMemoField(VwProcData *proc);

#endif

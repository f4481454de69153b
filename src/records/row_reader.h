// The row reader: one entry of the current data page per call.
#ifndef MDBFILTER_RECORDS_ROW_READER_H
#define MDBFILTER_RECORDS_ROW_READER_H

#include <cstdint>

#include "interface/proc_data.h"

// VwStreamReadRecord without its bail guard, for VwStreamRead.
int32_t ReadOneRecord(HostStream *stream, uint32_t breakWord, VwProcData *proc);

#endif

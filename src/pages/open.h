// The open of a file, up to the search for its first user table.
#ifndef MDBFILTER_PAGES_OPEN_H
#define MDBFILTER_PAGES_OPEN_H

#include <cstdint>

#include "base/proc_data.h"

// Everything VwStreamOpen does before the catalog is read: MDB_OPEN_OK when
// the record is ready for it (dbFormat as the page-23 test says, the first
// object catalog page in hand), MDB_OPEN_NOT_THIS_TYPE otherwise. Calls no
// output routine.
int32_t OpenFile(HostStream *stream, uint16_t type, OpenInfoRecord *info, VwProcData *proc);

#endif

// Display properties of the older variant, from the table's property row.
#ifndef MDBFILTER_CATALOG_OLDER_PROPERTIES_H
#define MDBFILTER_CATALOG_OLDER_PROPERTIES_H

#include <cstdint>

#include "base/byte_reader.h"
#include "base/proc_data.h"

// True, with *dataPosition = 43 + the name's length (relative to the row),
// when the row at `start` of the page buffer is the property row of the table
// whose whole name is `name`.
bool IsPropertyRow(int16_t start, ByteSpan name, int16_t *dataPosition, VwProcData *proc);

// Finds the current table's property row from its catalog row on and stores
// its blocks in the column table: true read, false not found or unreadable.
bool ReadOlderDisplayProperties(VwProcData *proc);

#endif

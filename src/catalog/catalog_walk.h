// The object catalog walk: finding the user tables one after the other.
#ifndef MDBFILTER_CATALOG_CATALOG_WALK_H
#define MDBFILTER_CATALOG_CATALOG_WALK_H

#include <cstdint>

#include "interface/proc_data.h"
#include "pages/byte_reader.h"

constexpr uint16_t kTableFound = 1;
constexpr uint16_t kNoMoreTables = 0;
constexpr uint16_t kCatalogDamaged = 0xFFFF;

// Moves the record on to the next user table: 1 found (the record stands on
// it), 0 none left, 0xFFFF a catalog page whose offset table runs past the
// page.
uint16_t FindNextTable(VwProcData *proc);

// 1 when the catalog row at start s of the page at pagePosition (page * 2048)
// is a user table whose facts have been taken, 0 otherwise.
uint16_t ParseCatalogRow(int16_t s, uint32_t pagePosition, VwProcData *proc);

// Where the name of the catalog row at start s of the page lies: the row's
// end, the name's first byte and its whole length (0 when its second entry
// lies below its first), not cut and not tested against the page. False when
// the row's length or its name entries do not lie within the page.
bool CatalogRowName(ByteSpan page, int32_t s, int32_t *end, int32_t *nameStart,
                    int32_t *nameLength);

#endif

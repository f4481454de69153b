// The object catalog walk: finding the user tables one after the other.
#ifndef MDBFILTER_CATALOG_CATALOG_WALK_H
#define MDBFILTER_CATALOG_CATALOG_WALK_H

#include <cstdint>

#include "base/byte_reader.h"
#include "base/proc_data.h"

constexpr uint16_t kTableFound = 1;
constexpr uint16_t kNoMoreTables = 0;
constexpr uint16_t kCatalogDamaged = 0xFFFF;

// Moves the record on to the next user table: 1 found (the record stands on
// it), 0 none left, 0xFFFF a catalog page whose offset table runs past the
// page.
uint16_t FindNextTable(VwProcData *proc);

// True when the catalog row at start s of the page at pagePosition
// (page * 2048) is a user table whose facts have been taken.
bool ParseCatalogRow(int16_t s, uint32_t pagePosition, VwProcData *proc);

#endif

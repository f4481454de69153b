// The object catalog walk: finding the user tables one after the other.
#ifndef MDBFILTER_CATALOG_CATALOG_WALK_H
#define MDBFILTER_CATALOG_CATALOG_WALK_H

#include <cstdint>

#include "base/byte_reader.h"
#include "base/proc_data.h"

// What the walk found. The values are those of the 16-bit word the walk has
// always answered, so that a switch over the answer is checked.
enum NextTableAnswer : uint16_t {
  kNoMoreTables = 0,        // none left
  kTableFound = 1,          // the record stands on the next user table
  kCatalogDamaged = 0xFFFF  // an offset table that runs past its page, or a chain that
                            // leads back to a page walked already
};

// Moves the record on to the next user table.
NextTableAnswer FindNextTable(VwProcData *proc);

// The open's last steps, once the file is measured and its catalogs found:
// the variant settled (the page-23 test's answer, or a property reference's),
// the column table's defaults, and the first user table. Answers what
// VwStreamOpen answers: MDB_OPEN_OK, MDB_OPEN_NO_TABLES, or
// MDB_OPEN_NOT_THIS_TYPE for a damaged catalog page.
int32_t StandOnFirstTable(VwProcData *proc);

// True when the catalog row at start s of the page at pagePosition
// (page * 2048) is a user table whose facts have been taken.
bool ParseCatalogRow(int16_t s, uint32_t pagePosition, VwProcData *proc);

#endif

// The object catalog walk: from the position in the save block to the next
// row that is a user table, whose facts then go into the section block.
// catalog_row.h has the row's layout.
//
// A table's definition page, of which only the first 40 bytes are read:
// Offset | Size | Content
//     12 |    2 | the table's first data page (0: the table has none)
//
// A row whose name begins with "MSys" is a system table. It is passed over
// unless the host asked for the system tables; then its definition page may
// be as low as 3 (the engine's own tables stand on pages 3 to 8), and in the
// newer variant it reads no property value: a system table's row holds other
// long values where a user table's holds the reference, and its display
// properties do not matter.
//
// Every test that fails passes the row over; so does a byte that would lie
// outside the page. Only an offset table that runs past its page, and a
// chain that leads back to a page already walked, are damage (0xFFFF), and
// nothing here calls an output routine.
#include "catalog/catalog_walk.h"

#include <cstring>

#include "base/byte_reader.h"
#include "base/column_defaults.h"
#include "base/damage.h"
#include "catalog/catalog_row.h"
#include "catalog/older_properties.h"
#include "catalog/variant_by_reference.h"
#include "pages/chain_bound.h"
#include "pages/page_read.h"

namespace {

constexpr int32_t kDefinitionHeadSize = 40;
constexpr int32_t kFirstDataPageOffset = kNextPageOffset;

// Reads the first data page from the head of the definition page, straight
// through the host stream, so that the catalog page stays in the buffer.
bool ReadFirstDataPage(int16_t definitionPage, uint16_t *firstDataPage, VwProcData *proc) {
  uint8_t head[kDefinitionHeadSize] = {};
  if (!ReadPagePart(static_cast<uint16_t>(definitionPage), head, kDefinitionHeadSize, proc)) {
    return false;
  }
  return SpanU16(ByteSpan{head, kDefinitionHeadSize}, kFirstDataPageOffset, firstDataPage);
}

// The newer variant's property reference into the save block: a table whose
// row holds none reads no properties, rather than those of an earlier table
// or a rejected row. False when a byte the search needs lies outside the page.
bool TakePropertyReference(ByteSpan page, int32_t s, const TableRowFacts &facts, VwProcData *proc) {
  proc->save.propertyRow = 0;
  proc->save.propertyPage = 0;
  PropertyReference reference{};
  switch (FindPropertyReference(page, s, facts, &reference)) {
    case ReferenceSearch::kFound:
      proc->save.propertyRow = reference.row;
      proc->save.propertyPage = reference.page;
      return true;
    case ReferenceSearch::kNone:
      return true;
    case ReferenceSearch::kOutside:
      break;
  }
  return false;
}

// The move from the catalog page just walked to the next one of the chain:
// kMoved when the record stands on its first entry. One walked already
// (since the open; after the host set the save block, the pages before its
// position count as walked) leads back: a damaged catalog, whose tables
// would come again. A next page of 0, or one that cannot be read, ends the
// walk.
enum class CatalogMove : uint8_t { kMoved, kEnd, kLeadsBack };

CatalogMove MoveToNextPage(VwProcData *proc) {
  VwSaveData &save = proc->save;
  const uint16_t next = PageU16(proc, kNextPageOffset);
  if (next == 0) return CatalogMove::kEnd;
  if (!proc->catalogPagesKnown) {
    RecallPagesBefore(&proc->catalogPagesMet, proc->objectCatalogPage, save.catalogPage, proc);
    proc->catalogPagesKnown = true;
  }
  PageSetAdd(&proc->catalogPagesMet, save.catalogPage);
  ChainWalk walk{save.catalogPagesWalked, save.catalogMarkPage};
  if (ChainLeadsBack(walk, next, proc) || PageSetHas(proc->catalogPagesMet, next)) {
    return CatalogMove::kLeadsBack;
  }
  if (!ReadPage(next, proc)) return CatalogMove::kEnd;
  ChainMoved(&walk, next);
  save.catalogPagesWalked = walk.moves;
  save.catalogMarkPage = walk.mark;
  save.catalogPage = next;
  save.catalogRowCount = PageU16(proc, kRowCountOffset);
  save.catalogRow = 0;
  return CatalogMove::kMoved;
}

}  // namespace

bool ParseCatalogRow(int16_t start, uint32_t pagePosition, VwProcData *proc) {
  const ByteSpan page = PageSpan(proc);
  const int32_t s = start;
  TableRowFacts facts{};
  if (!ReadTableRowName(page, s, &facts)) return false;
  char *name = proc->section.tableName;
  std::memcpy(name, page.data + facts.nameStart, static_cast<size_t>(facts.nameLength));
  name[facts.nameLength] = '\0';
  const bool systemTable = IsSystemTableName(page, facts);
  if (systemTable && (proc->options & kOptionSystemTables) == 0) return false;
  const int16_t lowest = systemTable ? kFirstSystemDefinitionPage : kFirstTableDefinitionPage;
  if (!ReadDefinitionPage(page, s, lowest, &facts)) return false;
  if (proc->save.dbFormat == kDbFormatNewer) {
    if (systemTable) {
      proc->save.propertyRow = 0;
      proc->save.propertyPage = 0;
    } else if (!TakePropertyReference(page, s, facts, proc)) {
      return false;
    }
  }

  // A first data page of 0 is an empty table, and a table all the same.
  uint16_t firstDataPage = 0;
  if (!ReadFirstDataPage(facts.definitionPage, &firstDataPage, proc)) return false;
  proc->section.firstDataPage = firstDataPage;
  proc->section.tableId = static_cast<uint16_t>(facts.definitionPage);
  proc->section.catalogRowPos = pagePosition + static_cast<uint32_t>(s);
  return true;
}

NextTableAnswer FindNextTable(VwProcData *proc) {
  VwSaveData &save = proc->save;
  if (proc->pageNumber != save.catalogPage && !ReadPage(save.catalogPage, proc)) {
    return kNoMoreTables;
  }
  const ByteSpan page = PageSpan(proc);
  // Entry positions as the walk keeps them, 16-bit signed.
  int16_t t = static_cast<int16_t>(kRowTableOffset + 2 * save.catalogRow);
  int16_t end = static_cast<int16_t>(kRowTableOffset + 2 * save.catalogRowCount);
  for (;;) {
    uint16_t entry = 0;
    if (!SpanU16(page, t, &entry)) return kCatalogDamaged;
    t = static_cast<int16_t>(t + 2);
    if ((entry & kRowFlagsMask) != 0 && t <= end) {
      uint32_t pagePosition = static_cast<uint32_t>(save.catalogPage) * kPageSize;
      if (ParseCatalogRow(static_cast<int16_t>(entry & kRowPositionMask), pagePosition, proc)) {
        break;
      }
      continue;
    }
    if (t < end) continue;

    // The page is done: on to the next page of the chain.
    switch (MoveToNextPage(proc)) {
      case CatalogMove::kMoved:
        break;
      case CatalogMove::kEnd:
        return kNoMoreTables;
      case CatalogMove::kLeadsBack:
        return kCatalogDamaged;
    }
    end = static_cast<int16_t>(kRowTableOffset + 2 * save.catalogRowCount);
    t = kRowTableOffset;
  }

  save.catalogRow = static_cast<uint16_t>((t - kRowTableOffset) / 2);
  save.dataPage = proc->section.firstDataPage;
  // Every table starts from the defaults, so that columns no property block
  // names neither keep the open's values nor an earlier table's.
  SetColumnDefaults(proc, ColumnDefaults::kDisplay);
  if (ReadOlderDisplayProperties(proc)) {
    // Display properties of the older kind: the table is read as the older
    // variant, whatever the open decided, so that its field pass describes
    // the rows in row order with the properties just stored by column number,
    // instead of gathering them and looking for a property value of the newer
    // kind that would overwrite them. Nothing sets the variant back, so the
    // file is read as the older variant from here on.
    save.dbFormat = kDbFormatOlder;
  } else {
    SetColumnDefaults(proc, ColumnDefaults::kDisplay);
  }
  return kTableFound;
}

int32_t StandOnFirstTable(VwProcData *proc) {
  VwSaveData &save = proc->save;
  // A file whose page 23 holds no marker row may be of the newer variant all
  // the same: its first table's property reference tells.
  if (save.dbFormat == kDbFormatOlder) save.dbFormat = VariantByPropertyReference(proc);
  // The width in every case; in the newer variant, whose field pass indexes
  // columns by number, also an empty name (no column) and no display format.
  SetColumnDefaults(proc, save.dbFormat == kDbFormatNewer ? ColumnDefaults::kDisplayEmptyName
                                                          : ColumnDefaults::kWidth);
  switch (FindNextTable(proc)) {
    case kNoMoreTables:
      return MDB_OPEN_NO_TABLES;
    case kCatalogDamaged:
      return MDB_OPEN_NOT_THIS_TYPE;
    case kTableFound:
      return MDB_OPEN_OK;
  }
  return MDB_OPEN_NOT_THIS_TYPE;
}

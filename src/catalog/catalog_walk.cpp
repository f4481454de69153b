// The object catalog walk: from the position in the save block to the next
// row that is a user table, whose facts then go into the section block.
//
// An object catalog row, positions from its start S; L its length and
// E = S + L its end:
// Offset  | Size | Content
//       0 |    2 | L
//       2 |    1 | columns stored in the row: 9
//       3 |    1 | K, the row's number of variable-length values
//       4 |    2 | the table's definition page D (signed; 10 or more)
//       7 |    1 | 0
//       8 |    1 | 1
//   E - 3 |    1 | entry 0 of the variable table (its count byte)
// E - 3-i |    1 | entry i >= 1: where variable value i begins, from S
// A row of nine columns ends in a two-byte null mask, so the variable table
// lies right before it. The table's name is variable value 1, from entry 1 up
// to entry 2. In the newer variant a later, non-empty variable value that
// follows a run of empty ones holds the reference to the table's property
// row:
// Offset  | Size | Content (from the value's start)
//       4 |    1 | row of the property data
//       5 |    2 | page of the property data
//
// A table's definition page, of which only the first 40 bytes are read:
//      12 |    2 | the table's first data page (0: the table has none)
//
// A row whose name begins with "MSys" is a system table. It is passed over
// unless the host asked for the system tables; then its definition page may
// be as low as 3 (the engine's own tables stand on pages 3 to 8), and in the
// newer variant it reads no property value: a system table's row holds other
// long values where a user table's holds the reference, and its display
// properties do not matter.
//
// Every test that fails passes the row over; so does a byte that would lie
// outside the page. Only an offset table that runs past its page is damage
// (0xFFFF), and nothing here calls an output routine.
#include "catalog/catalog_walk.h"

#include <cstring>

#include "base/byte_reader.h"
#include "base/column_defaults.h"
#include "base/damage.h"
#include "catalog/catalog_row.h"
#include "catalog/older_properties.h"
#include "pages/chain_bound.h"
#include "pages/page_read.h"

namespace {

constexpr int32_t kColumnCountOffset = 2;
constexpr int32_t kVarCountOffset = 3;
constexpr int32_t kDefinitionPageOffset = 4;
constexpr int32_t kZeroByteOffset = 7;
constexpr int32_t kOneByteOffset = 8;
constexpr uint8_t kCatalogRowColumns = 9;
constexpr int16_t kFirstDefinitionPage = 10;
constexpr int16_t kFirstSystemDefinitionPage = 3;
// Entry i of the variable table lies at E - 3 - i (catalog_row.cpp reads the
// name's entries 1 and 2).
constexpr int32_t kVarTableFromEnd = 3;

constexpr int32_t kReferenceRowOffset = 4;
constexpr int32_t kReferencePageOffset = 5;
constexpr int32_t kReferenceLastByte = 6;

constexpr int32_t kDefinitionHeadSize = 40;
constexpr int32_t kFirstDataPageOffset = kNextPageOffset;

constexpr char kSystemTablePrefix[] = "MSys";
constexpr size_t kSystemTablePrefixLength = sizeof kSystemTablePrefix - 1;

// Entry i of the row's variable table.
bool VarEntry(ByteSpan page, int32_t e, int32_t i, uint8_t *out) {
  return SpanU8(page, e - kVarTableFromEnd - i, out);
}

// Searches the variable table for the property reference: each run of empty
// values (equal neighbouring entries) leads to the first non-empty value
// after it, whose bytes name the property row; a later reference replaces an
// earlier one. The run never goes past entry K. False when a byte the search
// needs lies outside the page.
bool FindPropertyReference(ByteSpan page, int32_t s, int32_t e, int32_t k, VwProcData *proc) {
  // A table whose row holds no reference reads no properties, rather than
  // those of an earlier table or a rejected row.
  proc->save.propertyRow = 0;
  proc->save.propertyPage = 0;
  for (int32_t i = 0; i < k; ++i) {
    uint8_t here = 0;
    uint8_t after = 0;
    if (!VarEntry(page, e, i, &here) || !VarEntry(page, e, i + 1, &after)) return false;
    if (here != after) continue;
    while (i < k) {
      ++i;
      if (!VarEntry(page, e, i, &here) || !VarEntry(page, e, i + 1, &after)) return false;
      if (here != after) break;
    }
    int32_t value = s + here;
    if (value + kReferenceLastByte >= kPageSize) return false;
    uint8_t row = 0;
    uint16_t refPage = 0;
    if (!SpanU8(page, value + kReferenceRowOffset, &row) ||
        !SpanU16(page, value + kReferencePageOffset, &refPage)) {
      return false;
    }
    proc->save.propertyRow = row;
    proc->save.propertyPage = refPage;
  }
  return true;
}

// Reads the first data page from the head of the definition page, straight
// through the host stream, so that the catalog page stays in the buffer.
bool ReadFirstDataPage(int16_t definitionPage, uint16_t *firstDataPage, VwProcData *proc) {
  uint8_t head[kDefinitionHeadSize] = {};
  if (!ReadPagePart(static_cast<uint16_t>(definitionPage), head, kDefinitionHeadSize, proc)) {
    return false;
  }
  return SpanU16(ByteSpan{head, kDefinitionHeadSize}, kFirstDataPageOffset, firstDataPage);
}

}  // namespace

bool ParseCatalogRow(int16_t start, uint32_t pagePosition, VwProcData *proc) {
  const ByteSpan page = PageSpan(proc);
  const int32_t s = start;
  if (s + kZeroByteOffset >= kPageSize) return false;
  if (!SpanByteIs(page, s + kColumnCountOffset, kCatalogRowColumns)) return false;
  if (!SpanByteIs(page, s + kOneByteOffset, 1)) return false;
  if (!SpanByteIs(page, s + kZeroByteOffset, 0)) return false;

  int32_t e = 0;
  int32_t nameStart = 0;
  int32_t nameLength = 0;
  if (!CatalogRowName(page, s, &e, &nameStart, &nameLength)) return false;
  if (nameLength > kTableNameMax) nameLength = kTableNameMax;
  if (!SpanHas(page, nameStart, nameLength)) return false;
  char *name = proc->section.tableName;
  std::memcpy(name, page.data + nameStart, static_cast<size_t>(nameLength));
  name[nameLength] = '\0';
  const bool systemTable = std::strncmp(name, kSystemTablePrefix, kSystemTablePrefixLength) == 0;
  if (systemTable && (proc->options & kOptionSystemTables) == 0) return false;

  uint16_t definitionWord = 0;
  if (!SpanU16(page, s + kDefinitionPageOffset, &definitionWord)) return false;
  const int16_t definitionPage = static_cast<int16_t>(definitionWord);
  if (definitionPage < (systemTable ? kFirstSystemDefinitionPage : kFirstDefinitionPage)) {
    return false;
  }

  if (proc->save.dbFormat == kDbFormatNewer) {
    if (systemTable) {
      proc->save.propertyRow = 0;
      proc->save.propertyPage = 0;
    } else {
      uint8_t k = 0;
      if (!SpanU8(page, s + kVarCountOffset, &k)) return false;
      if (!FindPropertyReference(page, s, e, k, proc)) return false;
    }
  }

  // A first data page of 0 is an empty table, and a table all the same.
  uint16_t firstDataPage = 0;
  if (!ReadFirstDataPage(definitionPage, &firstDataPage, proc)) return false;
  proc->section.firstDataPage = firstDataPage;
  proc->section.tableId = static_cast<uint16_t>(definitionPage);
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
    const uint16_t next = PageU16(proc, kNextPageOffset);
    if (next == 0) return kNoMoreTables;
    ChainWalk walk{save.catalogPagesWalked, save.catalogMarkPage};
    if (ChainLeadsBack(walk, next, proc)) return kNoMoreTables;
    if (!ReadPage(next, proc)) return kNoMoreTables;
    ChainMoved(&walk, next);
    save.catalogPagesWalked = walk.moves;
    save.catalogMarkPage = walk.mark;
    save.catalogPage = next;
    save.catalogRowCount = PageU16(proc, kRowCountOffset);
    save.catalogRow = 0;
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

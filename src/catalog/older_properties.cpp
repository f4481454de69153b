// Display properties of the older variant: the table's property row, found
// in the object catalog after the table's own row, holds one property block
// per column with its format, decimals and width.
//
// The property row, positions from its start:
// Offset | Size | Content
//      0 |    2 | row length; bounds the scan of the blocks
//      2 |    1 | 9
//      3 |    1 | 10
//      7 |    1 | 16
//     11 |    1 | 16
//     12 |    1 | 8
//     38 |    n | the table's whole name (n = its length), which the
//               | section's tableName holds cut to 16 bytes
// 38 + n |    1 | 3
// 39 + n |    1 | 1
// 43 + n |    2 | 0x80 0x03: the property data follow in this row
// 43 + n |    4 | otherwise a reference: 44 + n the row, 45 + n the page
//               | (16-bit) of a long-value row that holds the data
//
// The property data are scanned byte by byte:
//   start marker   220 (in the property row, after 0x80 0x03) or 152 (in a
//                  long-value row, from its position 20 on)
//   block count    the first 255 or 220 after the marker: 255 is followed by
//                  the count N, and the first block's tokens start at that
//                  count byte itself; 220 means one block starting there
//   N blocks       tokens up to a 220, then 253 (no format text) or 232, a
//                  length byte and the format text, then the block's 253
//
// Tokens:
// Code | Value             | Scan moves on by
//   48 | 1 byte: decimals  | 1 (the value byte is examined again as a code)
//  101 | 2 bytes: width    | 2 (the value's last byte is examined again)
//  107 | 2 bytes: column   | 2 (the value's last byte is examined again)
//  115 | (not read)        | 2
//  220 | ends the tokens   | 0
//  any | nothing           | 1
#include "catalog/older_properties.h"

#include <cstring>

#include "base/byte_reader.h"
#include "base/damage.h"
#include "catalog/catalog_row.h"
#include "catalog/format_names.h"
#include "pages/chain_bound.h"
#include "pages/page_read.h"

namespace {

constexpr int32_t kPropRowHeadLast = 12;  // the row's first 13 bytes are tested
constexpr int32_t kPropRowLengthOffset = 0;
struct ExpectedByte {
  int32_t offset;
  uint8_t value;
};
constexpr ExpectedByte kPropRowSignature[] = {{2, 9}, {3, 10}, {7, 16}, {11, 16}, {12, 8}};
constexpr int32_t kPropRowNameOffset = 38;
constexpr uint8_t kAfterNameFirst = 3;
constexpr uint8_t kAfterNameSecond = 1;
constexpr int32_t kPropDataFromName = 43;  // the data begin at 43 + n
// A catalog row's name runs between two one-byte positions of the row.
constexpr int32_t kWholeNameRoom = 255;

constexpr uint8_t kInlineFirst = 0x80;
constexpr uint8_t kInlineSecond = 0x03;
constexpr int32_t kInlineMarkerSize = 2;
constexpr int32_t kReferenceBytes = 4;
constexpr int32_t kReferenceRowOffset = 1;
constexpr int32_t kReferencePageOffset = 2;
constexpr int32_t kLongValueScanStart = 20;

constexpr uint8_t kInlineStartMarker = 220;
constexpr uint8_t kLongValueStartMarker = 152;
constexpr uint8_t kCountFollows = 255;
constexpr uint8_t kTokenEnd = 220;
constexpr uint8_t kBlockEnd = 253;
constexpr uint8_t kFormatText = 232;

constexpr uint8_t kTokenDecimals = 48;
constexpr uint8_t kTokenWidth = 101;
constexpr uint8_t kTokenColumn = 107;
constexpr uint8_t kTokenSkip = 115;

// Before each token at least this many bytes of the page remain.
constexpr int32_t kTokenRoom = 3;
// A format text needs room for this many bytes after its first one, whatever
// its length, and at most kFormatTextMax of it are taken.
constexpr int32_t kFormatTextRoom = 20;
constexpr int32_t kFormatTextMax = 19;

// The stored width counts this many units per character; a width of one
// character or less (or a negative one) stands for the default.
constexpr int16_t kWidthUnitsPerCharacter = 113;

uint16_t ConvertWidth(int16_t stored) {
  if (stored > kWidthUnitsPerCharacter) {
    return static_cast<uint16_t>(stored / kWidthUnitsPerCharacter);
  }
  return kDefaultWidth;
}

// The flags a custom format text adds: the date letters and the time letters,
// lower case only, outside double-quoted literal text.
uint32_t CustomFormatFlags(ByteSpan text) {
  uint32_t flags = 0;
  bool literal = false;
  uint8_t c = 0;
  for (int32_t i = 0; SpanU8(text, i, &c); ++i) {
    if (c == '"') {
      literal = !literal;
    } else if (literal) {
      continue;
    } else if (c == 'd' || c == 'm' || c == 'w' || c == 'y') {
      flags |= kDateLetterFlags;
    } else if (c == 'h' || c == 'n' || c == 's' || c == 't') {
      flags |= kTimeLetterFlags;
    }
  }
  return flags;
}

uint8_t ByteAt(ByteSpan page, int32_t pos) {
  uint8_t v = 0;
  SpanU8(page, pos, &v);  // callers have tested that pos lies in the page
  return v;
}

// The first byte at or after pos that is a or b, or -1 when the page ends
// first.
int32_t FindByte(ByteSpan page, int32_t pos, uint8_t a, uint8_t b) {
  for (uint8_t v = 0; SpanU8(page, pos, &v); ++pos) {
    if (v == a || v == b) return pos;
  }
  return -1;
}

struct Block {
  uint16_t column;
  uint16_t format;
  uint32_t formatFlags;
  uint16_t decimals;
  uint16_t width;
};

enum class Scan { kGoOn, kDone, kUnreadable };

// Reads one block's format text, whose 232 lies at pos; answers where the
// block's 253 lies in *blockEnd (-1 when the page ends before one).
Scan ReadFormatText(ByteSpan page, int32_t pos, Block *block, int32_t *blockEnd) {
  uint8_t length = 0;
  if (!SpanU8(page, pos + 1, &length)) return Scan::kUnreadable;
  const int32_t text = pos + 2;
  if (text + length >= kPageSize || text + kFormatTextRoom >= kPageSize) return Scan::kUnreadable;
  const int32_t taken = length < kFormatTextMax ? length : kFormatTextMax;
  uint8_t buffer[kFormatTextMax + 1] = {};
  if (!SpanHas(page, text, taken)) return Scan::kUnreadable;
  std::memcpy(buffer, page.data + text, static_cast<size_t>(taken));
  if (const FormatName *known = LookupFormatName(buffer, taken)) {
    block->format = known->code;
    block->formatFlags = known->flags;
  } else if (taken > 0) {
    block->formatFlags = CustomFormatFlags(ByteSpan{buffer, taken});
  }
  *blockEnd = FindByte(page, text + taken, kBlockEnd, kBlockEnd);
  return Scan::kGoOn;
}

// Reads the block whose token scan starts at *pos; rowStart and rowLength
// bound the scan. On kGoOn the block is complete and *pos lies after its 253.
Scan ReadBlock(ByteSpan page, int32_t rowStart, int32_t rowLength, int32_t *pos, Block *block) {
  *block = Block{0, kNoFormat, 0, kDefaultDecimals, kDefaultWidth};
  int32_t x = *pos;
  for (;;) {
    if (!SpanHas(page, x, kTokenRoom)) return Scan::kUnreadable;
    const uint8_t code = ByteAt(page, x);
    if (code == kTokenEnd) break;
    uint16_t value = 0;
    switch (code) {
      case kTokenDecimals:
        block->decimals = ByteAt(page, x + 1);
        x += 1;
        break;
      case kTokenWidth:
        SpanU16(page, x + 1, &value);
        block->width = ConvertWidth(static_cast<int16_t>(value));
        x += 2;
        break;
      case kTokenColumn:
        SpanU16(page, x + 1, &value);
        block->column = value;
        x += 2;
        break;
      case kTokenSkip:
        x += 2;
        break;
      default:
        x += 1;
        break;
    }
    // The row ends inside the token list: earlier blocks stand, this one
    // is dropped.
    if (x - rowStart >= rowLength) return Scan::kDone;
  }
  const int32_t after = FindByte(page, x, kBlockEnd, kFormatText);
  if (after < 0) return Scan::kDone;
  int32_t blockEnd = after;
  if (ByteAt(page, after) == kFormatText) {
    Scan text = ReadFormatText(page, after, block, &blockEnd);
    if (text != Scan::kGoOn) return text;
    // No 253 after the text before the page ends: the block is incomplete
    // and dropped, as when no 253 follows the tokens.
    if (blockEnd < 0) return Scan::kDone;
  }
  *pos = blockEnd + 1;
  return Scan::kGoOn;
}

// The name the property row holds: the table's whole name. tableName holds
// at most 16 bytes of it; a name that fills them is taken whole from the
// table's own catalog row, which the walk has just accepted on catalogPage,
// the page in the buffer. When that row is not there, or its name does not
// begin with tableName's bytes, tableName is compared as it stands.
ByteSpan PropertyRowName(const VwProcData *proc, uint8_t (&whole)[kWholeNameRoom]) {
  const char *cut = proc->section.tableName;
  int32_t n = 0;
  while (n < kTableNameSize && cut[n] != '\0') ++n;
  const ByteSpan asStored{reinterpret_cast<const uint8_t *>(cut), n};
  if (n < kTableNameMax) return asStored;
  const uint32_t rowPos = proc->section.catalogRowPos;
  if (rowPos / kPageSize != proc->save.catalogPage) return asStored;
  const ByteSpan page = PageSpan(proc);
  int32_t end = 0;
  int32_t start = 0;
  int32_t length = 0;
  if (!CatalogRowName(page, static_cast<int32_t>(rowPos % kPageSize), &end, &start, &length)) {
    return asStored;
  }
  if (length <= n || length > kWholeNameRoom || !SpanEquals(page, start, cut, n)) return asStored;
  if (!SpanHas(page, start, length)) return asStored;
  std::memcpy(whole, page.data + start, static_cast<size_t>(length));
  return ByteSpan{whole, length};
}

// The fixed bytes of a property row at start (IsPropertyRow's first two
// tests, whatever the name).
bool HasPropertyRowShape(ByteSpan page, int32_t s) {
  if (s < 0 || s + kPropRowHeadLast >= kPageSize) return false;
  for (const ExpectedByte &b : kPropRowSignature) {
    if (!SpanByteIs(page, s + b.offset, b.value)) return false;
  }
  return true;
}

// The object catalog index (proc->catalogIndex): a page that the search has
// walked whole, from its first row, without a row of a property row's shape
// can hold no table's property row, so a later search moves over it to its
// next page without reading it.
CatalogPageSummary &CatalogSlot(VwProcData *proc, uint16_t page) {
  return proc->catalogIndex[page % kCatalogIndexSlots];
}

// Where the property row search stands in the catalog chain.
struct PropertySearch {
  ChainWalk walk;
  uint16_t current;     // the catalog page whose rows are being looked at
  bool inBuffer;        // `current` is the page in the buffer
  uint16_t passedNext;  // when it is not: its next page, from the index
  bool wholePage;       // the page in hand is walked from its first row
  bool shapeSeen;       // ... and has shown a row of a property row's shape
  uint16_t row;
  uint16_t rowCount;
};

// Moves the search on to the next page of the catalog chain: over a page the
// index says holds no property row without reading it, else into the buffer.
// False at the chain's end, with the buffer holding what a search that read
// every page would hold.
bool NextSearchPage(PropertySearch *search, VwProcData *proc) {
  uint16_t next = search->passedNext;
  if (search->inBuffer) {
    next = PageU16(proc, kNextPageOffset);
    if (search->wholePage && !search->shapeSeen) {
      CatalogSlot(proc, search->current) = CatalogPageSummary{search->current, next};
    }
  }
  const bool found = next != 0 && !ChainLeadsBack(search->walk, next, proc);
  const CatalogPageSummary &slot = CatalogSlot(proc, next);
  if (found && slot.page == next && PageWithinFile(next, proc)) {
    ChainMoved(&search->walk, next);
    search->current = next;
    search->passedNext = slot.next;
    search->inBuffer = false;
    search->row = search->rowCount = 0;
    return true;
  }
  if (!found || !ReadPage(next, proc)) {
    if (!search->inBuffer) ReadPage(search->current, proc);
    return false;
  }
  ChainMoved(&search->walk, next);
  search->current = next;
  search->inBuffer = true;
  search->wholePage = true;
  search->shapeSeen = false;
  search->rowCount = PageU16(proc, kRowCountOffset);
  search->row = 0;
  return true;
}

// Finds the property row from the catalog row after the table's own on,
// following the catalog chain. Answers the row's start and the position of
// the property data in it, or false.
bool FindPropertyRow(VwProcData *proc, int32_t *rowStart, int16_t *dataPosition) {
  const VwSaveData &save = proc->save;
  if (!EnsurePage(save.catalogPage, proc)) return false;
  const ByteSpan page = PageSpan(proc);
  uint8_t whole[kWholeNameRoom];
  const ByteSpan name = PropertyRowName(proc, whole);
  PropertySearch search{ChainWalk{0, save.catalogPage},
                        save.catalogPage,
                        true,
                        0,
                        false,
                        false,
                        save.catalogRow,
                        save.catalogRowCount};
  for (;;) {
    if (search.row >= search.rowCount) {
      if (!NextSearchPage(&search, proc)) return false;
      continue;
    }
    uint16_t entry = 0;
    // An offset table running past its page ends the search; such a page is
    // never summarised.
    if (!SpanU16(page, kRowTableOffset + 2 * search.row, &entry)) return false;
    if ((entry & kRowFlagsMask) != 0) {
      const int16_t start = static_cast<int16_t>(entry & kRowPositionMask);
      if (HasPropertyRowShape(page, start)) {
        search.shapeSeen = true;
        if (IsPropertyRow(start, name, dataPosition, proc)) {
          *rowStart = start;
          return true;
        }
      }
    }
    ++search.row;
  }
}

// Finds where the property data begin: the start of the row that holds them
// (the property row itself, or the long-value row it refers to) and the
// position of their start marker. The page buffer then holds that row.
bool FindPropertyData(VwProcData *proc, int32_t *rowStart, int32_t *marker) {
  int16_t dataPosition = 0;
  if (!FindPropertyRow(proc, rowStart, &dataPosition)) return false;
  ByteSpan page = PageSpan(proc);
  const int32_t p = *rowStart + dataPosition;
  if (!SpanHas(page, p, kReferenceBytes)) return false;
  if (SpanByteIs(page, p, kInlineFirst) && SpanByteIs(page, p + 1, kInlineSecond)) {
    *marker = FindByte(page, p + kInlineMarkerSize, kInlineStartMarker, kInlineStartMarker);
    return *marker >= 0;
  }
  const uint8_t row = ByteAt(page, p + kReferenceRowOffset);
  uint16_t lvPage = 0;
  SpanU16(page, p + kReferencePageOffset, &lvPage);
  if (!EnsurePage(lvPage, proc)) return false;
  uint16_t entry = 0;
  if (!SpanU16(page, kRowTableOffset + 2 * row, &entry)) return false;
  if ((entry & kRowFlagsMask) == 0) return false;
  *rowStart = entry & kRowPositionMask;
  if (*rowStart >= kPageSize) return false;
  *marker =
      FindByte(page, *rowStart + kLongValueScanStart, kLongValueStartMarker, kLongValueStartMarker);
  return *marker >= 0;
}

}  // namespace

bool IsPropertyRow(int16_t start, ByteSpan name, int16_t *dataPosition, VwProcData *proc) {
  const ByteSpan page = PageSpan(proc);
  const int32_t s = start;
  if (!HasPropertyRowShape(page, s)) return false;
  const int32_t n = name.size;
  if (!SpanEquals(page, s + kPropRowNameOffset, reinterpret_cast<const char *>(name.data), n)) {
    return false;
  }
  if (s + kPropRowNameOffset + 1 + n >= kPageSize) return false;
  if (!SpanByteIs(page, s + kPropRowNameOffset + n, kAfterNameFirst)) return false;
  if (!SpanByteIs(page, s + kPropRowNameOffset + n + 1, kAfterNameSecond)) return false;
  *dataPosition = static_cast<int16_t>(kPropDataFromName + n);
  return true;
}

bool ReadOlderDisplayProperties(VwProcData *proc) {
  int32_t rowStart = 0;
  int32_t marker = 0;
  if (!FindPropertyData(proc, &rowStart, &marker)) return false;
  const ByteSpan page = PageSpan(proc);
  uint16_t rowLength = 0;
  if (!SpanU16(page, rowStart + kPropRowLengthOffset, &rowLength)) return false;

  const int32_t count = FindByte(page, marker + 1, kCountFollows, kTokenEnd);
  if (count < 0) return false;
  int32_t blocks = 1;
  int32_t pos = count;
  if (ByteAt(page, count) == kCountFollows) {
    uint8_t n = 0;
    if (!SpanU8(page, count + 1, &n)) return false;
    blocks = n;
    pos = count + 1;
  }

  ColumnDesc *columns = proc->section.columns;
  for (int32_t i = 0; i < blocks; ++i) columns[i].format = kNoFormat;
  for (int32_t i = 0; i < blocks; ++i) {
    Block block{};
    switch (ReadBlock(page, rowStart, rowLength, &pos, &block)) {
      case Scan::kUnreadable:
        return false;
      case Scan::kDone:
        return true;
      case Scan::kGoOn:
        break;
    }
    // A column number beyond the column table names no column: the block
    // is dropped.
    if (block.column >= kColumnEntries) continue;
    ColumnDesc &c = columns[block.column];
    c.format = block.format;
    c.formatFlags = block.formatFlags;
    c.decimals = block.decimals;
    c.width = block.width;
  }
  return true;
}

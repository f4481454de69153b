// Display properties of the newer variant: column widths, display formats and
// decimal places from the table's property value.
//
// The property value is a chain of rows read as one stream of bytes. It
// begins at row propertyRow of page propertyPage (the row's flag bits are not
// examined); where it runs past the end of a page it goes on in row 0 of the
// page named by that page's next-page field, from that row's position 10.
// Positions count from the start of the row in hand, and the reading ends
// where it reaches that row's length.
//
// Each row of the chain:
// Offset | Size | Field
//      0 |    2 | the row's length
//     10 |  ... | (row 0 of a further page) where the stream goes on
//
// The stream, from the first row's start:
// Offset | Size | Field
//      0 |    2 | the first row's length
//     20 |  ... | name table: per entry a 16-bit length n and n bytes of a
//               |   property name, numbered from 0; it ends at the first
//               |   length of 24 or more, which is already the first block's
//    ... |  ... | blocks, one per column, up to the end of the row chain
//
// Block, from its start:
// Offset | Size | Field
//      0 |    2 | block length
//      6 |    2 | m, the length of the column-name entry from here
//     12 |  m-6 | the column's name
//    6+m |  ... | property entries, until the bytes counted from the block's
//               |   start reach the block length
//
// Property entry, from its start:
// Offset | Size | Field
//      0 |    2 | entry length
//      4 |    1 | number of the property's name in the name table
//      6 |    2 | length of the value (read for the format only)
//      8 |  ... | the value: the column width (16-bit signed), the format
//               |   text, or the decimal places (its first byte: 0 to 15
//               |   sets them; 255, automatic, and other values do not)
//
// Every field is read where it lies: one that straddles the end of a page is
// put together from its two parts, and one that begins past the end lies in
// the next row of the chain. An entry that runs over is joined in an 80-byte
// buffer before it is read. A field that would need a page the chain does not
// have is a damaged file.
#include "catalog/newer_properties.h"

#include "base/damage.h"
#include "catalog/format_names.h"
#include "pages/chain_bound.h"
#include "pages/page_read.h"

namespace {

constexpr int kRowLength = 0;
constexpr int kContinuation = 10;
constexpr int kFirstRowFixed = 22;  // bytes of the first row that lie in its page
constexpr int kNameTable = 20;
constexpr int16_t kNameTableEnd = 24;
constexpr int kNameLengthBytes = 2;
constexpr int kNameTestChars = 13;  // characters 0..12 of a name are tested
constexpr char kDecimalsName[] = "DecimalPlaces";
constexpr int32_t kDecimalsNameLength = sizeof kDecimalsName - 1;
constexpr uint8_t kMostDecimals = 15;
constexpr int kBlockNameEntry = 6;
constexpr int kBlockName = 12;
constexpr int kBlockNameOverhead = kBlockName - kBlockNameEntry;
constexpr int kEntryNameNumber = 4;
constexpr int kEntryValueLength = 6;
constexpr int kEntryValue = 8;
constexpr int kJoinSize = 80;
constexpr int kFormatTextSize = 50;  // 49 bytes and a terminator
constexpr int16_t kWidthUnit = 95;

// The stream over the chain. Stream positions (64-bit, so that no sum of
// lengths wraps) count from the first row's start; the page in hand holds
// stream position q at page position pageBase + q.
struct ValueStream {
  VwProcData *proc;
  int64_t pageBase;
  int32_t rowStart;   // page position of the row in hand
  int32_t rowLength;  // its length
  int64_t floor;      // the first stream position the page in hand holds
  ChainWalk walk;     // the moves along the chain, and a page walked already
};

// The property names recognised, by number in the name table; -1 when the
// table has none.
struct PropertyNames {
  int32_t width = -1;
  int32_t format = -1;
  int32_t decimals = -1;
};

int64_t RowPosition(const ValueStream &vs, int64_t q) {
  return vs.pageBase + q - vs.rowStart;
}

// Goes over to row 0 of the next page of the chain. A chain that ends, or
// that leads back to a page already walked, is a damaged value.
void NextRow(ValueStream *vs) {
  VwProcData *proc = vs->proc;
  const uint16_t next = PageU16OrDamage(proc, kNextPageOffset, MDB_HERE);
  if (ChainLeadsBack(vs->walk, next, proc)) Damage(proc, MDB_HERE);
  const int64_t past = kPageSize - vs->pageBase;  // first position beyond this page
  if (!ReadPage(next, proc)) Damage(proc, MDB_HERE);
  ChainMoved(&vs->walk, next);
  const int32_t row = PageU16OrDamage(proc, kRowTableOffset, MDB_HERE) & kRowPositionMask;
  vs->rowLength = PageU16OrDamage(proc, row + kRowLength, MDB_HERE);
  vs->rowStart = row;
  vs->pageBase = row + kContinuation - past;
  vs->floor = past;
}

// Moves along the chain until the page in hand holds stream position q.
// False when q lies on a page already left (lengths that point back).
bool Reach(ValueStream *vs, int64_t q) {
  if (q < vs->floor) return false;
  while (vs->pageBase + q >= kPageSize) NextRow(vs);
  return true;
}

bool StreamCopy(ValueStream *vs, int64_t q, int32_t count, uint8_t *dest) {
  for (int32_t i = 0; i < count; ++i) {
    if (!Reach(vs, q + i)) return false;
    if (!SpanU8(PageSpan(vs->proc), static_cast<int32_t>(vs->pageBase + q + i), &dest[i])) {
      return false;
    }
  }
  return true;
}

bool StreamU16(ValueStream *vs, int64_t q, uint16_t *out) {
  uint8_t b[2];
  if (!StreamCopy(vs, q, 2, b)) return false;
  ByteSpan span{b, 2};
  return SpanU16(span, 0, out);
}

// A byte of the page in hand at stream position q, 0 when it is not there.
uint8_t ByteInHand(const ValueStream &vs, int64_t q) {
  const int64_t at = vs.pageBase + q;
  uint8_t v = 0;
  if (q >= vs.floor && at >= 0 && at < kPageSize) {
    SpanU8(PageSpan(vs.proc), static_cast<int32_t>(at), &v);
  }
  return v;
}

// Reads the name table; blocks receives the position of the first block.
// False when the table is missing or names neither property, or when a
// length would make the reading stand still or go back.
bool ReadNameTable(ValueStream *vs, PropertyNames *names, int64_t *blocks) {
  int64_t q = kNameTable;
  uint16_t raw = 0;
  if (!StreamU16(vs, q, &raw)) return false;
  int32_t n = static_cast<int16_t>(raw);
  if (n >= kNameTableEnd) return false;
  for (int32_t number = 0; n < kNameTableEnd; ++number) {
    // Only fixed characters are tested; those that lie past a shorter name
    // are taken from the page in hand as they stand.
    uint8_t head[kNameTestChars] = {};
    const int32_t inName = n < 0 ? 0 : (n < kNameTestChars ? n : kNameTestChars);
    if (!StreamCopy(vs, q + kNameLengthBytes, inName, head)) return false;
    for (int32_t k = inName; k < kNameTestChars; ++k) {
      head[k] = ByteInHand(*vs, q + kNameLengthBytes + k);
    }
    const ByteSpan name{head, kNameTestChars};
    if (SpanEquals(name, 0, "Col", 3) && SpanEquals(name, 6, "Wid", 3)) names->width = number;
    if (SpanEquals(name, 0, "Format", 6)) names->format = number;
    if (n == kDecimalsNameLength && SpanEquals(name, 0, kDecimalsName, kDecimalsNameLength)) {
      names->decimals = number;
    }
    if (n + kNameLengthBytes <= 0) return false;
    q += n + kNameLengthBytes;
    if (!StreamU16(vs, q, &raw)) return false;
    n = static_cast<int16_t>(raw);
  }
  if (names->width < 0 && names->format < 0 && names->decimals < 0) return false;
  *blocks = q;
  return true;
}

// The entry that holds a column whose name equals name exactly.
ColumnDesc *FindColumn(VwProcData *proc, const uint8_t *name, int32_t length) {
  for (ColumnDesc &column : proc->section.columns) {
    if (column.name[0] == '\0') continue;
    int32_t n = 0;
    while (n < kColumnNameSize && column.name[n] != '\0') ++n;
    if (n != length) continue;
    if (SpanEquals(ByteSpan{name, length}, 0, column.name, length)) return &column;
  }
  return nullptr;
}

uint16_t ConvertWidth(int16_t stored) {
  return stored >= kWidthUnit ? static_cast<uint16_t>(stored / kWidthUnit) : kDefaultWidth;
}

// Reads the entry at q: view receives its bytes (in the page, from its start
// to the end of the page; or joined from its parts), length its length. False
// when a length would make the reading stand still or go back.
bool ReadEntry(ValueStream *vs, int64_t q, uint8_t *join, ByteSpan *view, int32_t *length) {
  VwProcData *proc = vs->proc;
  if (!Reach(vs, q)) return false;
  const int32_t at = static_cast<int32_t>(vs->pageBase + q);
  uint16_t raw = 0;
  if (SpanU16(PageSpan(proc), at, &raw)) {
    *length = static_cast<int16_t>(raw);
    if (*length <= 0) return false;
    if (at + *length <= kPageSize) {
      *view = ByteSpan{proc->page + at, kPageSize - at};
      return true;
    }
  }
  // It runs over into the next row. Of an entry longer than the buffer only
  // its first 80 bytes are joined; both properties lie within them.
  if (!StreamCopy(vs, q, 2, join)) return false;
  *length = static_cast<int16_t>(join[0] | (join[1] << 8));
  if (*length <= 0) return false;
  const int32_t joined = *length < kJoinSize ? *length : kJoinSize;
  if (!StreamCopy(vs, q + 2, joined - 2, join + 2)) return false;
  *view = ByteSpan{join, joined};
  return true;
}

// Takes the property of one entry into column (none when the block names no
// column: the entry is read all the same).
void ApplyEntry(VwProcData *proc, ByteSpan view, const PropertyNames &names, ColumnDesc *column) {
  uint8_t number = 0;
  if (!SpanU8(view, kEntryNameNumber, &number)) Damage(proc, MDB_HERE);
  if (number == names.width) {
    uint16_t stored = 0;
    if (!SpanU16(view, kEntryValue, &stored)) Damage(proc, MDB_HERE);
    if (column != nullptr) column->width = ConvertWidth(static_cast<int16_t>(stored));
  }
  if (number == names.decimals) {
    uint8_t places = 0;
    if (!SpanU8(view, kEntryValue, &places)) Damage(proc, MDB_HERE);
    if (column != nullptr && places <= kMostDecimals) column->decimals = places;
  }
  if (number == names.format) {
    uint16_t textLength = 0;
    if (!SpanU16(view, kEntryValueLength, &textLength)) Damage(proc, MDB_HERE);
    // A text of 50 bytes or more is longer than any format name: passed over.
    if (textLength >= kFormatTextSize) return;
    uint8_t text[kFormatTextSize];
    if (!SpanHas(view, kEntryValue, textLength)) Damage(proc, MDB_HERE);
    for (int32_t i = 0; i < textLength; ++i) SpanU8(view, kEntryValue + i, &text[i]);
    text[textLength] = 0;
    const FormatName *row = LookupFormatName(text, textLength);
    if (column != nullptr && row != nullptr) {
      column->format = row->code;
      column->formatFlags = row->flags;
    }
  }
}

// Reads the block at b; end receives the position after its last entry.
// False when a length would make the reading stand still or go back.
bool ReadBlock(ValueStream *vs, int64_t b, const PropertyNames &names, int64_t *end) {
  uint16_t blockLength = 0;
  uint16_t rawNameEntry = 0;
  if (!StreamU16(vs, b, &blockLength)) return false;
  if (!StreamU16(vs, b + kBlockNameEntry, &rawNameEntry)) return false;
  const int32_t m = static_cast<int16_t>(rawNameEntry);
  if (kBlockNameEntry + m <= 0) return false;
  // A name longer than a column name cannot match one.
  ColumnDesc *column = nullptr;
  const int32_t nameLength = m - kBlockNameOverhead;
  if (nameLength > 0 && nameLength <= kColumnNameSize) {
    uint8_t name[kColumnNameSize];
    if (!StreamCopy(vs, b + kBlockName, nameLength, name)) return false;
    column = FindColumn(vs->proc, name, nameLength);
  }
  int32_t count = kBlockNameEntry + m;
  int64_t q = b + count;
  uint8_t join[kJoinSize];
  while (count < blockLength) {
    ByteSpan view{};
    int32_t length = 0;
    if (!ReadEntry(vs, q, join, &view, &length)) return false;
    ApplyEntry(vs->proc, view, names, column);
    q += length;
    count += length;
  }
  *end = q;
  return true;
}

}  // namespace

void ReadNewerDisplayProperties(VwProcData *proc) {
  if (!ReadPage(proc->save.propertyPage, proc)) return;
  const int32_t entry = kRowTableOffset + 2 * proc->save.propertyRow;
  const int32_t start = PageU16OrDamage(proc, entry, MDB_HERE) & kRowPositionMask;
  if (!SpanHas(PageSpan(proc), start, kFirstRowFixed)) Damage(proc, MDB_HERE);
  ValueStream vs{};
  vs.proc = proc;
  vs.pageBase = start;
  vs.rowStart = start;
  vs.rowLength = PageU16OrDamage(proc, start + kRowLength, MDB_HERE);
  vs.floor = 0;
  vs.walk = ChainWalk{0, proc->save.propertyPage};
  PropertyNames names;
  int64_t q = 0;
  if (!ReadNameTable(&vs, &names, &q)) return;
  while (RowPosition(vs, q) < vs.rowLength - 1) {
    if (!ReadBlock(&vs, q, names, &q)) return;
  }
}

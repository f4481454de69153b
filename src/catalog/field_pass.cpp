// The start of a section and its field pass.
//
// VwStreamSection announces the current table to the host and runs the field
// pass over the column catalog: a chain of pages holding one row per column of
// every table, keyed by the definition page of the table it belongs to. The
// pass fills the column table (which the row reader uses to find each value in
// a data row) and describes every field with one FieldInfoRecord.
//
// The two variants differ in when the descriptions go out:
//   older  each taken row is described at once, in row order; its type goes
//          into the next free entry, its display properties come from the
//          entry of its column number (stored there when the table was found);
//   newer  the rows are gathered into the entries of their column numbers,
//          the display properties are read on top of them, and the entries
//          holding a column (non-empty name) are described in entry order.
//
// When the host asked for the system tables, two things of those tables are
// read as the engine writes them. Their column rows hold no column number
// (its null bit is clear), so a newer-variant table whose first taken row has
// none is gathered in row order instead, each row into the next free entry.
// And a number column may be kept among the variable-length values (its
// position word is 2000 or less): it gets the slot byte as its offset and
// null bit, which the row reader takes as a variable value's number.
#include "catalog/field_pass.h"

#include <cstring>

#include "base/damage.h"
#include "base/output_calls.h"
#include "catalog/newer_properties.h"
#include "pages/chain_bound.h"
#include "pages/page_read.h"

namespace {

// A column catalog row, from its start S:
// Offset | Size   | Field
//      0 |      2 | L, the row's length; the name has L - 26 bytes
//      4 |      2 | key: the definition page (tableId) of the column's table
//      8 |      1 | position byte: a fixed-length value lies at
//               |   (byte + 47) mod 256 from the data row's first byte
//     10 |      1 | slot byte: always the nullBit; for Text, Memo and for a
//               |   Date/Time of 128 or more also the offset (and for
//               |   Binary and OLE when the host asks for binary values)
//     11 |      1 | declared size in bytes
//     12 |      1 | Access column type
//     19 |      1 | column number
//     21 | L - 26 | the column's name
// Read only when the host asked for the system tables:
//      2 |      1 | T, the fixed columns the row was written with
//      8 |      2 | the position word: 2001 + the value's position for a
//               |   fixed value, 2001 - its number for a variable one
//  E - 2 |      1 | null mask bits 8..15; bit 10 is set when the column
//               |   number is there (E = S + L; rows of eleven or more
//               |   fixed columns)
constexpr int kColLength = 0;
constexpr int kColStoredColumns = 2;
constexpr int kColKey = 4;
constexpr int kColPosition = 8;
constexpr int kColSlot = 10;
constexpr int kColSize = 11;
constexpr int kColType = 12;
constexpr int kColNumber = 19;
constexpr int kColName = 21;
constexpr int kColNameOverhead = 26;
constexpr int kColNumberNullBit = 10;
constexpr int kMaskBits = 8;
constexpr uint16_t kLastVariablePosition = 2000;

constexpr int kFixedValueBias = 47;
// A Date/Time whose slot byte is this or more lies in the variable part.
constexpr uint8_t kVariableSlot = 128;
// Every further page of the column catalog has this page kind.
constexpr uint16_t kColumnPageKind = 6;

// What VwStreamSection announces.
constexpr int32_t kSectionKind = 2;
constexpr int32_t kDateBaseKind = 84;

// The field descriptions.
constexpr uint32_t kStorageText = 1;
constexpr uint32_t kStorageNumber = 2;
constexpr uint32_t kDisplayYesNo = 8;
constexpr uint32_t kDisplayDate = 5;
constexpr uint32_t kDisplayCurrency = 1;
constexpr uint32_t kCurrencyFlags = 0xA8;
constexpr uint32_t kCurrencyDecimals = 2;
constexpr uint32_t kDisplayFloat = 4;
constexpr uint32_t kFloatFlags = 8;
// A Date/Time without a format: flags 0 stand for date and time.
constexpr uint32_t kDateDefaultFlags = 0x2B4100;
// Its date/time format code by the flags it has: a time (one of the time
// flags) with the date flag, a time alone, or a date alone.
constexpr uint32_t kDateTimeArg = 0x4688;
constexpr uint32_t kTimeArg = 0x1000;
constexpr uint32_t kDateArg = 0x688;
constexpr uint32_t kTimeFlags = 0xC0000;
constexpr uint32_t kDateWithTimeFlag = 0x10000;

// Working values of one pass.
struct Pass {
  uint16_t next;  // next page of the column catalog page in hand
  uint16_t rows;  // its row count
  bool newer;
  bool wholeValues;  // the host asked for whole values (MDB_OPTION_WHOLE_VALUES)
  int32_t base;      // newer variant: the number of the first entry, 1 or 0
  bool taken;        // newer variant: a row has been taken
  bool rowOrder;     // newer variant: rows go into the entries in row order
  FieldInfoRecord info;
  // The lowest and highest key of the flagged rows of the page in hand, for
  // its summary in the column catalog index.
  uint16_t lowKey;
  uint16_t highKey;
};

void TakeEnvelope(VwProcData *proc, Pass *pass) {
  pass->next = PageU16OrDamage(proc, kNextPageOffset, MDB_HERE);
  pass->rows = PageU16OrDamage(proc, kRowCountOffset, MDB_HERE);
  pass->lowKey = UINT16_MAX;
  pass->highKey = 0;
}

void SetDisplay(FieldInfoRecord *info, uint32_t dataType, uint32_t kind, uint32_t flags,
                uint32_t arg, uint32_t storage) {
  info->dataType = dataType;
  info->displayKind = kind;
  info->displayFlags = flags;
  info->displayArg = arg;
  info->storage = storage;
}

uint32_t DateFormatArg(uint32_t flags) {
  if ((flags & kTimeFlags) != 0) {
    return (flags & kDateWithTimeFlag) != 0 ? kDateTimeArg : kTimeArg;
  }
  return kDateArg;
}

// Fills the host data type and the display fields of one field: column is
// the entry with its type and placement, props the entry with its display
// properties. Types without a host form get only dataType; the display fields
// keep what the last description left.
void Describe(FieldInfoRecord *info, const ColumnDesc &column, const ColumnDesc &props,
              const Pass &pass) {
  const bool newer = pass.newer;
  const bool hasFormat = props.format != kNoFormat;
  switch (column.type) {
    case kTypeYesNo:
      SetDisplay(info, MDB_DATA_INTEGER, kDisplayYesNo, 0, 0, kStorageNumber);
      break;
    case kTypeByte:
    case kTypeInteger:
    case kTypeLong:
      SetDisplay(info, MDB_DATA_INTEGER, hasFormat ? props.format : 0,
                 hasFormat ? props.formatFlags : 0, hasFormat ? props.decimals : 0, kStorageNumber);
      break;
    case kTypeCurrency:
      // Whole values send the 8 stored bytes: the host is told so.
      SetDisplay(info, pass.wholeValues ? MDB_DATA_CURRENCY64 : MDB_DATA_INTEGER,
                 hasFormat ? props.format : kDisplayCurrency,
                 hasFormat ? props.formatFlags : kCurrencyFlags,
                 hasFormat ? props.decimals : kCurrencyDecimals, kStorageNumber);
      break;
    case kTypeSingle:
    case kTypeDouble:
      SetDisplay(info, column.type == kTypeSingle ? MDB_DATA_SINGLE : MDB_DATA_DOUBLE,
                 hasFormat ? props.format : kDisplayFloat,
                 hasFormat ? props.formatFlags : kFloatFlags, props.decimals, kStorageNumber);
      break;
    case kTypeDateTime:
      if (newer && column.offset >= kVariableSlot) {
        // The newer variant keeps such a value as text.
        SetDisplay(info, MDB_DATA_TEXT, 0, 0, column.size, kStorageText);
      } else if (hasFormat) {
        SetDisplay(info, MDB_DATA_DOUBLE, kDisplayDate, props.formatFlags, props.format,
                   kStorageNumber);
      } else if (props.formatFlags == 0) {
        SetDisplay(info, MDB_DATA_DOUBLE, kDisplayDate, kDateDefaultFlags, kDateTimeArg,
                   kStorageNumber);
      } else {
        SetDisplay(info, MDB_DATA_DOUBLE, kDisplayDate, props.formatFlags,
                   DateFormatArg(props.formatFlags), kStorageNumber);
      }
      break;
    case kTypeText:
      SetDisplay(info, MDB_DATA_TEXT, 0, 0, column.size, kStorageText);
      break;
    case kTypeMemo:
      SetDisplay(info, MDB_DATA_MEMO, 0, 0, column.size, kStorageText);
      break;
    default:  // Binary, OLE Object and unknown types: empty values, or chunks of
              // the stored bytes for the first two under binary values
      info->dataType = MDB_DATA_EMPTY;
      break;
  }
}

bool SystemTablesAsked(const VwProcData *proc) {
  return (proc->options & kOptionSystemTables) != 0;
}

// A number column of the taken row at s kept among the variable values: its
// position word names a variable value, and so does its slot byte (rows that
// hold only the position byte, the word's high byte 0, read as fixed).
bool HoldsVariableNumber(VwProcData *proc, int32_t s, uint8_t type) {
  if (!SystemTablesAsked(proc) || type < kTypeByte || type > kTypeDouble) return false;
  return PageU16OrDamage(proc, s + kColPosition, MDB_HERE) <= kLastVariablePosition &&
         PageU8OrDamage(proc, s + kColSlot, MDB_HERE) >= kVariableSlot;
}

// Whether the taken row at s holds its column number; a null bit outside
// the page counts as clear.
bool HoldsColumnNumber(VwProcData *proc, int32_t s) {
  const uint8_t stored = PageU8OrDamage(proc, s + kColStoredColumns, MDB_HERE);
  if (stored <= kColNumberNullBit) return false;
  const int32_t e = s + PageU16OrDamage(proc, s + kColLength, MDB_HERE);
  uint8_t mask = 0;
  if (!SpanU8(PageSpan(proc), e - 1 - kColNumberNullBit / kMaskBits, &mask)) return false;
  return (mask & (1u << (kColNumberNullBit % kMaskBits))) != 0;
}

// Type, size, offset and nullBit of a taken row at s into column.
void TakePlacement(VwProcData *proc, int32_t s, ColumnDesc *column) {
  const uint8_t type = PageU8OrDamage(proc, s + kColType, MDB_HERE);
  const uint8_t size = PageU8OrDamage(proc, s + kColSize, MDB_HERE);
  const uint8_t position = PageU8OrDamage(proc, s + kColPosition, MDB_HERE);
  const uint8_t slot = PageU8OrDamage(proc, s + kColSlot, MDB_HERE);
  const uint8_t fixedOffset = static_cast<uint8_t>(position + kFixedValueBias);
  column->type = type;
  column->size = size;
  if (HoldsVariableNumber(proc, s, type)) {
    column->offset = slot;
    column->nullBit = slot;
    return;
  }
  switch (type) {
    case kTypeYesNo:  // the value is the null-mask bit itself
      column->nullBit = slot;
      break;
    case kTypeByte:
    case kTypeInteger:
    case kTypeLong:
    case kTypeCurrency:
    case kTypeSingle:
    case kTypeDouble:
      column->offset = fixedOffset;
      column->nullBit = slot;
      break;
    case kTypeDateTime:
      column->offset = slot >= kVariableSlot ? slot : fixedOffset;
      column->nullBit = slot;
      break;
    case kTypeText:
    case kTypeMemo:
      column->offset = slot;
      column->nullBit = slot;
      break;
    case kTypeBinary:  // variable values, read when the host asks for binary values
    case kTypeOle:     // (OLE values as a memo's)
      if ((proc->options & kOptionBinaryValues) != 0) {
        column->offset = slot;
        column->nullBit = slot;
      }
      break;
    default:
      break;
  }
}

// The name length of a taken row, L - 26, tested: more than 40 bytes, or a
// name running past the page, is a damaged catalog.
int32_t TakenNameLength(VwProcData *proc, int32_t s) {
  const int32_t n =
      static_cast<int16_t>(PageU16OrDamage(proc, s + kColLength, MDB_HERE) - kColNameOverhead);
  if (n > kColumnNameSize || (n > 0 && !SpanHas(PageSpan(proc), s + kColName, n))) {
    Damage(proc, MDB_HERE);
  }
  return n;
}

// Copies the n name bytes of the row at s into name (40 bytes), with a NUL
// after them when there is room.
void CopyRowName(VwProcData *proc, int32_t s, int32_t n, char *name) {
  int32_t i = 0;
  for (; i < n; ++i) name[i] = static_cast<char>(PageU8OrDamage(proc, s + kColName + i, MDB_HERE));
  if (i < kColumnNameSize) name[i] = '\0';
}

// Older variant: describe the row now. Rows beyond the 256 entries of the
// column table are passed over (a sound table has at most 255 columns).
void TakeOlderRow(VwProcData *proc, int32_t s, Pass *pass) {
  VwSectionData &section = proc->section;
  const int32_t n = TakenNameLength(proc, s);
  if (section.columnCount >= kColumnEntries) return;
  CopyRowName(proc, s, n, pass->info.name);
  const uint8_t number = PageU8OrDamage(proc, s + kColNumber, MDB_HERE);
  // Column numbers count from 1; a number 0 shares entry 0 with number 1.
  const ColumnDesc &props = section.columns[number == 0 ? 0 : number - 1];
  ColumnDesc &column = section.columns[section.columnCount];
  TakePlacement(proc, s, &column);
  pass->info.width = props.width;
  Describe(&pass->info, column, props, *pass);
  CallSoFieldInfo(&pass->info, proc);
  ++section.columnCount;
}

// Newer variant: gather the row into the entry of its column number. The
// numbers count from 0 when the first taken row has number 0, else from 1;
// then a row numbered 0 is dropped. columnCount counts the rows stored, at
// most the entries the table has.
void TakeNewerRow(VwProcData *proc, int32_t s, Pass *pass) {
  VwSectionData &section = proc->section;
  const uint8_t number = PageU8OrDamage(proc, s + kColNumber, MDB_HERE);
  if (!pass->taken && SystemTablesAsked(proc) && !HoldsColumnNumber(proc, s)) {
    pass->rowOrder = true;
  }
  if (!pass->taken && number == 0) pass->base = 0;
  pass->taken = true;
  const int32_t entry = pass->rowOrder ? section.columnCount : number - pass->base;
  if (entry < 0 || entry >= kColumnEntries) return;
  const int32_t n = TakenNameLength(proc, s);
  ColumnDesc &column = section.columns[entry];
  CopyRowName(proc, s, n, column.name);
  TakePlacement(proc, s, &column);
  if (section.columnCount < kColumnEntries) ++section.columnCount;
}

// One entry of the row offset table of the page in hand, at columnRow.
void VisitEntry(VwProcData *proc, Pass *pass) {
  const int32_t t = kRowTableOffset + 2 * proc->save.columnRow;
  const uint16_t entry = PageU16OrDamage(proc, t, MDB_HERE);
  if ((entry & kRowFlagsMask) == 0) return;
  const int32_t s = entry & kRowPositionMask;
  const uint16_t key = PageU16OrDamage(proc, s + kColKey, MDB_HERE);
  if (key < pass->lowKey) pass->lowKey = key;
  if (key > pass->highKey) pass->highKey = key;
  if (key != proc->section.tableId) return;
  // The taken row's fixed part, up to its column number, lies in the page.
  if (!SpanHas(PageSpan(proc), s, kColNumber + 1)) Damage(proc, MDB_HERE);
  if (pass->newer) {
    TakeNewerRow(proc, s, pass);
  } else {
    TakeOlderRow(proc, s, pass);
  }
}

// Reads columnPage straight through the host stream; true when it was read.
bool ReadColumnPage(VwProcData *proc) {
  if (ReadPageDirect(proc->save.columnPage, proc) != 0) return false;
  proc->pageNumber = proc->save.columnPage;
  return true;
}

// The column catalog index (proc->columnIndex): every page that a pass walks
// whole is summarised, in chain order. Walking a page yields nothing for a
// table whose key lies outside its keys, and the page passed its tests when
// it was summarised, so a later pass takes the summary's next page and row
// count in its place and goes on, without reading it. Tables are described
// one after another, so without the index each section would read the whole
// catalog again.
void SummarisePage(VwProcData *proc, const Pass &pass, int32_t place) {
  ColumnCatalogIndex &index = proc->columnIndex;
  if (place != index.pages || place >= kColumnIndexPages) return;
  index.page[place] =
      ColumnPageSummary{proc->save.columnPage, pass.next, pass.rows, pass.lowKey, pass.highKey};
  ++index.pages;
}

// The summary of the chain's page at place when it is page n and holds no
// row of the current table, else null.
const ColumnPageSummary *PageToPassOver(const VwProcData *proc, int32_t place, uint16_t n) {
  const ColumnCatalogIndex &index = proc->columnIndex;
  if (place >= index.pages) return nullptr;
  const ColumnPageSummary &page = index.page[place];
  const uint16_t key = proc->section.tableId;
  if (page.page != n || (key >= page.lowKey && key <= page.highKey)) return nullptr;
  return &page;
}

// The walk from the first page, read already, to the end of the chain. A
// page without rows is passed over. A chain that leads back to a page already
// walked runs in a circle: a damaged catalog.
void WalkColumnCatalog(VwProcData *proc, Pass *pass) {
  VwSaveData &save = proc->save;
  ChainWalk walk{0, save.columnPage};
  bool inBuffer = true;  // the page at columnPage is the one in the buffer
  for (int32_t place = 0;; ++place) {
    if (inBuffer) {
      for (; save.columnRow < pass->rows; ++save.columnRow) VisitEntry(proc, pass);
      SummarisePage(proc, *pass, place);
    }
    if (pass->next == 0) break;
    if (ChainLeadsBack(walk, pass->next, proc)) Damage(proc, MDB_HERE);
    ChainMoved(&walk, pass->next);
    save.columnPage = pass->next;
    save.columnRow = 0;
    if (const ColumnPageSummary *page = PageToPassOver(proc, place + 1, save.columnPage)) {
      // Where walking the page would have left the walk.
      pass->next = page->next;
      pass->rows = page->rows;
      save.columnRow = page->rows;
      inBuffer = false;
      continue;
    }
    inBuffer = true;
    // A page that cannot be read ends the walk with what was gathered.
    if (!ReadColumnPage(proc)) return;
    if (PageU16OrDamage(proc, kPageKindOffset, MDB_HERE) != kColumnPageKind) {
      Damage(proc, MDB_HERE);
    }
    TakeEnvelope(proc, pass);
  }
  // The walk ends holding the chain's last page, as one that read every page
  // would.
  if (!inBuffer) ReadColumnPage(proc);
}

// Newer variant: the gathered entries in entry order, holes passed over.
void DescribeGathered(VwProcData *proc, Pass *pass) {
  const ColumnDesc *columns = proc->section.columns;
  const int32_t count = proc->section.columnCount;
  int32_t c = 0;
  for (int32_t described = 0; described < count; ++described, ++c) {
    c = MdbColumnEntryFrom(columns, c, kDbFormatNewer);
    if (c >= kColumnEntries) return;
    const ColumnDesc &column = columns[c];
    pass->info.width = column.width;
    Describe(&pass->info, column, column, *pass);
    int32_t n = 0;
    for (; n < kColumnNameSize && column.name[n] != '\0'; ++n) pass->info.name[n] = column.name[n];
    if (n < kColumnNameSize) pass->info.name[n] = '\0';
    CallSoFieldInfo(&pass->info, proc);
  }
}

}  // namespace

void DescribeFields(VwProcData *proc) {
  VwSaveData &save = proc->save;
  VwSectionData &section = proc->section;
  const uint16_t pageAtStart = proc->pageNumber;
  save.columnPage = proc->columnCatalogPage;
  save.columnRow = 0;
  // A first page that cannot be read ends the pass before anything is sent.
  if (!ReadColumnPage(proc)) return;
  section.columnCount = 0;
  // All 256 entries, so that no pass describes a stale entry of an earlier
  // table.
  for (ColumnDesc &column : section.columns) {
    column.type = 0;
    std::memset(column.name, 0, sizeof column.name);
  }
  Pass pass{};
  pass.newer = save.dbFormat == kDbFormatNewer;
  pass.wholeValues = (proc->options & kOptionWholeValues) != 0;
  pass.base = 1;
  TakeEnvelope(proc, &pass);
  CallSoFieldInfoBegin(proc);
  pass.info.structSize = MDB_FIELD_INFO_SIZE;
  WalkColumnCatalog(proc, &pass);
  if (pass.newer) {
    ReadNewerDisplayProperties(proc);
    DescribeGathered(proc, &pass);
  }
  CallSoFieldInfoEnd(proc);
  // The buffer holds again the page it held at the start (when that page
  // passes the file-size test).
  ReadPage(pageAtStart, proc);
}

void StartSection(HostStream *stream, VwProcData *proc) {
  proc->stream = stream;
  proc->columnPlanReady = false;  // the column table is made anew
  CallSoSectionType(kSectionKind, 0, 0, proc);
  CallSoCharSet(proc->charSet, proc);
  CallSoSectionName(proc->section.tableName, proc);
  DescribeFields(proc);
  CallSoDateBase(kDateBaseKind, MDB_DATE_BASE_JULIAN, 0, 0, proc);
  proc->save.recordNumber = 0;
  proc->save.dataRow = 0;
  proc->save.dataPage = proc->section.firstDataPage;
  PageSetClear(&proc->dataPagesRead);
  proc->dataPagesKnown = true;
}

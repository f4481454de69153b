// The row reader: each call handles one entry of the current data page's row
// offset table, sends one field per column and a record break when the entry
// holds a row, moves on to the next entry holding a row (and to the next data
// page), and at the end of a table asks the catalog walk for the next one.
//
// The whole position lies in the save block (recordNumber, dataPage,
// dataRowCount, dataRow, endOfTable), with the page-move count below in the
// section block, so a position the host saves after any call and restores
// later resumes at the next entry.
//
// A host may set endOfTable to MDB_END_OF_TABLE_PASS_OVER between calls: the
// next entry handled reads none of the table's rows and goes straight to the
// catalog walk, as the advance past the table's last entry does. That is
// sound at any point because the walk needs nothing of the table's data
// position: the catalog position lies in the save block alone, the walk reads
// its catalog page whatever the page buffer holds, and each read of a data
// row starts afresh (a forwarded row has brought its data page back before
// its call returned; the long-value page buffer is a cache named by its page
// number). What the next table's reading needs is set by the walk (dataPage)
// and by the next section's start (dataRow, recordNumber, column table);
// dataRowCount is taken from the page again, and the page-move bound is
// started afresh with the section break, as after a table read to its end.
#include "records/row_reader.h"

#include <cstring>
#include "base/damage.h"
#include "base/output_calls.h"
#include "catalog/catalog_walk.h"
#include "pages/chain_bound.h"
#include "pages/page_read.h"

#include "records/column_plan.h"
#include "records/field_values.h"
#include "records/text_and_memo.h"

namespace {

// A forwarded row: the entry's position holds where the row really is.
// Offset | Size | Field
//      0 |    1 | entry number of the row on the other page
//      1 |    2 | the other page
constexpr int kForwardRow = 0;
constexpr int kForwardPage = 1;
constexpr int kForwardLast = 2;

// A data row; positions counted from its first byte S, E = S + L its end.
// Offset       | Size | Field
//            0 |    2 | L, the row's length
//            2 |    1 | T, the columns the row was written with
//            3 |    1 | K, the variable-length values the row holds
//     `offset` | size | each fixed-length value
//  after those |      | the variable-length values, one after another
// The trailer, from the row's end downwards (page positions):
//   E - N .. E - 1  the null mask, N = (T - 1) / 8 + 1 bytes (none when T is
//                   0); mask byte k at E - 1 - k holds nullBit 8k .. 8k + 7
//   below the mask  the jump bytes, one per 256-byte boundary the variable
//                   data crosses; the one next to the mask is 0 exactly when
//                   the first variable value begins at 256 or beyond
//   below those     the count byte, equal to K
//   next K bytes    the variable table, entry i at (count byte) - i: the low
//                   8 bits of the row position where variable value i begins
//   below entry K   the end-of-data entry, standing where the data ends
constexpr int kRowLength = 0;
constexpr int kRowColumnCount = 2;
constexpr int kRowVariableCount = 3;
constexpr int kRowHeaderLast = 3;
constexpr int kFixedStart = 4;
constexpr int kMaskBits = 8;
constexpr int kMaskShift = 3;  // n / kMaskBits for n >= 0

// A variable column's `offset` is 256 - I, I its number in the variable table;
// a date column is variable when its offset is 128 or more.
constexpr int kVariableNumberBase = 256;
constexpr uint8_t kVariableDateOffset = 128;
constexpr int32_t kHighByteStep = 256;
constexpr int kMemoFieldHeader = 4;
constexpr int kCurrencyStored = 8;
constexpr int16_t kSingleWidth = 4;
constexpr int16_t kDoubleWidth = 8;

// A position that cannot be a page position at all goes on as this one, which
// every value operation refuses unless it has nothing to read.
constexpr int32_t kFarOutside = INT16_MAX;

// The page-move bound of the data walk lives in the section block's
// dataPageMoves, which travels with the host's copies of the block:
//   bits  0..15  the data-page moves since the walk was last put onto a page
//                by someone else (the section start, the catalog walk, a
//                restore that does not match)
//   bits 16..31  the page the last counted move went to
// and in the save block's dataMarkPage: a page of the walk already visited,
// moved on after the 1st, 2nd, 4th ... move (see pages/chain_bound.h). A move
// back to that page, or one more than the file has pages, is damage. A
// restored position reads on with the count it had; one whose data page is
// not the page last moved to counts afresh. Within one call the count is
// never started again, so every walk ends.
//
// Before that bound, a table's pages are its own and each comes once: a move
// goes on only to a page whose owner (page bytes 4..7) is the table's
// definition page and that is not in dataPagesRead, the pages this table's
// walk has moved from since its section began (emptied by the section start
// and the catalog walk's next table). After the host sets the save block the
// set is marked again from the table's first data page up to the restored
// one before the next move, so a restored position meets damage where the
// first reading from there met it. Any other move, and one beyond the file,
// is damage, reported after the record break of the row just sent: every
// record the host has is whole.
constexpr uint32_t kMoveCountMask = 0xFFFF;
constexpr int kMovedToShift = 16;

uint16_t PageMoves(const VwProcData *proc) {
  return static_cast<uint16_t>(proc->section.dataPageMoves & kMoveCountMask);
}
uint16_t MovedTo(const VwProcData *proc) {
  return static_cast<uint16_t>(proc->section.dataPageMoves >> kMovedToShift);
}
void SetMoves(VwProcData *proc, uint16_t moves, uint16_t page) {
  proc->section.dataPageMoves = moves | (static_cast<uint32_t>(page) << kMovedToShift);
}

void StartMoveCount(VwProcData *proc) {
  SetMoves(proc, 0, proc->save.dataPage);
  proc->save.dataMarkPage = proc->save.dataPage;
}

int16_t AsPosition(int32_t v) {
  return v > kFarOutside ? static_cast<int16_t>(kFarOutside) : static_cast<int16_t>(v);
}

uint8_t Byte(VwProcData *proc, int32_t pos) {
  return PageU8OrDamage(proc, pos, MDB_HERE);
}

// Page 0 is the file's header page, never a data page: a table without one
// has dataPage 0 and no rows.
bool DataPageInHand(VwProcData *proc) {
  return proc->save.dataPage != 0 && EnsurePage(proc->save.dataPage, proc);
}

uint16_t RowCountOfPage(const VwProcData *proc) {
  return PageU16(proc, kRowCountOffset);
}

bool HoldsRow(uint16_t entry) {
  uint16_t flags = entry & kRowFlagsMask;
  return flags == kRowInPlace || flags == kRowForwarded;
}

// Entry i of the data page's offset table, with the damage test of a place
// beyond the page. Only entries 0 .. row count - 1 hold rows; the others are
// answered as empty without being read.
uint16_t DataEntry(VwProcData *proc, int16_t i) {
  if (i < 0 || i >= static_cast<int16_t>(proc->save.dataRowCount)) return 0;
  return PageU16OrDamage(proc, kRowTableOffset + 2 * i, MDB_HERE);
}

// One row's bounds and trailer, as SendRow works them out (page positions).
struct Row {
  int32_t start;          // S, the first byte
  int32_t end;            // E = S + L, one past the last byte
  int32_t maskBytes;      // N, the null mask's bytes
  int32_t tableBase;      // entry i of the variable table stands at E - tableBase - i
  uint8_t columnCount;    // T
  uint8_t variableCount;  // K
};

// The trailer search: finds B, stepping over the jump bytes. Every byte it
// reads is tested against the page, so a row whose trailer is not found ends
// in damage once the search leaves the page.
int32_t FindTrailer(const Row &r, VwProcData *proc) {
  int32_t b = r.maskBytes;
  int32_t j = 0;
  for (;;) {
    while (Byte(proc, r.end - b - 1) != r.variableCount) {
      ++b;
      ++j;
    }
    int32_t candidate = r.end - r.variableCount - b - 2;  // the end-of-data entry, perhaps
    uint8_t x = Byte(proc, candidate);
    uint8_t y = Byte(proc, candidate + 1);
    int32_t p = candidate - r.start;
    if (x < y) {
      if (r.start + kHighByteStep * j + x >= kPageSize) Damage(proc, MDB_HERE);
      if (p != kHighByteStep * j + x) ++j;
    }
    ++b;
    if (p == kHighByteStep * j + x) return b;
    uint8_t z = Byte(proc, r.end - b - 1);
    uint8_t w = Byte(proc, r.end - b - z - 2);
    if (w == x) return b + 1;
  }
}

// Inline: it is asked once per fixed value.
inline bool IsPresent(const Row &r, const ColumnDesc &col, VwProcData *proc) {
  uint8_t mask = 0;
  if (!SpanU8(PageSpan(proc), r.end - 1 - col.nullBit / kMaskBits, &mask)) Damage(proc, MDB_HERE);
  return (mask & (1u << (col.nullBit % kMaskBits))) != 0;
}

void SendEmptyField(VwProcData *proc) {
  CallSoField(nullptr, proc);
}

// The high byte of where variable value i begins, from the row alone: 1 when
// the jump byte next to the mask is 0 (the data begins at 256 or beyond),
// and 1 more for each entry up to i that is lower than the one before it.
inline int32_t HighByteOf(const Row &r, int32_t i, VwProcData *proc) {
  int32_t h = Byte(proc, r.end - r.maskBytes - 1) == 0 ? 1 : 0;
  for (int32_t v = 2; v <= i; ++v) {
    if (Byte(proc, r.end - r.tableBase - v) < Byte(proc, r.end - r.tableBase - v + 1)) ++h;
  }
  return h;
}

// Text, binary, memo, OLE and variable date columns. Variable values have no null
// bit: a value is missing exactly when its length is 0, or when its number
// lies beyond the row's K (the column was added after the row was written,
// and nothing is read for it); a missing value is an empty field.
void SendVariableColumn(const Row &r, int16_t c, int32_t fixedEnd, VwProcData *proc) {
  const ColumnDesc &col = proc->section.columns[c];
  int32_t i = kVariableNumberBase - col.offset;
  if (i > r.variableCount) {
    SendEmptyField(proc);
    return;
  }
  int32_t q = r.end - r.tableBase - i;  // entry i; entry i + 1 stands below it
  if (q >= kPageSize) Damage(proc, MDB_HERE);
  if (col.type == kTypeText && q + i >= kPageSize) Damage(proc, MDB_HERE);
  int32_t lo = Byte(proc, q);
  int32_t next = Byte(proc, q - 1);
  int32_t high = HighByteOf(r, i, proc) * kHighByteStep;

  if (col.type == kTypeText || col.type == kTypeBinary) {
    int32_t length = next - lo;
    if (length < 0) length += kHighByteStep;
    if (length == 0) {
      SendEmptyField(proc);
      return;
    }
    const int16_t at = AsPosition(r.start + lo + high);
    if (col.type == kTypeText) {
      PutTextField(at, static_cast<int16_t>(length), proc);
    } else {
      PutBinaryField(at, static_cast<int16_t>(length), proc);
    }
  } else if (col.type == kTypeMemo || col.type == kTypeOle) {
    int32_t length = next == lo ? 0 : next - (lo + kMemoFieldHeader);
    if (length < 0) length += kHighByteStep;
    if (length == 0) {
      SendEmptyField(proc);
      return;
    }
    PutMemoField(AsPosition(r.start + lo + kMemoFieldHeader + high), static_cast<int16_t>(length),
                 c, proc);
  } else {
    int32_t length = next - lo;
    if (length < 0) length += kHighByteStep;
    if (q <= r.start + fixedEnd || length == 0) {
      SendEmptyField(proc);
    } else {
      PutDateField(AsPosition(r.start + lo + high), col.size, proc);
    }
  }
}

// A number column that the field pass found among the variable values,
// which it does only for the system tables a host asked for: its offset and
// null bit both hold its slot byte, 256 - its number in the variable table.
inline bool IsVariableNumber(const ColumnDesc &col, const VwProcData *proc) {
  return col.type >= kTypeByte && col.type <= kTypeDouble && col.offset >= kVariableDateOffset &&
         col.offset == col.nullBit && (proc->options & kOptionSystemTables) != 0;
}

int16_t StoredNumberWidth(uint8_t type) {
  switch (type) {
    case kTypeByte:
      return 1;
    case kTypeInteger:
      return 2;
    case kTypeLong:
    case kTypeSingle:
      return kSingleWidth;
    default:  // Currency, Double
      return kDoubleWidth;
  }
}

// Such a value is sent as its fixed form would be; one that is missing, or
// shorter than its type's stored width, is an empty field.
void SendVariableNumber(const Row &r, const ColumnDesc &col, VwProcData *proc) {
  const int32_t i = kVariableNumberBase - col.offset;
  const int16_t width = StoredNumberWidth(col.type);
  if (i > r.variableCount) {
    SendEmptyField(proc);
    return;
  }
  const int32_t q = r.end - r.tableBase - i;  // entry i; entry i + 1 stands below it
  if (q >= kPageSize) Damage(proc, MDB_HERE);
  const int32_t lo = Byte(proc, q);
  int32_t length = Byte(proc, q - 1) - lo;
  if (length < 0) length += kHighByteStep;
  if (length < width) {
    SendEmptyField(proc);
    return;
  }
  const int16_t at = AsPosition(r.start + lo + HighByteOf(r, i, proc) * kHighByteStep);
  if (col.type == kTypeCurrency) {
    PutCurrencyField(at, proc);
  } else if (col.type == kTypeSingle || col.type == kTypeDouble) {
    PutBytesField(at, width, proc);
  } else {
    PutIntegerField(at, width, proc);
  }
}

// A Yes/No value is the bit's own value (0 or 1, 2, 4 ... 128), with no
// null test.
inline void SendYesNo(const Row &r, const ColumnDesc &col, VwProcData *proc) {
  uint32_t value = 0;
  if (r.columnCount != 0) {
    value = Byte(proc, r.end - 1 - col.nullBit / kMaskBits) & (1u << (col.nullBit % kMaskBits));
  }
  CallSoField(&value, proc);
}

// Sends column c's field; fixedEnd follows the fixed values sent.
void SendColumn(const Row &r, const ColumnDesc &col, int16_t c, int32_t *fixedEnd,
                VwProcData *proc) {
  if (IsVariableNumber(col, proc)) {
    SendVariableNumber(r, col, proc);
    return;
  }
  int16_t at = static_cast<int16_t>(r.start + col.offset);
  switch (col.type) {
    case kTypeYesNo:
      SendYesNo(r, col, proc);
      return;
    case kTypeByte:
    case kTypeInteger:
    case kTypeLong:
      if (!IsPresent(r, col, proc)) break;
      PutIntegerField(at, col.size, proc);
      *fixedEnd = col.offset + col.size;
      return;
    case kTypeCurrency:
      if (!IsPresent(r, col, proc)) break;
      PutCurrencyField(at, proc);
      *fixedEnd = col.offset + kCurrencyStored;
      return;
    case kTypeSingle:
    case kTypeDouble: {
      if (!IsPresent(r, col, proc)) break;
      *fixedEnd = col.offset;
      if (r.columnCount == 0) break;
      int16_t width = col.type == kTypeSingle ? kSingleWidth : kDoubleWidth;
      PutBytesField(at, width, proc);
      *fixedEnd = col.offset + width;
      return;
    }
    case kTypeDateTime:
      if (col.offset >= kVariableDateOffset) {
        SendVariableColumn(r, c, *fixedEnd, proc);
        return;
      }
      if (!IsPresent(r, col, proc)) break;
      PutDateField(at, col.size, proc);
      *fixedEnd = col.offset + col.size;
      return;
    case kTypeText:
    case kTypeMemo:
      SendVariableColumn(r, c, *fixedEnd, proc);
      return;
    case kTypeBinary:  // a text's layout
    case kTypeOle:     // a memo's layout; without binary values, empty fields
      if ((proc->options & kOptionBinaryValues) == 0) break;
      SendVariableColumn(r, c, *fixedEnd, proc);
      return;
    default:  // unknown types
      break;
  }
  SendEmptyField(proc);
}

// A planned fixed value as it would go out if present, read from the page
// (fixed: its first byte) into word or bytes; answers what it sends, and
// sets *reach to where fixedEnd goes when it is present, as SendColumn's
// does (anyColumns: the row's T is not 0).
inline const void *PlannedValue(const PlannedColumn &p, const uint8_t *fixed, bool anyColumns,
                                bool wholeValues, int32_t *word, uint8_t *bytes, int32_t *reach) {
  switch (p.step) {
    case kStepInteger1:
      *word = fixed[0];
      *reach = p.offset + 1;
      return word;
    case kStepInteger2:
      *word = static_cast<int16_t>(LoadU16(fixed));
      *reach = p.offset + 2;
      return word;
    case kStepInteger4:
      *word = static_cast<int32_t>(LoadU32(fixed));
      *reach = p.offset + kSingleWidth;
      return word;
    case kStepCurrency:
      *word = static_cast<int32_t>(LoadU32(fixed));
      *reach = p.offset + kCurrencyStored;
      return word;
    case kStepCurrencyWhole:
      std::memcpy(bytes, fixed, kCurrencyStored);
      *reach = p.offset + kCurrencyStored;
      return bytes;
    case kStepSingle:
      // Each width as a copy of its own size, a move or two.
      std::memcpy(bytes, fixed, kSingleWidth);
      *reach = anyColumns ? p.offset + kSingleWidth : p.offset;
      return anyColumns ? bytes : nullptr;
    case kStepDouble:
      std::memcpy(bytes, fixed, kDoubleWidth);
      *reach = anyColumns ? p.offset + kDoubleWidth : p.offset;
      return anyColumns ? bytes : nullptr;
    default:  // kStepDate
      std::memcpy(bytes, fixed, kDoubleWidth);
      if (!wholeValues && BelowSmallestDate(bytes)) {
        std::memset(bytes, 0, kDoubleWidth);
      }
      *reach = p.offset + kDoubleWidth;
      return bytes;
  }
}

// The row's fields by the table's column plan. The fixed values and mask
// bytes the plan reads were tested against the page for the whole row, so
// each is read straight from it, whether or not its null bit says it is
// present (which then only picks what goes out, without a branch on it); a
// checked step sends its column as SendColumn does, with its own tests.
void SendPlannedRow(const Row &r, VwProcData *proc) {
  const ColumnPlan &plan = proc->columnPlan;
  const uint8_t *fixed = proc->page + r.start;
  const uint8_t *end = proc->page + r.end;
  // The routine and the user words stay as the host set them while a row
  // is read (as a text's characters take them): looked up once a row.
  const SoFieldFn field = OutputRoutine<SoFieldFn, SO_FIELD>(proc);
  const uint64_t user1 = proc->user1, user2 = proc->user2;
  // Locals, which the host's calls cannot change: the record's memory they
  // may (as far as the compiler knows).
  const int16_t count = plan.count;
  const bool anyColumns = r.columnCount != 0;
  const bool wholeValues = (proc->options & kOptionWholeValues) != 0;
  int32_t fixedEnd = kFixedStart;
  for (int16_t i = 0; i < count; ++i) {
    const PlannedColumn &p = plan.columns[i];
    if (p.step == kStepChecked) {
      SendColumn(r, proc->section.columns[p.column], p.column, &fixedEnd, proc);
      continue;
    }
    const bool set = (end[-p.maskFromEnd] & p.maskBit) != 0;
    int32_t word = 0;
    uint8_t bytes[kDoubleWidth] = {};
    const void *value = &word;
    if (p.step == kStepYesNo) {
      word = anyColumns && set ? p.maskBit : 0;
    } else {
      int32_t reach = fixedEnd;
      value = PlannedValue(p, fixed + p.offset, anyColumns, wholeValues, &word, bytes, &reach);
      value = set ? value : nullptr;
      fixedEnd = set ? reach : fixedEnd;
    }
    if (field != nullptr) field(value, user1, user2);
  }
}

// Sends the fields of the row at s, one per column in column order; in the
// newer variant entries without a name are holes and get no call.
void SendRow(int32_t s, VwProcData *proc) {
  if (s + kRowHeaderLast >= kPageSize) Damage(proc, MDB_HERE);
  Row r{};
  r.start = s;
  r.end = s + PageU16OrDamage(proc, s + kRowLength, MDB_HERE);
  r.columnCount = Byte(proc, s + kRowColumnCount);
  r.variableCount = Byte(proc, s + kRowVariableCount);
  r.maskBytes = r.columnCount == 0 ? 0 : ((r.columnCount - 1) >> kMaskShift) + 1;
  r.tableBase = FindTrailer(r, proc);

  const ColumnPlan &plan = proc->columnPlan;
  if (proc->columnPlanReady && r.start + plan.fixedReach <= kPageSize && r.end <= kPageSize &&
      r.end - plan.maskReach >= 0) {
    SendPlannedRow(r, proc);
    return;
  }
  int32_t fixedEnd = kFixedStart;
  const int32_t count = proc->section.columnCount;
  const ColumnDesc *columns = proc->section.columns;
  const uint16_t dbFormat = proc->save.dbFormat;
  int32_t c = 0;
  for (int32_t sent = 0; sent < count; ++sent, ++c) {
    c = MdbColumnEntryFrom(columns, c, dbFormat);
    if (c >= kColumnEntries) break;
    SendColumn(r, columns[c], static_cast<int16_t>(c), &fixedEnd, proc);
  }
}

// The next data page, in the buffer, is the table's: its owner is the
// table's definition page.
bool OwnedByTable(const VwProcData *proc) {
  uint32_t owner = 0;
  SpanU32(PageSpan(proc), kOwnerOffset, &owner);  // within every page
  return owner == proc->section.tableId;
}

// What a move along the data pages found.
enum class Move : uint8_t {
  kOnPage,     // dataRow stands on an entry that holds a row
  kNextPage,   // on the next data page
  kTableEnds,  // no next page (0, or one the host could not read)
  kDamaged     // a next page that leads back, lies beyond the file or is
               // another's: the table's chain is damaged
};

// Moves dataRow on to the next entry that holds a row, and to the next data
// page when this one is used up. A next page of 0, or one whose read fails,
// ends the table; a next page already read for this table, one beyond the
// walk's bound or beyond the file, and one whose owner is not the table
// are damage, reported by the caller once the record's break is sent.
Move Advance(VwProcData *proc) {
  VwSaveData &save = proc->save;
  ++save.dataRow;
  while (static_cast<int16_t>(save.dataRow) < static_cast<int16_t>(save.dataRowCount) &&
         !HoldsRow(DataEntry(proc, static_cast<int16_t>(save.dataRow)))) {
    ++save.dataRow;
  }
  if (static_cast<int16_t>(save.dataRow) < static_cast<int16_t>(save.dataRowCount)) {
    return Move::kOnPage;
  }
  save.endOfTable = MDB_END_OF_TABLE_DONE;
  const uint16_t next = PageU16(proc, kNextPageOffset);
  if (next == 0) return Move::kTableEnds;
  if (!proc->dataPagesKnown) {
    RecallPagesBefore(&proc->dataPagesRead, proc->section.firstDataPage, save.dataPage, proc);
    proc->dataPagesKnown = true;
  }
  PageSetAdd(&proc->dataPagesRead, save.dataPage);
  ChainWalk walk{PageMoves(proc), proc->save.dataMarkPage};
  if (ChainLeadsBack(walk, next, proc) || PageSetHas(proc->dataPagesRead, next) ||
      !PageWithinFile(next, proc)) {
    return Move::kDamaged;
  }
  if (!EnsurePage(next, proc)) return Move::kTableEnds;
  if (!OwnedByTable(proc)) return Move::kDamaged;
  save.endOfTable = MDB_END_OF_TABLE_NO;
  ChainMoved(&walk, next);
  SetMoves(proc, walk.moves, next);
  proc->save.dataMarkPage = walk.mark;
  save.dataPage = next;
  save.dataRow = 0;
  save.dataRowCount = RowCountOfPage(proc);
  return Move::kNextPage;
}

int32_t SendBreak(int32_t kind, uint32_t breakWord, VwProcData *proc) {
  int32_t answer = CallSoBreak(kind, breakWord, proc);
  proc->stopWord = static_cast<uint16_t>(answer);
  return answer;
}

// What one entry's handling did, for VwStreamRead.
struct EntryOutcome {
  int32_t lastBreak = 0;
  bool sectionBreak = false;
};

// The table has ended (endOfTable is DONE): the record break of the row just
// delivered, if any, then the next table and its section break; with no table
// left endOfTable stays DONE.
EntryOutcome NextTable(bool delivered, uint32_t breakWord, VwProcData *proc) {
  EntryOutcome out;
  const NextTableAnswer found = FindNextTable(proc);
  if (delivered) out.lastBreak = SendBreak(MDB_BREAK_RECORD, breakWord, proc);
  switch (found) {
    case kTableFound:
      proc->save.endOfTable = MDB_END_OF_TABLE_NO;
      proc->columnPlanReady = false;
      StartMoveCount(proc);
      PageSetClear(&proc->dataPagesRead);
      proc->dataPagesKnown = true;
      out.lastBreak = SendBreak(MDB_BREAK_SECTION, breakWord, proc);
      out.sectionBreak = true;
      break;
    case kCatalogDamaged:
      // The record still stands on the table just finished; reading on would
      // deliver it again. The file is reported, after the record's break.
      Damage(proc, MDB_HERE);
      break;
    case kNoMoreTables:
      break;
  }
  return out;
}

EntryOutcome ReadEntry(HostStream *stream, uint32_t breakWord, VwProcData *proc) {
  EntryOutcome out;
  proc->stream = stream;
  VwSaveData &save = proc->save;
  if (save.endOfTable == MDB_END_OF_TABLE_PASS_OVER) {
    save.endOfTable = MDB_END_OF_TABLE_DONE;
    return NextTable(false, breakWord, proc);
  }
  // Once the last table has ended only the end-of-file break is left, which
  // VwStreamRead sends.
  if (save.endOfTable != MDB_END_OF_TABLE_NO) return out;
  // Someone else put the walk onto this page: count the moves from here.
  if (MovedTo(proc) != save.dataPage) StartMoveCount(proc);

  bool delivered = false;
  Move move = Move::kTableEnds;
  if (!DataPageInHand(proc)) {
    // No records from whatever the buffer holds: the table ends here.
    save.endOfTable = MDB_END_OF_TABLE_DONE;
  } else {
    // The page's own count, also when the host calls this entry point without
    // VwStreamRead having taken it.
    save.dataRowCount = RowCountOfPage(proc);
    uint16_t entry = DataEntry(proc, static_cast<int16_t>(save.dataRow));
    uint16_t flags = entry & kRowFlagsMask;
    int32_t s = entry & kRowPositionMask;
    if (flags == kRowForwarded) {
      if (s + kForwardLast >= kPageSize) Damage(proc, MDB_HERE);
      uint8_t row = Byte(proc, s + kForwardRow);
      uint16_t page = PageU16OrDamage(proc, s + kForwardPage, MDB_HERE);
      if (!EnsurePage(page, proc)) Damage(proc, MDB_HERE);
      s = PageU16OrDamage(proc, kRowTableOffset + 2 * row, MDB_HERE) & kRowPositionMask;
    }
    if (HoldsRow(entry)) {
      SendRow(s, proc);
      delivered = true;
    }
    // Back to the data page; without it the walk cannot go on.
    if (flags == kRowForwarded && !EnsurePage(save.dataPage, proc)) Damage(proc, MDB_HERE);
    move = Advance(proc);
  }
  if (delivered) ++save.recordNumber;
  if (move == Move::kDamaged) {
    // Every record sent is whole: the last one gets its break first.
    if (delivered) SendBreak(MDB_BREAK_RECORD, breakWord, proc);
    Damage(proc, MDB_HERE);
  }

  if (save.endOfTable != MDB_END_OF_TABLE_NO) return NextTable(delivered, breakWord, proc);
  if (delivered) out.lastBreak = SendBreak(MDB_BREAK_RECORD, breakWord, proc);
  return out;
}

}  // namespace

int32_t EndAfterDamage(VwProcData *proc) {
  proc->save.endOfTable = MDB_END_OF_TABLE_DONE;
  return 0;
}

int32_t ReadOneRecord(HostStream *stream, uint32_t breakWord, VwProcData *proc) {
  EnsureColumnPlan(proc);
  return ReadEntry(stream, breakWord, proc).lastBreak;
}

int32_t ReadRecords(HostStream *stream, VwProcData *proc) {
  proc->stream = stream;
  proc->stopWord = 0;
  EnsureColumnPlan(proc);
  // A table passed over needs none of its pages.
  const bool passOver = proc->save.endOfTable == MDB_END_OF_TABLE_PASS_OVER;
  if (!passOver && DataPageInHand(proc)) proc->save.dataRowCount = RowCountOfPage(proc);
  for (;;) {
    if (proc->save.endOfTable != MDB_END_OF_TABLE_NO &&
        proc->save.endOfTable != MDB_END_OF_TABLE_PASS_OVER) {
      SendBreak(MDB_BREAK_EOF, 0, proc);
      break;
    }
    // After a section break the host starts the next section before any of
    // its records are read, whatever it answered.
    if (ReadEntry(stream, 0, proc).sectionBreak || proc->stopWord != 0) break;
  }
  return 0;
}

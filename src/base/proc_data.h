// The instance record: all state of the filter for one open file.
//
// Three regions, in this order:
//   VwSaveData     (40 bytes)    the reading position; the host copies it out
//                                with VwGetData and back with VwSetData.
//   VwSectionData  (14384 bytes) the current table: catalog facts, name and
//                                the column table; VwGetSectionData/VwSet...
//   working part                 stream, page buffer, output routines, user
//                                words; never copied by the host.
//
// The two blocks are copied byte for byte, so their layouts are part of the
// host interface: they are declared and pinned in mdbfilter/mdbfilter.h. Every
// 16-bit field lies on a 2-byte boundary and every 32-bit field on a 4-byte
// boundary counted from the start of the record.
#ifndef MDBFILTER_BASE_PROC_DATA_H
#define MDBFILTER_BASE_PROC_DATA_H

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "mdbfilter/mdbfilter.h"

constexpr int kPageSize = MDB_PAGE_SIZE;
// The filter's type number: VwGetInfo code 7 and the one VwStreamOpen accepts.
constexpr uint16_t kFilterType = MDB_FILTER_TYPE;
constexpr int kColumnEntries = MDB_COLUMN_ENTRIES;
// The steps that clear or default the column table cover entries 0..254.
constexpr int kDefaultedColumnEntries = 255;
constexpr int kColumnNameSize = MDB_COLUMN_NAME_SIZE;
constexpr int kTableNameSize = MDB_TABLE_NAME_SIZE;
constexpr int kTableNameMax = 16;

// Column defaults for a column without display properties.
constexpr uint16_t kNoFormat = 0xFFFF;
constexpr uint16_t kDefaultDecimals = 2;
constexpr uint16_t kDefaultWidth = 12;

// The host's options as bits of VwProcData::options (pages/open.cpp).
constexpr uint32_t kOptionKeepControls = 1;
constexpr uint32_t kOptionBinaryValues = 2;
constexpr uint32_t kOptionWholeValues = 4;
constexpr uint32_t kOptionSystemTables = 8;
// File variants (dbFormat).
constexpr uint16_t kDbFormatOlder = MDB_VARIANT_OLDER;
constexpr uint16_t kDbFormatNewer = MDB_VARIANT_NEWER;

// Access column types as the column catalog stores them.
enum AccessType : uint8_t {
  kTypeYesNo = MDB_ACCESS_YES_NO,
  kTypeByte = MDB_ACCESS_BYTE,
  kTypeInteger = MDB_ACCESS_INTEGER,
  kTypeLong = MDB_ACCESS_LONG,
  kTypeCurrency = MDB_ACCESS_CURRENCY,
  kTypeSingle = MDB_ACCESS_SINGLE,
  kTypeDouble = MDB_ACCESS_DOUBLE,
  kTypeDateTime = MDB_ACCESS_DATE_TIME,
  kTypeBinary = MDB_ACCESS_BINARY,
  kTypeText = MDB_ACCESS_TEXT,
  kTypeOle = MDB_ACCESS_OLE,
  kTypeMemo = MDB_ACCESS_MEMO,
};

// The host's output routines: a main run of 126 slots and a second run of 17.
constexpr int kMainSlots = 126;
constexpr int kSecondSlots = 17;
struct SoRoutineTable {
  SoRoutine main[kMainSlots];
  SoRoutine second[kSecondSlots];
};

// Where the damage path was last taken (recorded in test builds only).
struct DamageSite {
  const char *file;
  int line;
};

// Fuzz builds (MDBFILTER_GUARD_ZONES) put unusable bytes after the section
// block and around the page buffer and poison them for AddressSanitizer, so
// that a read just outside the column table or the page shows at once
// instead of landing in the record's next field.
#ifdef MDBFILTER_GUARD_ZONES
constexpr int kGuardZoneSize = 64;
#define MDB_GUARD_ZONE(name) alignas(8) uint8_t name[kGuardZoneSize];
#else
#define MDB_GUARD_ZONE(name)
#endif

// What the field passes have seen of the column catalog's chain: its pages in
// chain order from the first, each with the row keys it holds, so that a later
// pass moves over the pages that hold no row of its table without reading
// them (catalog/field_pass.cpp). Emptied by every open.
constexpr int kColumnIndexPages = 512;
struct ColumnPageSummary {
  uint16_t page;
  uint16_t next;     // its next-page field
  uint16_t rows;     // its row count
  uint16_t lowKey;   // the lowest and the highest key of its flagged rows;
  uint16_t highKey;  // lowKey > highKey when it has none
};
struct ColumnCatalogIndex {
  uint16_t pages;  // summaries held, of the chain's first pages
  ColumnPageSummary page[kColumnIndexPages];
};

// The object catalog pages that the older variant's property-row search has
// walked whole without meeting a row of a property row's shape, with their
// next pages, so that later searches move over them without reading them
// (catalog/older_properties.cpp). By page number, one slot per number modulo
// the size; page 0 marks an empty slot. Emptied by every open.
constexpr int kCatalogIndexSlots = 1024;
struct CatalogPageSummary {
  uint16_t page;
  uint16_t next;
};

// A set of page numbers, one bit each: the pages a walk has met (pages/
// chain_bound.h). Only pages 0..32767 can be read (a page number is taken
// as signed), so those are all it holds.
constexpr int kReadablePages = 32768;
struct PageSet {
  uint8_t bits[kReadablePages / 8];
};

// The column plan of the current table (records/column_plan.cpp): what the
// row reader does with each column, in column order with the newer
// variant's holes left out, worked out once before the table's rows are read
// from the column table, the variant and the options. A fixed value's step
// names its width and reading; kChecked sends the column as the column
// table says, testing each byte it reads. Made again after anything that
// may change its sources (an open, a section start, the host setting a
// block, the next table).
enum PlanStep : uint8_t {
  kStepInteger1,
  kStepInteger2,
  kStepInteger4,
  kStepCurrency,       // the four bytes read of the eight
  kStepCurrencyWhole,  // all eight (MDB_OPTION_WHOLE_VALUES)
  kStepSingle,
  kStepDouble,
  kStepDate,  // eight bytes
  kStepYesNo,
  kStepChecked,
};
struct PlannedColumn {
  PlanStep step;
  uint8_t maskBit;      // 1 << (nullBit % 8)
  uint8_t maskFromEnd;  // 1 + nullBit / 8: its mask byte is E - maskFromEnd
  uint8_t offset;       // a fixed value's position in the row
  uint8_t column;       // its entry in the column table
};
struct ColumnPlan {
  int16_t count;
  // Every fixed value the steps read lies in the page when S + fixedReach
  // <= 2048, and every mask byte they test when E <= 2048 and E - maskReach
  // >= 0 (S, E the row's first byte and its end).
  int16_t fixedReach;
  int16_t maskReach;
  PlannedColumn columns[kColumnEntries];
};

struct VwProcData {
  VwSaveData save;
  VwSectionData section;
  MDB_GUARD_ZONE(guardAfterSection)
  // Working part.
  HostStream *stream;
  uint16_t columnCatalogPage;  // first page of the column catalog
  uint16_t objectCatalogPage;  // first page of the object catalog
  uint16_t stopWord;           // low 16 bits of the last SoBreak answer
  uint32_t charSet;            // character-set word given at open
  uint32_t options;            // kOption... bits, asked of the host at open
  MDB_GUARD_ZONE(guardBeforePage)
  uint8_t page[kPageSize];  // the single page buffer
  MDB_GUARD_ZONE(guardAfterPage)
  uint16_t pageNumber;  // page held in `page`; 0 until one is read
  // The page buffer of long values (pages/page_read.h): the last page of a
  // long-value part read, kept beside `page` so that a memo leaves the data
  // page in hand and the next memo on the same page reads nothing.
  uint8_t longValuePage[kPageSize];
  uint16_t longValuePageNumber;
  bool longValuePageHeld;  // false after each open and after a failed read
  // The pages of the current table's data chain read since its section
  // began, and the object catalog pages walked since the open
  // (records/row_reader.cpp, catalog/catalog_walk.cpp). When the host sets
  // the save block they are no longer known, and are marked again from the
  // chain's first page up to the position given before the next move.
  PageSet dataPagesRead;
  PageSet catalogPagesMet;
  ColumnPlan columnPlan;
  bool columnPlanReady;
  bool dataPagesKnown;
  bool catalogPagesKnown;
  ColumnCatalogIndex columnIndex;
  CatalogPageSummary catalogIndex[kCatalogIndexSlots];
  SoRoutineTable routines;
  uint64_t user1;
  uint64_t user2;
  void *self;  // the record's own memory, released by VwFreeProc
  // Where an entry point resumes when SoBail returns after all.
  std::jmp_buf bailJump;
  DamageSite lastDamage;  // test builds only
};

static_assert(offsetof(VwProcData, save) == 0, "save block first");
static_assert(offsetof(VwProcData, section) == MDB_SAVE_BLOCK_SIZE, "section block second");

#endif  // MDBFILTER_BASE_PROC_DATA_H

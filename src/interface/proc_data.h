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
// host interface and are pinned below. Every 16-bit field lies on a 2-byte
// boundary and every 32-bit field on a 4-byte boundary counted from the start
// of the record.
#ifndef MDBFILTER_INTERFACE_PROC_DATA_H
#define MDBFILTER_INTERFACE_PROC_DATA_H

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "mdbfilter/mdbfilter.h"

constexpr int kPageSize = MDB_PAGE_SIZE;
// The filter's type number: VwGetInfo code 7 and the one VwStreamOpen accepts.
constexpr uint16_t kFilterType = MDB_FILTER_TYPE;
constexpr int kColumnEntries = 256;
// The steps that clear or default the column table cover entries 0..254.
constexpr int kDefaultedColumnEntries = 255;
constexpr int kColumnNameSize = 40;
constexpr int kTableNameSize = 32;
constexpr int kTableNameMax = 16;

// Column defaults for a column without display properties.
constexpr uint16_t kNoFormat = 0xFFFF;
constexpr uint16_t kDefaultDecimals = 2;
constexpr uint16_t kDefaultWidth = 12;

// The host's options as bits of VwProcData::options (pages/open.cpp).
constexpr uint32_t kOptionKeepControls = 1;
constexpr uint32_t kOptionBinaryValues = 2;
// File variants (dbFormat).
constexpr uint16_t kDbFormatOlder = 1;
constexpr uint16_t kDbFormatNewer = 2;

// Access column types as the column catalog stores them.
enum AccessType : uint8_t {
  kTypeYesNo = 1,
  kTypeByte = 2,
  kTypeInteger = 3,
  kTypeLong = 4,
  kTypeCurrency = 5,
  kTypeSingle = 6,
  kTypeDouble = 7,
  kTypeDateTime = 8,
  kTypeBinary = 9,
  kTypeText = 10,
  kTypeOle = 11,
  kTypeMemo = 12,
};

// Offset | Size | Field       (56 bytes)
//      0 |    1 | type        Access column type; 0 for an entry not in use
//      1 |    1 | size        declared size in bytes
//      2 |    1 | offset      fixed value: position in the row; variable
//                             value: 256 minus its number in the var table
//      3 |    1 | nullBit     bit number in the row's null mask
//      4 |    2 | format      host display-format code; 0xFFFF none
//      8 |    4 | formatFlags
//     12 |    2 | decimals
//     14 |    2 | width       display width in characters
//     16 |   40 | name        NUL-terminated when shorter than 40
struct ColumnDesc {
  uint8_t type;
  uint8_t size;
  uint8_t offset;
  uint8_t nullBit;
  uint16_t format;
  uint32_t formatFlags;
  uint16_t decimals;
  uint16_t width;
  char name[kColumnNameSize];
};

// Offset | Size | Field
//      0 |    2 | recordNumber     records delivered since the section began
//      2 |    2 | reserved         (the row reader keeps a page of its data
//                                 walk here, for its page-move bound)
//      4 |    2 | catalogPage      object catalog page being scanned
//      6 |    2 | catalogRowCount  its row count
//      8 |    2 | catalogRow       next offset-table entry to look at
//     10 |    2 | columnPage       column catalog page of the field pass
//     12 |    2 | columnRow        entry index on columnPage
//     14 |    2 | dataPage         current data page
//     16 |    2 | dataRowCount     its row count
//     18 |    2 | dataRow          entry index on dataPage
//     20 |    2 | dbFormat         1 older variant, 2 newer
//     22 |    2 | propertyRow      newer variant: the table's property row
//     24 |    2 | propertyPage     ... and its page
//     28 |    4 | endOfTable       1 once the table's last data page is done
//     32 |    4 | fileSize         measured at open
//     36 |    2 | catalogPagesWalked  moves to a next object catalog page
//                                     since open
//     38 |    2 | catalogMarkPage     a catalog page already walked; with the
//                                     count, ends a chain that leads back
struct VwSaveData {
  uint16_t recordNumber;
  uint16_t reserved2;
  uint16_t catalogPage;
  uint16_t catalogRowCount;
  uint16_t catalogRow;
  uint16_t columnPage;
  uint16_t columnRow;
  uint16_t dataPage;
  uint16_t dataRowCount;
  uint16_t dataRow;
  uint16_t dbFormat;
  uint16_t propertyRow;
  uint16_t propertyPage;
  uint32_t endOfTable;
  uint32_t fileSize;
  uint16_t catalogPagesWalked;
  uint16_t catalogMarkPage;
};

// Offset | Size  | Field
//      0 |     2 | firstDataPage  0xFFFF after open until a table is found
//      2 |     2 | tableId        definition page; key of the column rows
//      4 |     2 | columnCount    (signed)
//      8 |     4 | catalogRowPos  catalog page * 2048 + row start
//     12 |     4 | reserved       (the row reader keeps its page-move bound here)
//     16 |    32 | tableName      NUL-terminated, at most 16 characters
//     48 | 14336 | columns        256 ColumnDesc
struct VwSectionData {
  uint16_t firstDataPage;
  uint16_t tableId;
  int16_t columnCount;
  uint32_t catalogRowPos;
  uint32_t reserved12;
  char tableName[kTableNameSize];
  ColumnDesc columns[kColumnEntries];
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

struct VwProcData {
  VwSaveData save;
  VwSectionData section;
  MDB_GUARD_ZONE(guardAfterSection)
  // Working part.
  HostStream *stream;
  uint16_t columnCatalogPage;  // first page of the column catalog
  uint16_t stopWord;           // low 16 bits of the last SoBreak answer
  uint32_t charSet;            // character-set word given at open
  uint32_t options;            // kOption... bits, asked of the host at open
  MDB_GUARD_ZONE(guardBeforePage)
  uint8_t page[kPageSize];  // the single page buffer
  MDB_GUARD_ZONE(guardAfterPage)
  uint16_t pageNumber;  // page held in `page`; 0 until one is read
  ColumnCatalogIndex columnIndex;
  CatalogPageSummary catalogIndex[kCatalogIndexSlots];
  SoRoutineTable routines;
  uint64_t user1;
  uint64_t user2;
  void *self;  // the record's own memory, released by VwFreeProc
  // Where an entry point resumes when SoBail returns after all.
  std::jmp_buf bailJump;
  DamageSite lastDamage;
  uint32_t damageCount;
};

static_assert(sizeof(ColumnDesc) == 56, "ColumnDesc");
static_assert(offsetof(ColumnDesc, format) == 4, "ColumnDesc.format");
static_assert(offsetof(ColumnDesc, formatFlags) == 8, "ColumnDesc.formatFlags");
static_assert(offsetof(ColumnDesc, decimals) == 12, "ColumnDesc.decimals");
static_assert(offsetof(ColumnDesc, width) == 14, "ColumnDesc.width");
static_assert(offsetof(ColumnDesc, name) == 16, "ColumnDesc.name");

static_assert(sizeof(VwSaveData) == MDB_SAVE_BLOCK_SIZE, "VwSaveData");
static_assert(offsetof(VwSaveData, catalogPage) == 4, "catalogPage");
static_assert(offsetof(VwSaveData, catalogRowCount) == 6, "catalogRowCount");
static_assert(offsetof(VwSaveData, catalogRow) == 8, "catalogRow");
static_assert(offsetof(VwSaveData, columnPage) == 10, "columnPage");
static_assert(offsetof(VwSaveData, columnRow) == 12, "columnRow");
static_assert(offsetof(VwSaveData, dataPage) == 14, "dataPage");
static_assert(offsetof(VwSaveData, dataRowCount) == 16, "dataRowCount");
static_assert(offsetof(VwSaveData, dataRow) == 18, "dataRow");
static_assert(offsetof(VwSaveData, dbFormat) == 20, "dbFormat");
static_assert(offsetof(VwSaveData, propertyRow) == 22, "propertyRow");
static_assert(offsetof(VwSaveData, propertyPage) == 24, "propertyPage");
static_assert(offsetof(VwSaveData, endOfTable) == 28, "endOfTable");
static_assert(offsetof(VwSaveData, fileSize) == 32, "fileSize");
static_assert(offsetof(VwSaveData, catalogMarkPage) == 38, "catalogMarkPage");

static_assert(sizeof(VwSectionData) == MDB_SECTION_BLOCK_SIZE, "VwSectionData");
static_assert(offsetof(VwSectionData, tableId) == 2, "tableId");
static_assert(offsetof(VwSectionData, columnCount) == 4, "columnCount");
static_assert(offsetof(VwSectionData, catalogRowPos) == 8, "catalogRowPos");
static_assert(offsetof(VwSectionData, tableName) == 16, "tableName");
static_assert(offsetof(VwSectionData, columns) == 48, "columns");

static_assert(offsetof(VwProcData, save) == 0, "save block first");
static_assert(offsetof(VwProcData, section) == MDB_SAVE_BLOCK_SIZE, "section block second");

#endif  // MDBFILTER_INTERFACE_PROC_DATA_H

// The section start and the field pass over the column catalog, through the
// test host, on a record set up as the open and the catalog walk leave it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalog/field_pass.h"
#include "fixture/column_pages.h"
#include "fixture/page_builder.h"
#include "rig/damage_site.h"
#include "rig/routine_adapter.h"
#include "rig/test_host.h"

namespace {

using fixture::ColumnRow;
using testhost::Lines;
using testhost::TestHost;

constexpr uint16_t kTable = 40;  // the definition page of the table described
constexpr uint16_t kOtherTable = 41;
constexpr int kCatalog = 2;  // the column catalog's first page
constexpr int kCatalog2 = 3;
constexpr int kCatalog3 = 4;
constexpr uint16_t kFirstData = 9;
constexpr int kLastPage = 12;  // the files reach this page

// Builds the trace line expected for one described column. The arguments follow the order of the
// line's fields, so a test shows the whole description, fields the pass left alone included. The
// name goes in unescaped, so it suits plain names only.
std::string Info(uint32_t width, const std::string &name, uint32_t dataType, uint32_t kind,
                 uint32_t flags, uint32_t arg, uint32_t storage) {
  char tail[160];
  std::snprintf(tail, sizeof tail,
                " dataType=%u displayKind=%u displayFlags=0x%x displayArg=%u storage=%u", dataType,
                kind, flags, arg, storage);
  return "FieldInfo width=" + std::to_string(width) + " name=\"" + name + "\"" + tail;
}

// A file whose column catalog starts at page kCatalog.
struct Catalog {
  fixture::File file;
  // Touching the last page first gives the file its full length, 13 pages with page 0, whatever
  // rows a test adds. Prepare derives the file size from that count, and the damage cases rely on
  // it.
  Catalog() { file.At(kLastPage); }
  fixture::Page &Page(int n) { return file.At(n); }
  void Add(const ColumnRow &row, int page = kCatalog) {
    Page(page).AddRow(fixture::ColumnRowBytes(row));
  }
};

// Leaves size, position, slot and row length at the defaults of ColumnRow. Some expectations lean
// on them: a text column made here without a size of its own is described with displayArg 4.
ColumnRow Col(uint8_t number, uint8_t type, const std::string &name, uint16_t table = kTable) {
  ColumnRow row;
  row.table = table;
  row.type = type;
  row.number = number;
  row.name = name;
  return row;
}

// A host with the record as the open and the catalog walk leave it for the
// table kTable: column defaults in entries 0..254, no property reference.
std::unique_ptr<TestHost> Prepare(const fixture::File &file, uint16_t dbFormat,
                                  testhost::Options options = testhost::Options()) {
  auto host = std::make_unique<TestHost>(file.Image(), options);
  VwProcData *proc = host->proc();
  // The open is not run here, so the stream and the file size it would have set must be filled in
  // by hand before a page can be read.
  proc->stream = &host->stream().handle;
  proc->save.fileSize = static_cast<uint32_t>(file.pages.size() * fixture::kPage);
  proc->save.dbFormat = dbFormat;
  proc->columnCatalogPage = kCatalog;
  proc->section.tableId = kTable;
  proc->section.firstDataPage = kFirstData;
  std::strcpy(proc->section.tableName, "T");
  // Entry 255 lies outside this loop and keeps what the record held, which is why the tests of
  // stale entries plant theirs there.
  for (int i = 0; i < kDefaultedColumnEntries; ++i) {
    ColumnDesc &c = proc->section.columns[i];
    c.format = kNoFormat;
    c.formatFlags = 0;
    c.decimals = kDefaultDecimals;
    c.width = kDefaultWidth;
  }
  return host;
}

// The lines from FieldInfoBegin on, up to FieldInfoEnd or a bail.
Lines Fields(const TestHost &host) {
  Lines out;
  bool in = false;
  for (const std::string &line : host.lines()) {
    // The test for the end comes before the push and the one for the beginning after it, so
    // neither marker line lands in the result. After a bail there is no end marker: "Bail 9" is
    // then kept as the last line and only "bailed" is dropped.
    if (line == "FieldInfoEnd") break;
    if (in && line != "bailed") out.push_back(line);
    if (line == "FieldInfoBegin") in = true;
  }
  return out;
}

// Reduces the field lines to the column names. A line that has no name, such as "Bail 9", is kept
// whole, so a single list shows both the columns described and the damage that followed them.
std::vector<std::string> Names(const TestHost &host) {
  std::vector<std::string> out;
  for (const std::string &line : Fields(host)) {
    size_t a = line.find("name=\"");
    if (a == std::string::npos) {
      out.push_back(line);
      continue;
    }
    a += 6;
    out.push_back(line.substr(a, line.find('"', a) - a));
  }
  return out;
}

// The record starts with leftovers of an earlier table (record 7, row 3, data page 1) and with
// page 6 in the buffer. The section start must reset the position to the new table's first data
// page. The field pass reads the catalog through the same buffer, so page 6 has to be back in it
// afterwards, number and bytes.
TEST(SectionStart, AnnouncesDescribesAndSetsTheRowPosition) {
  Catalog db;
  db.Add(Col(1, kTypeInteger, "Id"));
  fixture::Page &held = db.Page(6);
  held.bytes[100] = 0xAB;  // the page the buffer holds when the section starts
  auto host = Prepare(db.file, kDbFormatOlder);
  VwProcData *proc = host->proc();
  proc->charSet = MDB_CHARSET_BIG5;
  proc->save.recordNumber = 7;
  proc->save.dataRow = 3;
  proc->save.dataPage = 1;
  std::memcpy(proc->page, held.bytes.data(), fixture::kPage);
  proc->pageNumber = 6;

  // Called directly rather than through host->Section(), so that the entry point's own return
  // value can be checked.
  EXPECT_EQ(VwStreamSection(&host->stream().handle, proc), 0);
  EXPECT_EQ(host->lines(),
            (Lines{"SectionType 2 0 0", "CharSet 0x13b60000", "SectionName \"T\"", "FieldInfoBegin",
                   Info(12, "Id", 0, 0, 0, 0, 2), "FieldInfoEnd", "DateBase 84 2415019 0 0"}));
  EXPECT_EQ(proc->save.recordNumber, 0);
  EXPECT_EQ(proc->save.dataRow, 0);
  EXPECT_EQ(proc->save.dataPage, kFirstData);
  EXPECT_EQ(proc->section.columnCount, 1);
  EXPECT_EQ(proc->pageNumber, 6);
  EXPECT_EQ(proc->page[100], 0xAB);
}

// The only catalog row belongs to another table, so no column is taken and the count is 0. Fields
// is also empty when no field list was begun, so the closing DateBase line is checked to show that
// the section start ran to its end.
TEST(SectionStart, TableWithoutColumnRowsDescribesNothing) {
  Catalog db;
  db.Add(Col(1, kTypeInteger, "Other", kOtherTable));
  for (uint16_t format : {kDbFormatOlder, kDbFormatNewer}) {
    auto host = Prepare(db.file, format);
    ASSERT_TRUE(host->Section());
    EXPECT_TRUE(Fields(*host).empty());
    EXPECT_EQ(host->lines().back(), "DateBase 84 2415019 0 0");
    EXPECT_EQ(host->proc()->section.columnCount, 0);
  }
}

// With the catalog's first page unreadable not even FieldInfoBegin is sent, yet the section start
// succeeds and still sends DateBase. The count of 5 planted beforehand must survive, which shows
// that the pass gives up before it resets the count.
TEST(SectionStart, UnreadableFirstPageSendsNoFields) {
  Catalog db;
  db.Add(Col(1, kTypeInteger, "Id"));
  auto host = Prepare(db.file, kDbFormatOlder);
  host->proc()->section.columnCount = 5;
  // The stream is addressed in bytes, so a page number is multiplied by the page size to make
  // exactly that page fail.
  host->stream().failRead = [](uint32_t position, uint32_t) {
    return position == kCatalog * fixture::kPage;
  };
  ASSERT_TRUE(host->Section());
  EXPECT_EQ(host->lines(), (Lines{"SectionType 2 0 0", "CharSet 0x00000000", "SectionName \"T\"",
                                  "DateBase 84 2415019 0 0"}));
  EXPECT_EQ(host->proc()->section.columnCount, 5);
}

// The description of one column of each kind, in both variants: the
// display properties sit in entry 0, which holds column number 1 in both.
TEST(FieldDescriptions, ByTypeAndDisplayProperties) {
  struct Case {
    const char *what;
    uint8_t type;
    uint8_t size;
    uint16_t format;
    uint32_t flags;
    uint16_t decimals;
    uint16_t width;
    std::string expected;  // the description of the column named "C"
    uint32_t options = 0;
  };
  // The date rows show how the flags choose displayArg: date flags 0x212200 give 0x688, time flags
  // 0xC0000 give 0x1000, and both joined (0x2D2200) give 0x4688. With neither format nor flags the
  // date gets 0x2B4100 and 0x4688. Currency without a format shows 2 decimals even though 5 are
  // set, while single keeps its own. kOptionWholeValues moves only the currency's dataType, from 0
  // to 5.
  const Case cases[] = {
      {"yes/no ignores a format", kTypeYesNo, 1, 2, 5, 3, 12, Info(12, "C", 0, 8, 0, 0, 2)},
      {"byte", kTypeByte, 1, kNoFormat, 0, 2, 12, Info(12, "C", 0, 0, 0, 0, 2)},
      {"integer, Percent", kTypeInteger, 2, 2, 0, 1, 12, Info(12, "C", 0, 2, 0, 1, 2)},
      {"long, Fixed", kTypeLong, 4, 4, 8, 3, 30, Info(30, "C", 0, 4, 8, 3, 2)},
      {"currency without format", kTypeCurrency, 8, kNoFormat, 0, 5, 12,
       Info(12, "C", 0, 1, 0xA8, 2, 2)},
      {"currency, Fixed", kTypeCurrency, 8, 4, 8, 0, 12, Info(12, "C", 0, 4, 8, 0, 2)},
      {"currency sent whole", kTypeCurrency, 8, kNoFormat, 0, 5, 12,
       Info(12, "C", 5, 1, 0xA8, 2, 2), kOptionWholeValues},
      {"currency sent whole, Fixed", kTypeCurrency, 8, 4, 8, 0, 12, Info(12, "C", 5, 4, 8, 0, 2),
       kOptionWholeValues},
      {"a double is one whatever the options", kTypeDouble, 8, 3, 0, 3, 12,
       Info(12, "C", 4, 3, 0, 3, 2), kOptionWholeValues | kOptionBinaryValues},
      {"single without format", kTypeSingle, 4, kNoFormat, 0, 2, 12, Info(12, "C", 2, 4, 8, 2, 2)},
      {"single keeps decimals", kTypeSingle, 4, kNoFormat, 0, 0, 12, Info(12, "C", 2, 4, 8, 0, 2)},
      {"double, Scientific", kTypeDouble, 8, 3, 0, 3, 12, Info(12, "C", 4, 3, 0, 3, 2)},
      {"date without format or flags", kTypeDateTime, 8, kNoFormat, 0, 2, 12,
       Info(12, "C", 4, 5, 0x2B4100, 0x4688, 2)},
      {"date, date flags", kTypeDateTime, 8, kNoFormat, 0x212200, 2, 12,
       Info(12, "C", 4, 5, 0x212200, 0x688, 2)},
      {"date, time flags", kTypeDateTime, 8, kNoFormat, 0xC0000, 2, 12,
       Info(12, "C", 4, 5, 0xC0000, 0x1000, 2)},
      {"date, date and time flags", kTypeDateTime, 8, kNoFormat, 0x2D2200, 2, 12,
       Info(12, "C", 4, 5, 0x2D2200, 0x4688, 2)},
      {"date, Medium Date", kTypeDateTime, 8, 0x650, 0x212200, 2, 12,
       Info(12, "C", 4, 5, 0x212200, 0x650, 2)},
      {"text of 50", kTypeText, 50, 4, 8, 2, 12, Info(12, "C", 11, 0, 0, 50, 1)},
      {"memo", kTypeMemo, 0, kNoFormat, 0, 2, 12, Info(12, "C", 12, 0, 0, 0, 1)},
      {"binary", kTypeBinary, 10, kNoFormat, 0, 2, 12, Info(12, "C", 9, 0, 0, 0, 0)},
      {"binary sent as chunks", kTypeBinary, 10, kNoFormat, 0, 2, 12, Info(12, "C", 9, 0, 0, 0, 0),
       kOptionBinaryValues},
      {"OLE object", kTypeOle, 0, kNoFormat, 0, 2, 14, Info(14, "C", 9, 0, 0, 0, 0)},
      {"type 0", 0, 0, kNoFormat, 0, 2, 12, Info(12, "C", 9, 0, 0, 0, 0)},
      {"type 13", 13, 0, kNoFormat, 0, 2, 12, Info(12, "C", 9, 0, 0, 0, 0)},
  };
  for (const Case &c : cases) {
    for (uint16_t format : {kDbFormatOlder, kDbFormatNewer}) {
      SCOPED_TRACE(std::string(c.what) + (format == kDbFormatOlder ? ", older" : ", newer"));
      Catalog db;
      ColumnRow row = Col(1, c.type, "C");
      row.size = c.size;
      row.position = 0x10;
      row.slot = 2;
      db.Add(row);
      auto host = Prepare(db.file, format);
      host->proc()->options = c.options;
      // The properties are written into the entry before the section starts, because the pass
      // reads them from there while it describes the column.
      ColumnDesc &props = host->proc()->section.columns[0];
      props.format = c.format;
      props.formatFlags = c.flags;
      props.decimals = c.decimals;
      props.width = c.width;
      ASSERT_TRUE(host->Section());
      EXPECT_EQ(Fields(*host), Lines{c.expected});
    }
  }
}

// The size list is static because the callback is a lambda without captures, which can reach a
// static local but not an ordinary one. It is cleared first so that a repeated run in the same
// process does not count the earlier sizes.
TEST(FieldDescriptions, FieldInfoRecordIsSixtyEightBytes) {
  static std::vector<uint32_t> sizes;
  sizes.clear();
  Catalog db;
  db.Add(Col(1, kTypeInteger, "A"));
  db.Add(Col(2, kTypeText, "B"));
  auto host = Prepare(db.file, kDbFormatOlder);
  routinetable::RoutineTable sizeOnly;
  sizeOnly.soFieldInfo = [](const FieldInfoRecord *info, uint64_t, uint64_t) {
    sizes.push_back(info->structSize);
  };
  routinetable::RegisterRoutines(sizeOnly, host->proc());
  ASSERT_TRUE(host->Section());
  EXPECT_EQ(sizes, (std::vector<uint32_t>{68, 68}));
}

// Types without a host form set only dataType, width and name; the rest is
// what the description before them left.
TEST(FieldDescriptions, EmptyValueTypesKeepTheEarlierDisplayFields) {
  // Traced through the rows: the date leaves kind 5, flags 0x2B4100, arg 0x4688 and storage 2, and
  // the binary column repeats them with its own width 7. The text column then sets kind 0, flags
  // 0, arg 20 and storage 1, and the OLE column repeats those. One description record therefore
  // has to serve all columns of a section, without being cleared in between.
  Catalog db;
  db.Add(Col(1, kTypeDateTime, "Dt"));
  db.Add(Col(2, kTypeBinary, "Bi"));
  ColumnRow text = Col(3, kTypeText, "Tx");
  text.size = 20;
  db.Add(text);
  db.Add(Col(4, kTypeOle, "Ol"));
  auto host = Prepare(db.file, kDbFormatOlder);
  host->proc()->section.columns[1].width = 7;
  ASSERT_TRUE(host->Section());
  EXPECT_EQ(
      Fields(*host),
      (Lines{Info(12, "Dt", 4, 5, 0x2B4100, 0x4688, 2), Info(7, "Bi", 9, 5, 0x2B4100, 0x4688, 2),
             Info(12, "Tx", 11, 0, 0, 20, 1), Info(12, "Ol", 9, 0, 0, 20, 1)}));
}

// Slot 0xFE puts the date in the variable part, and the column table takes the slot as its offset
// in both variants. Only the description differs: the older variant still calls it a date, the
// newer one a text whose displayArg is the column's size, 8.
TEST(FieldDescriptions, DateInTheVariablePartIsTextInTheNewerVariantOnly) {
  for (uint16_t format : {kDbFormatOlder, kDbFormatNewer}) {
    Catalog db;
    ColumnRow row = Col(1, kTypeDateTime, "D");
    row.size = 8;
    row.position = 0x10;
    row.slot = 0xFE;
    db.Add(row);
    auto host = Prepare(db.file, format);
    ASSERT_TRUE(host->Section());
    EXPECT_EQ(host->proc()->section.columns[0].offset, 0xFE);
    EXPECT_EQ(Fields(*host),
              Lines{format == kDbFormatOlder ? Info(12, "D", 4, 5, 0x2B4100, 0x4688, 2)
                                             : Info(12, "D", 11, 0, 0, 8, 1)});
  }
}

TEST(ColumnTable, OffsetAndNullBitByType) {
  constexpr uint8_t kKept = 0x55;  // what the entry held before the pass
  struct Case {
    const char *what;
    uint8_t type;
    uint8_t position;
    uint8_t slot;
    uint8_t offset;
    uint8_t nullBit;
    uint32_t options = 0;
  };
  // A fixed value's offset is its position plus 47, kept in one byte: 0x10 gives 0x3F, and 0xD1
  // gives 0x100, which wraps to 0. Text, memo and variable dates take the slot as both offset and
  // null bit. For a date the slot itself decides: 0x05 is fixed, 0x80 is variable.
  const Case cases[] = {
      {"fixed value wraps to 0", kTypeInteger, 0xD1, 4, 0x00, 4},
      {"fixed value", kTypeLong, 0x10, 4, 0x3F, 4},
      {"currency", kTypeCurrency, 0x00, 1, 47, 1},
      {"double", kTypeDouble, 0x20, 9, 0x4F, 9},
      {"fixed date", kTypeDateTime, 0x10, 0x05, 0x3F, 0x05},
      {"variable date", kTypeDateTime, 0x10, 0x80, 0x80, 0x80},
      {"text", kTypeText, 0x10, 0xFF, 0xFF, 0xFF},
      {"memo", kTypeMemo, 0x10, 0xFD, 0xFD, 0xFD},
      {"yes/no: no offset", kTypeYesNo, 0x10, 7, kKept, 7},
      {"binary: neither", kTypeBinary, 0x10, 7, kKept, kKept},
      {"OLE object: neither", kTypeOle, 0x10, 7, kKept, kKept},
      {"binary, binary values asked for: the slot", kTypeBinary, 0x10, 0xFE, 0xFE, 0xFE,
       kOptionBinaryValues},
      {"OLE object, binary values asked for: the slot", kTypeOle, 0x10, 0xFE, 0xFE, 0xFE,
       kOptionBinaryValues},
  };
  for (const Case &c : cases) {
    for (uint16_t format : {kDbFormatOlder, kDbFormatNewer}) {
      SCOPED_TRACE(std::string(c.what) + (format == kDbFormatOlder ? ", older" : ", newer"));
      Catalog db;
      ColumnRow row = Col(1, c.type, "C");
      row.size = 9;
      row.position = c.position;
      row.slot = c.slot;
      db.Add(row);
      auto host = Prepare(db.file, format);
      host->proc()->options = c.options;
      ColumnDesc &entry = host->proc()->section.columns[0];
      // The same odd value goes into both fields, so a field the pass does not write can be told
      // from one it sets. It also holds the newer variant to leaving these two fields alone when
      // it clears entries.
      entry.offset = kKept;
      entry.nullBit = kKept;
      ASSERT_TRUE(host->Section());
      EXPECT_EQ(entry.type, c.type);
      EXPECT_EQ(entry.size, 9);
      EXPECT_EQ(entry.offset, c.offset);
      EXPECT_EQ(entry.nullBit, c.nullBit);
    }
  }
}

// The older variant uses two different indexes. Entries are filled in row order, but display
// properties are looked up by column number: number 2 reads entry 1, and numbers 1 and 0 both read
// entry 0. So "Second" is stored in entry 0 and described with width 11 from entry 1. Using one
// index for both would mix up the widths.
TEST(OlderVariant, RowOrderAndPropertiesByColumnNumber) {
  Catalog db;
  db.Add(Col(2, kTypeInteger, "Second"));
  db.Add(Col(1, kTypeText, "First"));
  db.Add(Col(0, kTypeLong, "Zero"));
  auto host = Prepare(db.file, kDbFormatOlder);
  ColumnDesc *columns = host->proc()->section.columns;
  columns[0].width = 10;  // column numbers 1 and 0
  columns[1].width = 11;  // column number 2
  ASSERT_TRUE(host->Section());
  EXPECT_EQ(Fields(*host),
            (Lines{Info(11, "Second", 0, 0, 0, 0, 2), Info(10, "First", 11, 0, 0, 4, 1),
                   Info(10, "Zero", 0, 0, 0, 0, 2)}));
  EXPECT_EQ(columns[0].type, kTypeInteger);
  EXPECT_EQ(columns[1].type, kTypeText);
  EXPECT_EQ(columns[2].type, kTypeLong);
  EXPECT_EQ(host->proc()->section.columnCount, 3);
  // The older variant keeps names in the descriptions only.
  EXPECT_EQ(columns[0].name[0], '\0');
}

// The first row fixes the numbering. If its number is 0, numbers are entry indexes; otherwise
// entry = number - 1 and a later 0 is dropped. For rows 3, 0, 1 that gives entries 2 and 0, with
// the 0 dropped and a count of 2. The count is of rows kept, not of the highest entry: 1, 2, 4
// count as 3 although entry 3 is in use.
TEST(NewerVariant, NumberingBaseDroppedRowsAndHoles) {
  struct Case {
    const char *what;
    std::vector<uint8_t> numbers;  // of the rows, in row order; named by number
    std::vector<std::string> described;
    int16_t columnCount;
    std::vector<int> filled;  // entries holding a column
  };
  const Case cases[] = {
      {"numbers from 0", {0, 1, 2}, {"n0", "n1", "n2"}, 3, {0, 1, 2}},
      {"numbers from 1 drop a later 0", {1, 2, 0}, {"n1", "n2"}, 2, {0, 1}},
      {"entry order, not row order", {2, 1}, {"n1", "n2"}, 2, {0, 1}},
      {"a hole is passed over", {1, 2, 4}, {"n1", "n2", "n4"}, 3, {0, 1, 3}},
      {"a 0 after others counts from 1", {3, 0, 1}, {"n1", "n3"}, 2, {0, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Catalog db;
    for (uint8_t n : c.numbers) db.Add(Col(n, kTypeInteger, "n" + std::to_string(n)));
    auto host = Prepare(db.file, kDbFormatNewer);
    ASSERT_TRUE(host->Section());
    EXPECT_EQ(Names(*host), c.described);
    EXPECT_EQ(host->proc()->section.columnCount, c.columnCount);
    std::vector<int> filled;
    for (int i = 0; i < kColumnEntries; ++i) {
      // In the newer variant a name that is not empty marks an entry as holding a column, so the
      // name alone tells which entries were filled.
      if (host->proc()->section.columns[i].name[0] != '\0') filled.push_back(i);
    }
    EXPECT_EQ(filled, c.filled);
  }
}

// Two sections run on one record, as when a host moves from table to table. The second table has
// one column, so what the first left in entries 1 and 2 must be gone, or its columns would be
// described again. The catalog mixes the rows of both tables, so the table id has to be tested on
// each row.
TEST(NewerVariant, SecondTableWithFewerColumnsSeesNoStaleEntries) {
  Catalog db;
  db.Add(Col(1, kTypeInteger, "A"));
  db.Add(Col(1, kTypeText, "X", kOtherTable));
  db.Add(Col(2, kTypeInteger, "B"));
  db.Add(Col(3, kTypeInteger, "C"));
  auto host = Prepare(db.file, kDbFormatNewer);
  ColumnDesc *columns = host->proc()->section.columns;
  // A stale last entry, as an earlier table may leave it.
  columns[255].type = kTypeInteger;
  std::strcpy(columns[255].name, "Stale");
  ASSERT_TRUE(host->Section());
  EXPECT_EQ(Names(*host), (std::vector<std::string>{"A", "B", "C"}));

  // Fields stops at the first FieldInfoEnd, so without clearing the trace Names would return the
  // first section's columns again.
  host->ClearLines();
  host->proc()->section.tableId = kOtherTable;
  ASSERT_TRUE(host->Section());
  EXPECT_EQ(Names(*host), std::vector<std::string>{"X"});
  EXPECT_EQ(columns[1].name[0], '\0');
  EXPECT_EQ(columns[2].name[0], '\0');
  EXPECT_EQ(columns[255].type, 0);
}

// Rows counted twice (the same number) make the description loop look
// beyond the gathered entries; it must find nothing there.
TEST(NewerVariant, RepeatedNumbersNeverReachAStaleLastEntry) {
  // Both rows numbered 1 land in entry 0, where "A2" replaces "A". The count is still 3 while only
  // two entries hold a column, so the search for a third runs on through the table, up to the
  // stale name in entry 255.
  Catalog db;
  db.Add(Col(1, kTypeInteger, "A"));
  db.Add(Col(1, kTypeInteger, "A2"));
  db.Add(Col(2, kTypeInteger, "B"));
  auto host = Prepare(db.file, kDbFormatNewer);
  std::strcpy(host->proc()->section.columns[255].name, "Stale");
  ASSERT_TRUE(host->Section());
  EXPECT_EQ(Names(*host), (std::vector<std::string>{"A2", "B"}));
  EXPECT_EQ(host->proc()->section.columnCount, 3);
}

// The property value is read after the rows are gathered and reaches every
// column, the one after a hole included; the page held at the start is read
// back afterwards.
TEST(NewerVariant, DescriptionsCarryThePropertyValue) {
  Catalog db;
  db.Add(Col(1, kTypeDouble, "A"));
  db.Add(Col(3, kTypeDateTime, "C"));
  fixture::PropertyValue value;
  // The order of these two names gives the indexes used below: 0 is ColumnWidth and 1 is Format.
  value.Name("ColumnWidth");
  value.Name("Format");
  value.Block("AAAAAAAAAAAA");  // names no column
  value.Width(0, 950);
  value.EndBlock();
  value.Block("C");
  value.Width(0, 1900);
  value.Format(1, "Medium Date");
  value.EndBlock();
  value.Block("A");
  value.Format(1, "Percent");
  value.EndBlock();
  const int row = fixture::LayOutValue(db.file, value.bytes, {7}, 1800);
  // The marked page 8 is put in the buffer below. Both the catalog page and the property page 7
  // are read over it, so the byte is there at the end only if page 8 was read back after the
  // property value too.
  db.Page(8).bytes[5] = 0x5A;
  auto host = Prepare(db.file, kDbFormatNewer);
  VwProcData *proc = host->proc();
  proc->save.propertyPage = 7;
  proc->save.propertyRow = static_cast<uint16_t>(row);
  std::memcpy(proc->page, db.Page(8).bytes.data(), fixture::kPage);
  proc->pageNumber = 8;
  ASSERT_TRUE(host->Section());
  EXPECT_EQ(Fields(*host),
            (Lines{Info(12, "A", 4, 2, 0, 2, 2), Info(20, "C", 4, 5, 0x212200, 0x650, 2)}));
  EXPECT_EQ(proc->pageNumber, 8);
  EXPECT_EQ(proc->page[5], 0x5A);
}

// The name's length is the row length minus the 26 bytes of the fixed part: 66 gives 40, 30 gives
// 4 and 26 gives none. Rows shorter than 26 must also give an empty name, not a length that wraps
// below zero. The "Next" row shows that the walk goes on after such a row.
TEST(ColumnNames, LengthFromTheRowLength) {
  const std::string forty(40, 'n');
  struct Case {
    int length;
    std::string name;  // the bytes after the fixed part
    std::string described;
  };
  const Case cases[] = {
      {66, forty, forty},  // fills the 40 bytes without a NUL
      {30, "Name", "Name"}, {26, "", ""}, {20, "", ""}, {0, "", ""},
  };
  for (const Case &c : cases) {
    for (uint16_t format : {kDbFormatOlder, kDbFormatNewer}) {
      SCOPED_TRACE("L = " + std::to_string(c.length));
      Catalog db;
      ColumnRow row = Col(1, kTypeInteger, c.name);
      row.length = c.length;
      db.Add(row);
      db.Add(Col(2, kTypeInteger, "Next"));
      auto host = Prepare(db.file, format);
      ASSERT_TRUE(host->Section());
      // The newer variant takes an empty name for an entry without a column.
      std::vector<std::string> expected{c.described, "Next"};
      if (format == kDbFormatNewer && c.described.empty()) expected = {"Next"};
      EXPECT_EQ(Names(*host), expected);
      // A name of 40 bytes fills its field with no room for a NUL, so it is compared by length,
      // not as a string. Code that reads names from the column table must stop at 40 bytes as
      // well.
      if (format == kDbFormatNewer && c.length == 66) {
        EXPECT_EQ(std::memcmp(host->proc()->section.columns[0].name, forty.data(), 40), 0);
        EXPECT_EQ(host->proc()->section.columns[1].name[0], 'N');
      }
    }
  }
}

// Each case must end in a single bail with code 9, raised by the check named in the case. The
// older variant is used because it describes each column during the walk, so the columns before
// the damage have already been sent. The check strings quote source text of field_pass.cpp and
// have to change along with it.
TEST(ColumnCatalogDamage, BailsWithNine) {
  struct Case {
    const char *what;
    void (*build)(Catalog &db);
    std::vector<std::string> before;  // described before the bail (older variant)
    const char *check;                // words of the line of the check that fires
  };
  const Case cases[] = {
      {"offset table runs past the page",
       [](Catalog &db) { db.Page(kCatalog).SetRowCount(1015); },
       {},
       "PageU16OrDamage(proc, t, MDB_HERE)"},
      {"a flagged row's key lies past the page",
       [](Catalog &db) {
         // The row begins inside the page, but its key, 4 bytes in, would take bytes 2047 and
         // 2048, and 2047 is the last byte of the page.
         db.Page(kCatalog).SetEntry(0, 0x1000 | 2043);
         db.Page(kCatalog).SetRowCount(1);
       },
       {},
       "s + kColKey"},
      {"a taken row's fixed part lies past the page",
       [](Catalog &db) {
         fixture::Page &p = db.Page(kCatalog);
         // Only 18 bytes are left from 2030 to the page's end. The key at 2034 fits and names the
         // right table, so the row is taken; only then does its column number turn out to lie
         // outside.
         fixture::PutU16(p.bytes, 2030 + 4, kTable);
         p.SetEntry(0, 0x1000 | 2030);
         p.SetRowCount(1);
       },
       {},
       "SpanHas(PageSpan(proc), s, kColNumber + 1)"},
      {"a name of 41 bytes",
       [](Catalog &db) {
         db.Add(Col(1, kTypeInteger, "ok"));
         db.Add(Col(2, kTypeInteger, std::string(41, 'x')));
       },
       {"ok"},
       "n > kColumnNameSize"},
      {"a name running past the page",
       [](Catalog &db) {
         // Cutting the bytes does not change the length stored in the row. The row starts 40 bytes
         // before the page's end and its name 26 bytes in, so 14 bytes remain for a name of 30.
         fixture::Bytes row = fixture::ColumnRowBytes(Col(1, kTypeInteger, std::string(30, 'x')));
         row.resize(40);  // the page ends inside the name
         db.Page(kCatalog).AddRow(row, fixture::kFlagRow, fixture::kPage - 40);
       },
       {},
       "!SpanHas(PageSpan(proc), s + kColName, n)"},
      {"a further page of another kind",
       [](Catalog &db) {
         db.Add(Col(1, kTypeInteger, "ok"));
         db.Page(kCatalog).SetNext(kCatalog2);
         // The other tests give further catalog pages kind 6. The check comes before the rows of
         // the page are read, so "late" is not described.
         db.Page(kCatalog2).SetKind(5);
         db.Add(Col(2, kTypeInteger, "late"), kCatalog2);
       },
       {"ok"},
       "!= kColumnPageKind"},
      {"a chain pointing past the end of the file",
       [](Catalog &db) {
         db.Add(Col(1, kTypeInteger, "ok"));
         // The file has 13 pages, so page 200 does not exist. That is damage, unlike a page inside
         // the file whose read fails, which ends the walk normally.
         db.Page(kCatalog).SetNext(200);
       },
       {"ok"},
       "!= kColumnPageKind"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Catalog db;
    c.build(db);
    auto host = Prepare(db.file, kDbFormatOlder);
    EXPECT_FALSE(host->Section());
    EXPECT_EQ(host->bails(), 1);
    std::vector<std::string> expected = c.before;
    expected.push_back("Bail 9");
    EXPECT_EQ(Names(*host), expected);
    EXPECT_TRUE(testhost::DamagedAt(host->proc(), "field_pass.cpp", c.check));
  }
}

// A host whose SoBail returns: the section ends at the damage all the same.
TEST(ColumnCatalogDamage, EndsTheSectionWhenSoBailReturns) {
  Catalog db;
  db.Add(Col(1, kTypeInteger, "ok"));
  db.Add(Col(2, kTypeInteger, std::string(41, 'x')));
  testhost::Options options;
  options.bailReturns = true;
  auto host = Prepare(db.file, kDbFormatOlder, options);
  // "bailed" as the last line means that neither FieldInfoEnd nor DateBase followed once SoBail
  // had returned, and the count of 1 that the damage was not reported again on the way out.
  EXPECT_EQ(VwStreamSection(&host->stream().handle, host->proc()), 0);
  EXPECT_EQ(host->lines().back(), "bailed");
  EXPECT_EQ(host->bails(), 1);
}

TEST(ColumnCatalogWalk, FollowsTheChainPassingOverPagesWithoutRows) {
  for (uint16_t format : {kDbFormatOlder, kDbFormatNewer}) {
    Catalog db;
    db.Page(kCatalog).SetNext(kCatalog2);  // no rows at all
    db.Page(kCatalog2).SetKind(6);
    db.Page(kCatalog2).SetNext(kCatalog3);
    db.Add(Col(1, kTypeInteger, "A"), kCatalog2);
    db.Add(Col(1, kTypeInteger, "X", kOtherTable), kCatalog2);
    db.Page(kCatalog3).SetKind(6);
    db.Add(Col(2, kTypeInteger, "B"), kCatalog3);
    // A row without a flag bit is not a row.
    db.Page(kCatalog3).AddRow(fixture::ColumnRowBytes(Col(3, kTypeInteger, "Unflagged")), 0);
    auto host = Prepare(db.file, format);
    ASSERT_TRUE(host->Section());
    EXPECT_EQ(Names(*host), (std::vector<std::string>{"A", "B"}));
    // The saved column page moves along with the walk and is left at the last page of the chain.
    EXPECT_EQ(host->proc()->save.columnPage, kCatalog3);
  }
}

// The second page is in the file and of the right kind, but the stream fails to deliver it. The
// columns gathered so far are described and the section closes with DateBase, without a bail.
TEST(ColumnCatalogWalk, UnreadableLaterPageEndsTheWalkNormally) {
  for (uint16_t format : {kDbFormatOlder, kDbFormatNewer}) {
    Catalog db;
    db.Add(Col(1, kTypeInteger, "A"));
    db.Page(kCatalog).SetNext(kCatalog2);
    db.Page(kCatalog2).SetKind(6);
    db.Add(Col(2, kTypeInteger, "B"), kCatalog2);
    auto host = Prepare(db.file, format);
    host->stream().failRead = [](uint32_t position, uint32_t) {
      return position == kCatalog2 * fixture::kPage;
    };
    ASSERT_TRUE(host->Section());
    EXPECT_EQ(Names(*host), std::vector<std::string>{"A"});
    EXPECT_EQ(host->lines().back(), "DateBase 84 2415019 0 0");
  }
}

TEST(ColumnCatalogWalk, CyclicChainEndsPromptly) {
  Catalog db;
  db.Add(Col(1, kTypeInteger, "A"));
  // The first page needs kind 6 here because the chain returns to it as a further page. Without it
  // the kind check could end the walk, and the circle itself would not be tested.
  db.Page(kCatalog).SetKind(6);
  db.Page(kCatalog).SetNext(kCatalog2);
  db.Page(kCatalog2).SetKind(6);
  db.Page(kCatalog2).SetNext(kCatalog);
  auto host = Prepare(db.file, kDbFormatOlder);
  EXPECT_FALSE(host->Section());
  EXPECT_EQ(host->bails(), 1);
  // At most 15 reads for a file of 13 pages, so the walk has to notice the circle instead of
  // running round it until some large limit.
  EXPECT_LE(host->stream().reads, kLastPage + 3);
}

// More taken rows than the column table has entries: the rows past the
// 256th are passed over, nothing is written past the table.
TEST(ColumnCatalogWalk, MoreRowsThanTheColumnTableHolds) {
  for (uint16_t format : {kDbFormatOlder, kDbFormatNewer}) {
    Catalog db;
    int page = kCatalog;
    for (int i = 0; i < 300; ++i) {
      // Numbers run from 1 to 255 and then start again at 1, so the 256th row repeats number 1.
      // The older variant gives each row its own entry and describes 256 columns. The newer one
      // puts the repeated number in entry 0 again, so its count is 256 but only 255 entries are
      // described.
      ColumnRow row = Col(static_cast<uint8_t>(i % 255 + 1), kTypeInteger, "c");
      // Rows fill the page downwards while the offset table grows up from byte 20 by 2 bytes a
      // row. When 40 more bytes of row and one more offset would make them meet, the next page is
      // linked in before the row is added.
      if (db.Page(page).low - 40 < 20 + 2 * (db.Page(page).RowCount() + 1)) {
        db.Page(page).SetNext(static_cast<uint16_t>(page + 1));
        ++page;
        db.Page(page).SetKind(6);
      }
      db.Add(row, page);
    }
    auto host = Prepare(db.file, format);
    ASSERT_TRUE(host->Section());
    EXPECT_EQ(host->proc()->section.columnCount, 256);
    EXPECT_EQ(Fields(*host).size(), format == kDbFormatOlder ? 256u : 255u);
  }
}

}  // namespace

// The object catalog walk: which rows are user tables, what is taken from
// them, where the walk stands afterwards, how it follows and ends the chain,
// and what each table starts from in the column table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog_walk.h"
#include "fixture/catalog_pages.h"
#include "rig/test_host.h"

namespace {

using fixture::Bytes;
using fixture::CatalogRow;
using fixture::File;
using fixture::kFlagRow;
using fixture::kSmallCatalogPage;
using fixture::PropBlock;

// A host whose record is handed to the inner operations directly, with the
// stream and the file size as the open sets them.
struct Direct {
  explicit Direct(const File &f, uint16_t dbFormat = kDbFormatOlder) : host(f.Image()) {
    proc()->stream = &host.stream().handle;
    proc()->save.fileSize = static_cast<uint32_t>(f.Image().size());
    proc()->save.dbFormat = dbFormat;
  }
  VwProcData *proc() { return host.proc(); }
  // Puts page n into the buffer as the walk would have it.
  void Hold(const File &f, uint16_t n) {
    std::memcpy(proc()->page, f.pages[n].bytes.data(), kPageSize);
    proc()->pageNumber = n;
  }
  testhost::TestHost host;
};

// Builds the catalog row's page; answers the row's start.
using RowBuilder = std::function<int(File &)>;

// The object catalog page without rows, and definition page 10 naming data
// page 40.
File EmptyCatalog() {
  File f = fixture::SmallDatabase({});
  fixture::SetDefinitionPage(f, 10, fixture::kSmallDataPage);
  return f;
}

int PlaceRow(File &f, const Bytes &row, int at = -1) {
  return f.At(kSmallCatalogPage).AddRow(row, kFlagRow, at);
}

RowBuilder Named(const std::string &name) {
  return [name](File &f) { return PlaceRow(f, CatalogRow({name, 10, {}})); };
}

// A row of the good table "Orders" with one byte changed (position from the
// row's start, or from its end when negative).
RowBuilder Spoiled(int pos, uint8_t value) {
  return [pos, value](File &f) {
    Bytes row = CatalogRow({"Orders", 10, {}});
    row[pos >= 0 ? pos : row.size() + pos] = value;
    return PlaceRow(f, row);
  };
}

RowBuilder WithDefinitionPage(uint16_t page) {
  return [page](File &f) { return PlaceRow(f, CatalogRow({"Orders", page, {}})); };
}

// Raw bytes at a position of the page, with an entry naming them.
RowBuilder Raw(int at, Bytes bytes) {
  return [at, bytes](File &f) {
    fixture::Page &p = f.At(kSmallCatalogPage);
    for (size_t i = 0; i < bytes.size(); ++i) p.bytes[at + i] = bytes[i];
    p.SetEntry(p.RowCount(), static_cast<uint16_t>(kFlagRow | at));
    p.SetRowCount(static_cast<uint16_t>(p.RowCount() + 1));
    return at;
  };
}

TEST(ParseCatalogRow, WhichRowsAreUserTables) {
  struct Case {
    const char *what;
    RowBuilder build;
    uint16_t expected;
    const char *name;  // the tableName left, when it matters
  };
  Bytes atPageEnd = CatalogRow({"Orders", 10, {}});
  const int endStart = kPageSize - static_cast<int>(atPageEnd.size());
  const Case cases[] = {
      {"a user table", Named("Orders"), 1, "Orders"},
      {"MSysObjects", Named("MSysObjects"), 0, nullptr},
      {"MSys", Named("MSys"), 0, nullptr},
      {"msysfoo", Named("msysfoo"), 1, "msysfoo"},
      {"MSYSFOO", Named("MSYSFOO"), 1, "MSYSFOO"},
      {"MSy", Named("MSy"), 1, "MSy"},
      {"a name of 20 characters is cut to 16", Named("ABCDEFGHIJKLMNOPQRST"), 1,
       "ABCDEFGHIJKLMNOP"},
      {"entry 2 below entry 1 gives an empty name", Spoiled(-5, 0), 1, ""},
      {"definition page 9", WithDefinitionPage(9), 0, nullptr},
      {"definition page 10", WithDefinitionPage(10), 1, "Orders"},
      {"definition page 32768, negative", WithDefinitionPage(32768), 0, nullptr},
      {"eight columns", Spoiled(fixture::kCatalogRowColumns, 8), 0, nullptr},
      {"byte 8 not 1", Spoiled(fixture::kCatalogRowOneByte, 0), 0, nullptr},
      {"byte 7 not 0", Spoiled(fixture::kCatalogRowZeroByte, 1), 0, nullptr},
      {"a definition page beyond the file (a short read)", WithDefinitionPage(900), 0, nullptr},
      {"a row whose byte 7 is the page's last: S + 7 = 2048", Raw(2041, {40, 0, 9}), 0, nullptr},
      {"a row whose byte 8 would lie past the page", Raw(2040, {40, 0, 9, 1, 10, 0, 0, 0}), 0,
       nullptr},
      {"a length of 2048",
       [](File &f) {
         Bytes row = CatalogRow({"Orders", 10, {}});
         fixture::PutU16(row, 0, 2048);
         return PlaceRow(f, row);
       },
       0, nullptr},
      {"a length that puts entry 1 at 2048",
       [&atPageEnd, endStart](File &f) {
         Bytes row = atPageEnd;
         fixture::PutU16(row, 0, static_cast<uint16_t>(row.size() + 4));
         return PlaceRow(f, row, endStart);
       },
       0, nullptr},
      {"a length that puts entry 2 before the page", Raw(0, {3, 0, 9, 1, 10, 0, 0, 0, 1}), 0,
       nullptr},
      {"a name that starts past the page",
       [](File &f) {
         Bytes row = CatalogRow({"Orders", 10, {}});
         row[row.size() - 4] = 250;  // entry 1
         row[row.size() - 5] = 255;  // entry 2
         return PlaceRow(f, row);
       },
       0, nullptr},
  };
  for (const Case &c : cases) {
    File f = EmptyCatalog();
    const int s = c.build(f);
    Direct d(f);
    d.Hold(f, kSmallCatalogPage);
    std::strcpy(d.proc()->section.tableName, "before");
    const uint32_t pagePosition = kSmallCatalogPage * kPageSize;
    EXPECT_EQ(ParseCatalogRow(static_cast<int16_t>(s), pagePosition, d.proc()), c.expected)
        << c.what;
    if (c.name != nullptr) {
      EXPECT_STREQ(d.proc()->section.tableName, c.name) << c.what;
    }
    // The definition page is read beside the page buffer.
    EXPECT_EQ(d.proc()->pageNumber, kSmallCatalogPage) << c.what;
    EXPECT_EQ(std::memcmp(d.proc()->page, f.pages[kSmallCatalogPage].bytes.data(), kPageSize), 0)
        << c.what;
  }
}

TEST(ParseCatalogRow, TakesTheTablesFacts) {
  File f = EmptyCatalog();
  const int s = PlaceRow(f, CatalogRow({"Orders", 12, {}}));
  fixture::SetDefinitionPage(f, 12, 345);
  Direct d(f);
  d.Hold(f, kSmallCatalogPage);
  ASSERT_EQ(ParseCatalogRow(static_cast<int16_t>(s), kSmallCatalogPage * kPageSize, d.proc()), 1);
  EXPECT_EQ(d.proc()->section.tableId, 12);
  EXPECT_EQ(d.proc()->section.firstDataPage, 345);
  EXPECT_EQ(d.proc()->section.catalogRowPos, static_cast<uint32_t>(kSmallCatalogPage * 2048 + s));

  // A table without a data page is a table all the same.
  fixture::SetDefinitionPage(f, 12, 0);
  Direct empty(f);
  empty.Hold(f, kSmallCatalogPage);
  EXPECT_EQ(ParseCatalogRow(static_cast<int16_t>(s), 0, empty.proc()), 1);
  EXPECT_EQ(empty.proc()->section.firstDataPage, 0);
}

TEST(ParseCatalogRow, TheHostsReadOfTheDefinitionPageMustGiveFortyBytes) {
  struct Case {
    const char *what;
    std::function<void(testhost::MemoryStream &)> spoil;
  };
  const Case cases[] = {
      {"the seek fails", [](testhost::MemoryStream &s) { s.failSeek = true; }},
      {"the read fails",
       [](testhost::MemoryStream &s) {
         s.failRead = [](uint32_t pos, uint32_t) { return pos == 10 * 2048; };
       }},
      {"the read delivers 39 bytes", [](testhost::MemoryStream &s) { s.shortReadLimit = 39; }},
  };
  for (const Case &c : cases) {
    File f = EmptyCatalog();
    const int s = PlaceRow(f, CatalogRow({"Orders", 10, {}}));
    Direct d(f);
    d.Hold(f, kSmallCatalogPage);
    c.spoil(d.host.stream());
    EXPECT_EQ(ParseCatalogRow(static_cast<int16_t>(s), 0, d.proc()), 0) << c.what;
  }
}

// The newer variant takes the property reference from the first non-empty
// variable value after a run of empty ones, the last such value of the row,
// and only when it has a reference's length: 12 bytes, or 14 as real files
// write it. Any other candidate is no reference, and the table keeps the
// defaults (the row is a table all the same).
TEST(ParseCatalogRow, NewerVariantPropertyReference) {
  struct Case {
    const char *what;
    std::vector<Bytes> values;
    uint16_t expected;
    uint16_t row;
    uint16_t page;
  };
  const Bytes ref = fixture::PropertyReferenceValue(3, 44);
  const Bytes other = fixture::PropertyReferenceValue(7, 55);
  // Total length, row, three bytes of page, stamp, two flag bytes.
  const Bytes real = {0x7F, 0, 0, 0, 5, 24, 0, 0, 0x94, 0xBE, 0x2E, 0x01, 1, 0};
  Bytes thirteen = real;
  thirteen.pop_back();
  const Case cases[] = {
      {"empty values 2 and 3, the reference in value 4", {{}, {}, ref}, 1, 3, 44},
      {"a later reference replaces an earlier one", {{}, ref, {}, other}, 1, 7, 55},
      {"no empty value: no reference, the fields cleared", {ref, other}, 1, 0, 0},
      {"the real files' 14 bytes", {{}, real}, 1, 5, 24},
      {"a 2-byte owner after the empty values", {{}, {}, {0x03, 0x01}}, 1, 0, 0},
      {"13 bytes", {{}, thirteen}, 1, 0, 0},
      {"15 bytes", {{}, Bytes(15, 1)}, 1, 0, 0},
      {"empty values up to the end", {{}, real, {}, {}}, 1, 0, 0},
      {"a last candidate of another length", {{}, ref, {}, {0x03, 0x01}}, 1, 0, 0},
  };
  for (const Case &c : cases) {
    File f = EmptyCatalog();
    const int s = PlaceRow(f, CatalogRow({"Orders", 10, c.values}));
    Direct d(f, kDbFormatNewer);
    d.Hold(f, kSmallCatalogPage);
    d.proc()->save.propertyRow = 99;
    d.proc()->save.propertyPage = 99;
    EXPECT_EQ(ParseCatalogRow(static_cast<int16_t>(s), 0, d.proc()), c.expected) << c.what;
    EXPECT_EQ(d.proc()->save.propertyRow, c.row) << c.what;
    EXPECT_EQ(d.proc()->save.propertyPage, c.page) << c.what;
  }

  // A count of variable values that reaches before the page's start passes
  // the row over.
  File f = EmptyCatalog();
  Bytes row = CatalogRow({"Orders", 10, {{}, ref}});
  row[3] = 200;
  const int s = PlaceRow(f, row, 24);
  Direct d(f, kDbFormatNewer);
  d.Hold(f, kSmallCatalogPage);
  EXPECT_EQ(ParseCatalogRow(static_cast<int16_t>(s), 0, d.proc()), 0);
  // The older variant does not look for a reference.
  Direct older(f, kDbFormatOlder);
  older.Hold(f, kSmallCatalogPage);
  older.proc()->save.propertyRow = 99;
  EXPECT_EQ(ParseCatalogRow(static_cast<int16_t>(s), 0, older.proc()), 1);
  EXPECT_EQ(older.proc()->save.propertyRow, 99);
}

// Opens the file and collects the tables found until the walk answers
// otherwise; answers the tables and the walk's last answer.
struct WalkResult {
  std::vector<std::string> tables;
  uint16_t last = 0;
};
WalkResult WalkAll(testhost::TestHost &host, int bound = 50) {
  WalkResult r;
  while (bound-- > 0) {
    r.last = FindNextTable(host.proc());
    if (r.last != kTableFound) break;
    r.tables.push_back(host.proc()->section.tableName);
  }
  return r;
}

using Names = std::vector<std::string>;

TEST(FindNextTable, GoesOnBehindTheRowFound) {
  File f = fixture::SmallDatabase(
      {"MSysA", "MSysB", "MSysC", "MSysD", "MSysE", "First", "Hidden", "Second"});
  fixture::Page &catalog = f.At(kSmallCatalogPage);
  catalog.SetEntry(6, catalog.Entry(6) & 0x0FFF);  // no flag bit: passed over
  testhost::TestHost host(f.Image());
  ASSERT_EQ(host.Open(), 0);
  EXPECT_STREQ(host.proc()->section.tableName, "First");
  EXPECT_EQ(host.proc()->save.catalogRow, 6);
  EXPECT_EQ(FindNextTable(host.proc()), kTableFound);
  EXPECT_STREQ(host.proc()->section.tableName, "Second");
  EXPECT_EQ(host.proc()->save.catalogRow, 8);
  EXPECT_EQ(host.proc()->section.tableId, fixture::kSmallFirstDefinition + 7);
  // The chain ends: no table, now or later.
  EXPECT_EQ(FindNextTable(host.proc()), kNoMoreTables);
  EXPECT_EQ(FindNextTable(host.proc()), kNoMoreTables);
}

TEST(FindNextTable, FollowsTheChain) {
  struct Case {
    const char *what;
    uint16_t lastNext;  // what the last page names as its next
    Names tables;
    uint16_t last;
  };
  const Case cases[] = {
      {"to its end", 0, {"B", "C"}, kNoMoreTables},
      {"to a page beyond the file", 900, {"B", "C"}, kNoMoreTables},
  };
  for (const Case &c : cases) {
    File f = fixture::SmallDatabase({"A"});
    f.At(kSmallCatalogPage).SetNext(7);
    f.At(7).AddRow(CatalogRow({"MSysX", 10, {}}));
    f.At(7).AddRow(CatalogRow({"B", 10, {}}));
    f.At(7).SetNext(8);
    f.At(8);  // a page without rows
    f.At(8).SetNext(9);
    f.At(9).AddRow(CatalogRow({"C", 10, {}}));
    f.At(9).SetNext(c.lastNext);
    testhost::TestHost host(f.Image());
    ASSERT_EQ(host.Open(), 0) << c.what;
    WalkResult r = WalkAll(host);
    EXPECT_EQ(r.tables, c.tables) << c.what;
    EXPECT_EQ(r.last, c.last) << c.what;
    EXPECT_EQ(host.proc()->save.catalogPage, 9) << c.what;
  }
}

TEST(FindNextTable, AnOffsetTablePastThePageIsDamage) {
  testhost::TestHost host(fixture::SmallDatabase({"A", "B"}).Image());
  ASSERT_EQ(host.Open(), 0);
  host.proc()->save.catalogRow = 1014;
  EXPECT_EQ(FindNextTable(host.proc()), kCatalogDamaged);
  host.proc()->save.catalogRow = 30000;  // a position that would wrap below 0
  EXPECT_EQ(FindNextTable(host.proc()), kCatalogDamaged);
}

// A catalog chain that leads back to a page walked already is damage, met at
// once: every table comes once, then the walk answers 0xFFFF (at the open:
// 9), however long the file is.
TEST(FindNextTable, ACatalogChainThatLeadsBackIsDamage) {
  struct Case {
    const char *what;
    std::vector<std::pair<Names, uint16_t>> pages;  // from page 5 on: tables, next
    int32_t open;
    Names tables;  // the tables found, the first included
  };
  const Case cases[] = {
      {"a page that names itself, no user table", {{{"MSysA"}, 5}}, 9, {}},
      {"a page that names itself", {{{"A"}, 5}}, 0, {"A"}},
      {"5 -> 6 -> 5", {{{"A"}, 6}, {{"B"}, 5}}, 0, {"A", "B"}},
      {"5 -> 6 -> 7 -> 6", {{{"A"}, 6}, {{"B"}, 7}, {{"C"}, 6}}, 0, {"A", "B", "C"}},
      {"5 -> 6 -> 7 -> 6, no user table", {{{"MSysA"}, 6}, {{"MSysB"}, 7}, {{"MSysC"}, 6}}, 9, {}},
  };
  for (const Case &c : cases) {
    File f;
    f.At(3000);  // the file's size alone would allow 3000 moves
    fixture::SetCatalogPointers(f, 5, 4);
    fixture::SetDefinitionPage(f, 10, 40);
    for (size_t i = 0; i < c.pages.size(); ++i) {
      fixture::Page &p = f.At(5 + static_cast<int>(i));
      for (const std::string &name : c.pages[i].first) p.AddRow(CatalogRow({name, 10, {}}));
      p.SetNext(c.pages[i].second);
    }
    testhost::TestHost host(f.Image());
    ASSERT_EQ(host.Open(), c.open) << c.what;
    Names found;
    if (c.open == 0) {
      found.push_back(host.proc()->section.tableName);
      WalkResult r = WalkAll(host);
      found.insert(found.end(), r.tables.begin(), r.tables.end());
      EXPECT_EQ(r.last, kCatalogDamaged) << c.what;
    }
    EXPECT_EQ(found, c.tables) << c.what;
    EXPECT_LE(host.stream().reads, 30) << c.what;  // not some 3000
  }
}

// After the host sets the save block, the pages before its position count
// as walked again: a restored walk meets the same damage at the same place.
TEST(FindNextTable, ARestoredWalkMeetsTheLoopWhereTheFirstDid) {
  File f;
  f.At(60);
  fixture::SetCatalogPointers(f, 5, 4);
  fixture::SetDefinitionPage(f, 10, 40);
  const std::pair<const char *, uint16_t> pages[] = {{"A", 6}, {"B", 7}, {"C", 6}};
  for (int i = 0; i < 3; ++i) {
    f.At(5 + i).AddRow(CatalogRow({pages[i].first, 10, {}}));
    f.At(5 + i).SetNext(pages[i].second);
  }
  testhost::TestHost host(f.Image());
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(FindNextTable(host.proc()), kTableFound);  // B, on page 6
  uint8_t save[MDB_SAVE_BLOCK_SIZE];
  VwGetData(save, host.proc());
  const WalkResult first = WalkAll(host);
  VwSetData(save, host.proc());
  const WalkResult again = WalkAll(host);
  EXPECT_EQ(first.tables, Names({"C"}));
  EXPECT_EQ(first.last, kCatalogDamaged);
  EXPECT_EQ(again.tables, first.tables);
  EXPECT_EQ(again.last, first.last);
}

// The walk's position, the chain's bound included, lies in the save block:
// a host that restores it walks the same tables again.
TEST(FindNextTable, ARestoredPositionWalksTheSameTablesAgain) {
  File f = fixture::SmallDatabase({"A"});
  const uint16_t chain[] = {7, 8, 9};
  uint16_t page = kSmallCatalogPage;
  for (uint16_t next : chain) {
    f.At(page).SetNext(next);
    f.At(next).AddRow(CatalogRow({std::string(1, static_cast<char>('A' + next - 6)), 10, {}}));
    page = next;
  }
  testhost::TestHost host(f.Image());
  ASSERT_EQ(host.Open(), 0);
  uint8_t saved[MDB_SAVE_BLOCK_SIZE];
  VwGetData(saved, host.proc());
  const Names expected = {"B", "C", "D"};
  EXPECT_EQ(WalkAll(host).tables, expected);
  VwSetData(saved, host.proc());
  EXPECT_EQ(WalkAll(host).tables, expected);
}

// Every table starts from the display defaults; the older variant's
// property row sets the columns it names, and finding one marks the file as
// the older variant for good.
TEST(FindNextTable, EachTableStartsFromTheDisplayDefaults) {
  for (bool newer : {false, true}) {
    File f = fixture::SmallDatabase({}, newer);
    fixture::Page &catalog = f.At(kSmallCatalogPage);
    catalog.AddRow(CatalogRow({"A", 10, {}}));
    PropBlock fixed;
    fixed.column = 7;
    fixed.decimals = 5;
    fixed.format = "Fixed";
    catalog.AddRow(fixture::InlinePropertyRow("A", fixture::PropData(220, {fixed})));
    catalog.AddRow(CatalogRow({"B", 11, {}}));
    PropBlock wide;
    wide.column = 2;
    wide.width = 2000;
    catalog.AddRow(fixture::InlinePropertyRow("B", fixture::PropData(220, {wide})));
    catalog.AddRow(CatalogRow({"C", 12, {}}));
    fixture::SetDefinitionPage(f, 10, 40);
    fixture::SetDefinitionPage(f, 11, 40);
    fixture::SetDefinitionPage(f, 12, 40);

    testhost::TestHost host(f.Image());
    VwProcData *proc = host.proc();
    proc->section.columns[255].width = 0x5A5A;
    ASSERT_EQ(host.Open(), 0);
    const ColumnDesc *cols = proc->section.columns;
    EXPECT_EQ(proc->save.dbFormat, kDbFormatOlder);
    EXPECT_EQ(cols[7].format, 4);
    EXPECT_EQ(cols[7].formatFlags, 8u);
    EXPECT_EQ(cols[7].decimals, 5);
    // Columns no block names have no format and two decimals, not the
    // zeros of a fresh record.
    EXPECT_EQ(cols[5].format, kNoFormat);
    EXPECT_EQ(cols[5].decimals, 2);

    ASSERT_EQ(FindNextTable(proc), kTableFound);
    EXPECT_STREQ(proc->section.tableName, "B");
    EXPECT_EQ(cols[2].width, 17);
    EXPECT_EQ(cols[7].format, kNoFormat);  // not A's
    EXPECT_EQ(cols[7].decimals, 2);

    ASSERT_EQ(FindNextTable(proc), kTableFound);
    EXPECT_STREQ(proc->section.tableName, "C");
    EXPECT_EQ(proc->save.dbFormat, kDbFormatOlder);
    for (int i = 0; i < 255; ++i) {
      ASSERT_EQ(cols[i].width, 12) << i;
      ASSERT_EQ(cols[i].format, kNoFormat) << i;
      ASSERT_EQ(cols[i].formatFlags, 0u) << i;
      ASSERT_EQ(cols[i].decimals, 2) << i;
    }
    EXPECT_EQ(cols[255].width, 0x5A5A);
  }
}

}  // namespace

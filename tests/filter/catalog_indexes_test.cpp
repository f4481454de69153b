// The two catalog indexes: a field pass moves over the column catalog pages
// that hold no row of its table, and the older variant's property-row search
// over the object catalog pages that hold no row of a property row's shape,
// without reading them. Everything the host sees, and the position the record
// keeps, must be as when every page is read; these tests run each database
// twice, once with both indexes emptied before every call, and compare.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture/database_writer.h"
#include "rig/test_host.h"

namespace {

using testhost::Lines;
using testhost::TestHost;

// What one section start leaves behind for the rest of the file.
struct AfterSection {
  uint8_t save[MDB_SAVE_BLOCK_SIZE];
  uint16_t pageNumber;
  std::vector<uint8_t> page;

  bool operator==(const AfterSection &o) const {
    return std::memcmp(save, o.save, sizeof save) == 0 && pageNumber == o.pageNumber &&
           page == o.page;
  }
};

struct FileRun {
  Lines lines;
  std::vector<AfterSection> sections;
  int reads = 0;
};

void ForgetIndexes(VwProcData *proc) {
  proc->columnIndex.pages = 0;
  std::memset(proc->catalogIndex, 0, sizeof proc->catalogIndex);
}

// Open, then every section and its records, as RunAll does; with
// `forgetIndex` each call starts with empty indexes, so that every walk
// reads the whole chain. With `unreadableStart` each section starts on page
// 0, which the field pass cannot read back at its end, so that the buffer
// keeps the last page of the chain.
FileRun RunFile(const fixture::Bytes &image, bool forgetIndex, bool unreadableStart = false) {
  TestHost host(image);
  FileRun run;
  if (host.Open() != 0) return run;
  for (int sections = 0; sections < 1000; ++sections) {
    if (forgetIndex) ForgetIndexes(host.proc());
    if (unreadableStart) host.proc()->pageNumber = 0;
    bool ok = host.Section();
    AfterSection after{};
    VwGetData(after.save, host.proc());
    after.pageNumber = host.proc()->pageNumber;
    after.page.assign(host.proc()->page, host.proc()->page + kPageSize);
    run.sections.push_back(after);
    if (!ok || host.bailed()) break;
    int32_t kind = 0;
    for (int reads = 0; reads < 100000 && kind != MDB_BREAK_EOF && kind != MDB_BREAK_SECTION;
         ++reads) {
      if (forgetIndex) ForgetIndexes(host.proc());
      if (!host.Read() || host.bailed()) break;
      kind = host.TakeLastBreak();
    }
    if (kind != MDB_BREAK_SECTION) break;
  }
  run.lines = host.lines();
  run.reads = host.stream().reads;
  return run;
}

// Tables of a few columns each, a handful of rows per catalog page, so that
// both catalogs are chains of many pages; every fourth table has display
// properties (in the older variant a property row in the object catalog).
fixture::DatabaseDef ManyTables(int variant, int tables) {
  fixture::DatabaseDef db;
  db.variant = variant;
  db.columnRowsPerPage = 5;
  db.catalogRowsPerPage = 3;
  for (int t = 0; t < tables; ++t) {
    fixture::TableDef table("T" + std::to_string(t),
                            {{"ID", fixture::kLong},
                             {"Name" + std::to_string(t), fixture::kText, 20},
                             {"When", fixture::kDateTime}});
    table.generatedRows = 3;
    if (t % 4 == 1) table.columns[0].props.width = 2000;
    db.tables.push_back(table);
  }
  return db;
}

TEST(CatalogIndexes, SameOutputAndPositionAsReadingEveryPage) {
  for (int variant : {1, 2}) {
    SCOPED_TRACE(variant);
    fixture::Bytes image = fixture::WriteDatabase(ManyTables(variant, 30));
    FileRun indexed = RunFile(image, false);
    FileRun everyPage = RunFile(image, true);
    ASSERT_EQ(indexed.sections.size(), 30u);
    EXPECT_EQ(indexed.lines, everyPage.lines);
    EXPECT_TRUE(indexed.sections == everyPage.sections);
    EXPECT_EQ(indexed.lines.back(), "Break 2 0");
    // 30 tables over a chain of 18 pages: most pages are passed over.
    EXPECT_LT(indexed.reads * 2, everyPage.reads);

    FileRun fromPageZero = RunFile(image, false, true);
    FileRun fromPageZeroEveryPage = RunFile(image, true, true);
    EXPECT_EQ(fromPageZero.lines, fromPageZeroEveryPage.lines);
    EXPECT_TRUE(fromPageZero.sections == fromPageZeroEveryPage.sections);
  }
}

// A page already passed over by an earlier table's pass still ends the
// section of the table whose damaged row it holds.
TEST(CatalogIndexes, DamagedRowOfALaterTableStillBails) {
  for (int variant : {1, 2}) {
    SCOPED_TRACE(variant);
    fixture::DatabaseDef db = ManyTables(variant, 12);
    db.tables[9].columns[1].name = std::string(41, 'x');  // longer than a name can be
    fixture::Bytes image = fixture::WriteDatabase(db);
    FileRun indexed = RunFile(image, false);
    FileRun everyPage = RunFile(image, true);
    EXPECT_EQ(indexed.lines, everyPage.lines);
    ASSERT_GE(indexed.lines.size(), 2u);
    EXPECT_EQ(indexed.lines[indexed.lines.size() - 2], "Bail 9");
    EXPECT_EQ(indexed.sections.size(), 10u);
  }
}

// An open starts from empty indexes: after a second open the record holds
// what one open alone leaves.
TEST(CatalogIndexes, EmptiedByTheOpen) {
  fixture::Bytes image = fixture::WriteDatabase(ManyTables(1, 8));
  TestHost fresh(image);
  ASSERT_EQ(fresh.Open(), 0);
  TestHost host(image);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_TRUE(host.Section());
  EXPECT_GT(host.proc()->columnIndex.pages, 0);
  // What another file might have left: every slot naming some page.
  for (CatalogPageSummary &slot : host.proc()->catalogIndex) slot = CatalogPageSummary{7, 9};
  ASSERT_EQ(host.Open(), 0);
  EXPECT_EQ(host.proc()->columnIndex.pages, fresh.proc()->columnIndex.pages);
  EXPECT_EQ(std::memcmp(host.proc()->catalogIndex, fresh.proc()->catalogIndex,
                        sizeof fresh.proc()->catalogIndex),
            0);
}

}  // namespace

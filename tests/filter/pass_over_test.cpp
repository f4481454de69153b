// Passing over the rest of a table: a host sets endOfTable to
// MDB_END_OF_TABLE_PASS_OVER between calls, and the next VwStreamRead goes
// straight on to the next table. Whatever follows must be exactly what a
// full read gives from that table's section break on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixture/database_writer.h"
#include "fixture/description.h"
#include "rig/test_host.h"

namespace {

using testhost::Lines;

// First: three data pages (two rows each), a forwarded row, memos in
// long-value rows and in the row. Empty: one data page with no row.
// Last: two rows.
constexpr char kThreeTables[] = R"(
table First rows-per-page=2
column ID long
column Notes memo
row 1 lv"one"
row 2 "two"
row 3 lv"three" ; forwarded
row 4 null
row 5 lv"five"
row 6 "six"
table Empty
column X long
table Last
column ID long
column Name text 10
row 7 seven
row 8 eight
)";

fixture::Database ThreeTables() {
  return fixture::BuildDatabase(fixture::ParseDescription(kThreeTables));
}

struct Reading {
  Lines lines;
  size_t cut = 0;           // lines recorded when the point was reached
  bool passedOver = false;  // the point was reached
  std::vector<uint32_t> readsAfterCut;
};

enum class Step { Read, ReadRecord };

// Reads the whole file, record by record (every record break answered 1).
// When the section numbered `table` (0 the first) has delivered `after`
// records, notes where the lines stand and, when passOver is set, marks the
// rest of the table to be passed over.
Reading ReadWithPoint(const fixture::Bytes &file, int table, int after, bool passOver,
                      Step step = Step::Read) {
  testhost::Options options;
  options.recordBreakAnswer = 1;
  testhost::TestHost host(file, options);
  Reading out;
  if (host.Open() != 0) {
    out.lines = host.lines();
    return out;
  }
  int section = -1;
  int records = 0;
  bool needSection = true;
  size_t readsAtCut = 0;
  for (int i = 0; i < 1000; ++i) {
    if (needSection) {
      if (!host.Section()) break;
      ++section;
      records = 0;
      needSection = false;
    }
    if (!out.passedOver && section == table && records == after) {
      out.passedOver = true;
      out.cut = host.lines().size();
      readsAtCut = host.stream().readPositions.size();
      if (passOver) {
        VwSaveData save;
        VwGetData(&save, host.proc());
        EXPECT_EQ(save.endOfTable, static_cast<uint32_t>(MDB_END_OF_TABLE_NO));
        save.endOfTable = MDB_END_OF_TABLE_PASS_OVER;
        VwSetData(&save, host.proc());
      }
    }
    host.TakeLastBreak();
    const bool ok = step == Step::Read ? host.Read() : host.ReadRecord(0);
    if (!ok || host.bailed()) break;
    const int32_t kind = host.TakeLastBreak();
    if (kind == MDB_BREAK_EOF) break;
    if (kind == MDB_BREAK_SECTION) needSection = true;
    if (kind == MDB_BREAK_RECORD) ++records;
    // One entry at a time: the end of the file is the first call that
    // sends nothing once the table has ended.
    if (step == Step::ReadRecord && kind == 0) {
      VwSaveData save;
      VwGetData(&save, host.proc());
      if (save.endOfTable == MDB_END_OF_TABLE_DONE) break;
    }
  }
  out.lines = host.lines();
  const auto &reads = host.stream().readPositions;
  out.readsAfterCut.assign(reads.begin() + static_cast<std::ptrdiff_t>(readsAtCut), reads.end());
  return out;
}

// The full read without the records that come after the point in its table:
// the lines up to the point, then everything from the table's section break
// (or the end-of-file break) on.
Lines FullReadPassingOver(const Reading &full) {
  auto from = std::find_if(full.lines.begin() + static_cast<std::ptrdiff_t>(full.cut),
                           full.lines.end(), [](const std::string &l) {
                             return l.rfind("Break 3", 0) == 0 || l.rfind("Break 2", 0) == 0;
                           });
  Lines want(full.lines.begin(), full.lines.begin() + static_cast<std::ptrdiff_t>(full.cut));
  want.insert(want.end(), from, full.lines.end());
  return want;
}

bool Contains(const std::vector<int> &pages, uint32_t position) {
  return std::find(pages.begin(), pages.end(), static_cast<int>(position / MDB_PAGE_SIZE)) !=
         pages.end();
}

// Every point of a table: right after its section start, in the middle of a
// data page, on a page's last row, after a forwarded row, after the last row
// but one; an empty table; the last table, where the end-of-file break
// follows at once.
TEST(PassOver, AtEveryPointTheRestIsAFullReadsRest) {
  const fixture::Database db = ThreeTables();
  struct Point {
    const char *what;
    int table;
    int after;
  } const points[] = {
      {"after the section start", 0, 0},
      {"mid page", 0, 1},
      {"end of a page", 0, 2},
      {"after a forwarded row", 0, 3},
      {"before the last row", 0, 5},
      {"a table without rows", 1, 0},
      {"last table, at its start", 2, 0},
      {"last table, mid page", 2, 1},
  };
  const auto &first = db.layout.Table("First");
  for (const Point &p : points) {
    SCOPED_TRACE(p.what);
    const Reading full = ReadWithPoint(db.image, p.table, p.after, false);
    const Reading passed = ReadWithPoint(db.image, p.table, p.after, true);
    ASSERT_TRUE(full.passedOver && passed.passedOver);
    EXPECT_EQ(passed.lines, FullReadPassingOver(full));
    EXPECT_NE(std::find(passed.lines.begin(), passed.lines.end(), "Break 2 0"), passed.lines.end());
    // Nothing of a table passed over is read, not even its memos' pages.
    if (p.table == 0) {
      for (uint32_t at : passed.readsAfterCut) {
        EXPECT_FALSE(Contains(first.dataPages, at)) << "read at " << at;
        EXPECT_FALSE(Contains(db.layout.longValuePages, at)) << "read at " << at;
      }
    }
  }
}

// VwStreamReadRecord passes over as VwStreamRead does.
TEST(PassOver, OneEntryAtATime) {
  const fixture::Database db = ThreeTables();
  for (int after : {0, 3}) {
    const Reading full = ReadWithPoint(db.image, 0, after, false, Step::ReadRecord);
    const Reading passed = ReadWithPoint(db.image, 0, after, true, Step::ReadRecord);
    EXPECT_EQ(passed.lines, FullReadPassingOver(full)) << after;
  }
}

// A table whose first data page lies beyond the file has no rows: passing
// over it is the same as reading it.
TEST(PassOver, TableWhoseDataPageIsMissing) {
  fixture::Database db = ThreeTables();
  db.SetNext(db.layout.Table("Empty").definitionPage, 0x7000);
  const Reading full = ReadWithPoint(db.image, 1, 0, false);
  const Reading passed = ReadWithPoint(db.image, 1, 0, true);
  EXPECT_EQ(passed.lines, FullReadPassingOver(full));
  EXPECT_EQ(passed.lines, full.lines);
}

// A damaged row on First's second data page stops a full read; passed over
// before that page, it never reaches the host, and the rest is what the
// intact file gives.
TEST(PassOver, DamageInATablePassedOverIsNotMet) {
  const fixture::Database intact = ThreeTables();
  fixture::Database damaged = ThreeTables();
  const fixture::RowLayout &third = damaged.layout.Table("First").rows[3];
  damaged.SetEntry(third.entry, 0x1000 | 0x7FE);  // the row header runs off the page
  const Reading full = ReadWithPoint(damaged.image, 0, 0, false);
  EXPECT_NE(std::find(full.lines.begin(), full.lines.end(), "Bail 9"), full.lines.end());
  for (int after : {0, 2}) {
    const Reading passed = ReadWithPoint(damaged.image, 0, after, true);
    EXPECT_EQ(passed.lines, ReadWithPoint(intact.image, 0, after, true).lines) << after;
  }
}

// A value other than 2 keeps its old meaning: endOfTable 1 set by a host
// still ends the file (the later tables are lost, as they always were).
TEST(PassOver, OnlyTwoPassesOver) {
  const fixture::Database db = ThreeTables();
  testhost::TestHost host(db.image);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_TRUE(host.Section());
  VwSaveData save;
  VwGetData(&save, host.proc());
  save.endOfTable = MDB_END_OF_TABLE_DONE;
  VwSetData(&save, host.proc());
  host.ClearLines();
  ASSERT_TRUE(host.Read());
  EXPECT_EQ(host.lines(), Lines({"Break 2 0"}));
}

}  // namespace

// The counts a file keeps against what was read: a table read whole whose
// rows differ from the row count its definition page keeps (bytes 36..39;
// 0 keeps none), and a catalog row met twice, are damage: one line each and
// exit 11, also with --keep-going, which keeps the records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rig/cli_harness.h"

namespace {

using namespace clitest;

constexpr size_t kPage = 2048;

uint16_t U16(const std::string &file, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(file[at]) |
                               (static_cast<uint8_t>(file[at + 1]) << 8));
}
void SetU16(std::string &file, size_t at, uint16_t v) {
  file[at] = static_cast<char>(v & 0xFF);
  file[at + 1] = static_cast<char>(v >> 8);
}

class StatedCounts : public ::testing::Test {
 protected:
  std::string Fixture(const std::string &description) {
    const std::string path = scratch_.Path("counts.mdb");
    if (!WriteFixture(path, description)) return std::string();
    return path;
  }
  Scratch scratch_;
};

TEST_F(StatedCounts, ARowCountThatDisagreesIsDamage) {
  struct Case {
    const char *what;
    const char *table;  // the table line of Middle
    int code;
  };
  const Case cases[] = {
      {"the true count", "table Middle counts", 0},
      {"no count kept", "table Middle", 0},
      {"a count of 0", "table Middle stated-rows=0", 0},
      {"a count above the rows", "table Middle stated-rows=5", 11},
      {"a count below the rows", "table Middle stated-rows=2", 11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = Fixture(std::string("table First counts\ncolumn ID long\nfill 4\n") +
                                   c.table + "\ncolumn ID long\nrow 1\nrow 2\nrow 3\n" +
                                   "table Last counts\ncolumn ID long\nfill 2\n");
    if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
    const std::string stated = std::string(c.table).substr(std::string(c.table).find('=') + 1);
    const std::string line = "mdbfilter: " + db +
                             ": damaged file: table \"Middle\": 3 rows read, " +
                             "the table says it holds " + stated;
    Result counts = RunCli({"tables", db, "--counts"});
    EXPECT_EQ(counts.code, c.code) << counts.err;
    Result csv = RunCli({"export", db, "Middle", "-o", "-"});
    EXPECT_EQ(csv.code, c.code) << csv.err;
    if (c.code == 0) {
      EXPECT_EQ(counts.out, "First\t4\nMiddle\t3\nLast\t2\n");
      EXPECT_EQ(counts.err, "");
      continue;
    }
    EXPECT_EQ(counts.err, line + "\n");
    EXPECT_EQ(csv.out, "");
    // --keep-going keeps every record and still says the file is damaged.
    Result kept = RunCli({"export", db, "Middle", "-o", "-", "--keep-going"});
    EXPECT_EQ(kept.code, 11);
    EXPECT_EQ(kept.out, "ID\r\n1\r\n2\r\n3\r\n");
    EXPECT_EQ(kept.err, line + "; its records kept\nmdbfilter: " + db +
                            ": damaged file: 1 table read in part (\"Middle\"), every other "
                            "table whole\n");
    // A table passed over is not checked: its records were not all read.
    Result names = RunCli({"tables", db});
    EXPECT_EQ(names.code, 0) << names.err;
    Result other = RunCli({"export", db, "First", "-o", "-"});
    EXPECT_EQ(other.code, 0) << other.err;
    Result limited = RunCli({"export", db, "Middle", "-o", "-", "--limit", "1"});
    EXPECT_EQ(limited.code, 0) << limited.err;
  }
}

// Two entries of the catalog's row offset table naming one row: the table
// would come twice.
TEST_F(StatedCounts, ACatalogRowMetTwiceIsDamage) {
  const std::string db =
      Fixture("table A\ncolumn ID long\nrow 1\ntable B\ncolumn ID long\nrow 2\n");
  if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
  std::string file = ReadFile(db);
  const size_t catalog = U16(file, 3 * kPage + 12) * kPage;
  const uint16_t rows = U16(file, catalog + 8);
  SetU16(file, catalog + 20 + 2 * rows, U16(file, catalog + 20 + 2 * (rows - 1)));
  SetU16(file, catalog + 8, static_cast<uint16_t>(rows + 1));
  WriteFile(db, file);
  Result r = RunCli({"tables", db, "--counts"});
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.err, "mdbfilter: " + db +
                       ": damaged file: table \"B_2\": its catalog row comes a second time\n");
}

// A real file keeps the true counts; a copy whose count is one off (a
// two-byte patch of the definition page) is damaged.
TEST(StatedCountsOfRealFiles, OneOffIsDamage) {
  if (SharedDir().empty()) GTEST_SKIP() << "no shared folder";
  Scratch scratch;
  const std::string db = scratch.Path("syntet.mdb");
  std::string file = ReadFile(SharedDir() + "/corpus/SYNTET.MDB");
  ASSERT_GT(file.size(), 24 * kPage);
  ASSERT_EQ(U16(file, 23 * kPage + 36), 288);  // its one table's definition page
  WriteFile(db, file);
  Result sound = RunCli({"tables", db, "--counts", "--codepage", "windows-1253"});
  EXPECT_EQ(sound.code, 0) << sound.err;
  SetU16(file, 23 * kPage + 36, 289);
  WriteFile(db, file);
  Result r = RunCli({"tables", db, "--counts", "--codepage", "windows-1253"});
  EXPECT_EQ(r.code, 11);
  EXPECT_NE(r.err.find(": 288 rows read, the table says it holds 289"), std::string::npos) << r.err;
}

}  // namespace

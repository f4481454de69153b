// --keep-going: when the reader gives up inside a table, the records read so
// far are kept as a partial table and the reading goes on with the next
// table, so that every sound table of a damaged file is written; the exit
// code still says the file is damaged (11) or incomplete (12).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/cli_harness.h"
#include "rig/script.h"

namespace {

using namespace clitest;

// The second row of Broken jumps past its own end: the reader gives up there.
const char *kOneDamagedTable = R"(table Alpha
column ID long
column T text 20
fill 300
table Broken
column A long
column B text 20
row 1 "x"
row 2 "abc" ; jumps=ff
row 3 "z"
table Gamma
column ID long
fill 500
)";

class Salvage : public ::testing::Test {
 protected:
  // A skip raised here also keeps the test body from running, so each test may take it that db_
  // exists. The file is written anew for each test inside its own scratch folder.
  void SetUp() override {
    db_ = scratch_.Path("damaged.mdb");
    if (!WriteFixture(db_, kOneDamagedTable)) GTEST_SKIP() << "this build has no fixture writer";
  }
  Scratch scratch_;
  std::string db_;
};

// Begins with the colon because the tests put the database path before it, and has no line end
// because --keep-going appends more. The count is 1 since row 1 was read before row 2 failed.
const std::string kGaveUp =
    ": damaged file: the reader gave up in table \"Broken\" after 1 records";

// The run fails as a whole: although Alpha's 300 rows come before the damage, not even a part of
// them may stay in the output folder.
TEST_F(Salvage, WithoutKeepGoingOneLineAndNoOutput) {
  Result r = RunCli({"convert", db_, "--output-dir", scratch_.Path("out")});
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.err, "mdbfilter: " + db_ + kGaveUp + "\n");
  EXPECT_TRUE(scratch_.List("out").empty());
  // Counting has to read the records, so it meets the damage as well; standard output stays empty
  // rather than listing Alpha's count alone.
  Result counts = RunCli({"tables", db_, "--counts"});
  EXPECT_EQ(counts.code, 11);
  EXPECT_EQ(counts.out, "");
  // Without counts no record is read, and the damaged one is not met.
  Result tables = RunCli({"tables", db_});
  EXPECT_EQ(tables.code, 0) << tables.err;
  EXPECT_EQ(tables.out, "Alpha\nBroken\nGamma\n");
  // Gamma lies behind Broken in the file, so this shows that a table asked for by name can be
  // reached past a damaged one. 501 lines are the header and 500 rows.
  Result gamma = RunCli({"export", db_, "Gamma"});
  EXPECT_EQ(gamma.code, 0) << gamma.err;
  EXPECT_EQ(Lines(gamma.out).size(), 501u);
  EXPECT_EQ(RunCli({"export", db_, "Broken"}).code, 11);
}

TEST_F(Salvage, EverySoundTableIsWrittenWithAllItsRows) {
  std::string out = scratch_.Path("damaged.sqlite");
  Result r = RunCli({"convert", db_, "-o", out, "--keep-going"});
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(Lines(r.err),
            (std::vector<std::string>{
                "mdbfilter: " + db_ + kGaveUp + "; 1 records kept as a partial table",
                "converted " + db_ + " -> " + out + " (3 tables, 801 rows; partial: Broken)",
                "mdbfilter: " + db_ +
                    ": damaged file: 1 table read in part (\"Broken\"), every other table whole",
            }));
  EXPECT_EQ(Query(out,
                  "SELECT (SELECT count(*) FROM Alpha), (SELECT count(*) FROM Broken), "
                  "(SELECT count(*) FROM Gamma)"),
            "300|1|500\n");

  Result tables = RunCli({"tables", db_, "--counts", "--keep-going"});
  EXPECT_EQ(tables.code, 11);
  EXPECT_EQ(tables.out, "Alpha\t300\nBroken\t1\tpartial\nGamma\t500\n");

  Result schema = RunCli({"schema", db_, "--keep-going"});
  EXPECT_EQ(schema.code, 0) << "schema reads no records";
  EXPECT_NE(schema.out.find("CREATE TABLE \"Gamma\""), std::string::npos);

  Result csv = RunCli({"export", db_, "--output-dir", scratch_.Path("csv"), "--keep-going"});
  EXPECT_EQ(csv.code, 11);
  EXPECT_EQ(scratch_.List("csv"),
            (std::vector<std::string>{"Alpha.csv", "Broken.csv", "Gamma.csv"}));
  EXPECT_EQ(Lines(ReadFile(scratch_.Path("csv/Gamma.csv"))).size(), 501u);
  EXPECT_EQ(ReadFile(scratch_.Path("csv/Broken.csv")), "A,B\r\n1,x\r\n");
}

// Only Alpha is counted, as it comes first and fits in the half that is kept; how much of the
// later tables survives depends on where the cut falls.
TEST_F(Salvage, ACutOffFileKeepsWhatItHasAndIsIncomplete) {
  std::string bytes = ReadFile(db_);
  std::string cut = scratch_.Path("cut.mdb");
  WriteFile(cut, bytes.substr(0, bytes.size() / 2));
  std::string out = scratch_.Path("cut.sqlite");
  Result r = RunCli({"convert", cut, "-o", out, "--keep-going"});
  EXPECT_EQ(r.code, 12) << r.err;
  EXPECT_NE(r.err.find(": incomplete: "), std::string::npos) << r.err;
  EXPECT_EQ(Query(out, "SELECT count(*) FROM Alpha"), "300\n") << "what is there is written";
}

// Cut off after 40 pages: Delta's data pages go on beyond the end, and
// the definition pages of Lost1 and Lost2 lie beyond it (their catalog rows
// are on page 5, within).
const char *kCutTables = R"(table Alpha
column ID long
fill 300
table Lost1 definition=400
column ID long
row 1
table Lost2 definition=401
column ID long
row 1
table Delta
column ID long
column T text 20
fill 6000
)";
constexpr size_t kCutAfterPages = 40;

// The database of the description, cut after `pages` pages.
std::string CutFixture(Scratch &scratch, const char *description, size_t pages) {
  std::string whole = scratch.Path("whole.mdb");
  if (!WriteFixture(whole, description)) return std::string();
  std::string cut = scratch.Path("cut.mdb");
  WriteFile(cut, ReadFile(whole).substr(0, pages * 2048));
  return cut;
}

// Every table a cut cost is named in a line of its own (with the records
// kept, and why), the end sums them up, and the counts of tables say which
// are partial.
TEST(SalvageLosses, EachTableCutShortOrLostIsNamedAndTheEndSumsThemUp) {
  Scratch scratch;
  std::string db = CutFixture(scratch, kCutTables, kCutAfterPages);
  if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
  Result tables = RunCli({"tables", db, "--counts", "--keep-going"});
  EXPECT_EQ(tables.code, 12);
  std::vector<std::string> out = Lines(tables.out);
  ASSERT_EQ(out.size(), 2u) << tables.out;
  EXPECT_EQ(out[0], "Alpha\t300");
  std::string kept = out[1].substr(6, out[1].find('\t', 6) - 6);
  EXPECT_EQ(out[1], "Delta\t" + kept + "\tpartial");
  EXPECT_LT(std::stoi(kept), 6000);
  const std::string p = "mdbfilter: " + db + ": incomplete: ";
  const std::vector<std::string> losses = {
      p + "table \"Delta\" cut short, " + kept +
          " records kept: its data pages go on at page 40, beyond the end of the file",
      p + "table \"Lost1\" lost: its definition page 400 lies beyond the end of the file",
      p + "table \"Lost2\" lost: its definition page 401 lies beyond the end of the file",
  };
  const std::string summary = p +
                              "2 tables lost (\"Lost1\", \"Lost2\"), 1 table cut short "
                              "(\"Delta\"), every other table whole; the file ends at byte 81920";
  std::vector<std::string> err = Lines(tables.err);
  ASSERT_EQ(err.size(), 4u) << tables.err;
  EXPECT_EQ(std::vector<std::string>(err.begin(), err.begin() + 3), losses);
  EXPECT_EQ(err[3].substr(0, summary.size()), summary);

  // convert and export say the same, once, and write what is there.
  std::string sqlite = scratch.Path("cut.sqlite");
  Result convert = RunCli({"convert", db, "-o", sqlite, "--keep-going"});
  EXPECT_EQ(convert.code, 12);
  err = Lines(convert.err);
  ASSERT_EQ(err.size(), 5u) << convert.err;
  EXPECT_EQ(std::vector<std::string>(err.begin(), err.begin() + 3), losses);
  EXPECT_NE(
      err[3].find("(2 tables, " + std::to_string(300 + std::stoi(kept)) + " rows; partial: Delta)"),
      std::string::npos)
      << err[3];
  EXPECT_EQ(err[4].substr(0, summary.size()), summary);
  Result alpha = RunCli({"export", db, "Alpha", "--keep-going"});
  EXPECT_EQ(alpha.code, 12);
  EXPECT_EQ(Lines(alpha.out).size(), 301u);
  err = Lines(alpha.err);
  ASSERT_EQ(err.size(), 3u) << alpha.err << "Delta was passed over: its cut is no loss here";
  EXPECT_EQ(err[0], losses[1]);

  // Without --keep-going the first loss ends the command, as before.
  Result plain = RunCli({"tables", db, "--counts"});
  EXPECT_EQ(plain.code, 12);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(Lines(plain.err).size(), 1u) << plain.err;
}

// The tables a catalog lists on a page beyond the end cannot be named: the
// catalog's cut is said instead.
TEST(SalvageLosses, ACatalogCutOffLosesTheTablesItListsThere) {
  Scratch scratch;
  // The rows of Alpha and Beta stand on catalog pages 5 and 13.
  std::string db = CutFixture(scratch, R"(catalog-rows-per-page 1
table Alpha
column ID long
fill 300
table Beta
column ID long
fill 300
)",
                              13);
  if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
  Result r = RunCli({"tables", db, "--counts", "--keep-going"});
  EXPECT_EQ(r.code, 12);
  EXPECT_EQ(r.out, "Alpha\t300\n");
  const std::string p = "mdbfilter: " + db + ": incomplete: ";
  std::vector<std::string> err = Lines(r.err);
  ASSERT_EQ(err.size(), 2u) << r.err;
  EXPECT_EQ(err[0], p + "the object catalog goes on at page 13, beyond the end of the file: the "
                        "tables it lists from there are lost");
  EXPECT_EQ(err[1].rfind(p + "the tables the catalog lists from page 13 on lost, every other "
                             "table whole; ",
                         0),
            0u)
      << err[1];
}

// The trace is replayed, so no fixture writer is needed. Lost has an empty field list, and its
// three records carry no values, so there is nothing to build a table from; the loss shows in code
// 12 and in the message.
TEST(SalvageTables, TablesWithoutColumnDescriptionsAreReportedNotConverted) {
  Scratch scratch;
  Script s;
  s.Open(0).Section("Kept", {IntegerField("n")}).Int(1).Record().SectionEnd();
  s.Section("Lost", {}).Record().Record().Record();
  s.End();
  std::string db = scratch.Path("lost.mdb");
  WriteReplayDatabase(db, s.text());
  Result r = RunReplay({"convert", db, "-o", scratch.Path("lost.sqlite"), "--keep-going"});
  EXPECT_EQ(r.code, 12) << r.err;
  EXPECT_NE(r.err.find("(1 table, 1 row)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"Lost\": 3 records without column descriptions"), std::string::npos)
      << r.err;
  // The query has no filter on type, so a leftover table or index of Lost would show up here as
  // well.
  EXPECT_EQ(Query(scratch.Path("lost.sqlite"), "SELECT name FROM sqlite_master"), "Kept\n");
}

}  // namespace

namespace {

// A table's data chain that leads back to its first page is damage met
// before any row comes twice: each row of the loop once, exit 11, and with
// --keep-going the next table whole.
TEST(SalvageOfPageChains, ALoopGivesEachRowOnce) {
  clitest::Scratch scratch;
  const std::string db = scratch.Path("loop.mdb");
  if (!clitest::WriteFixture(db,
                             "table Looping definition=12 rows-per-page=1\ncolumn ID long\n"
                             "row 1\nrow 2\nrow 3\ntable After\ncolumn ID long\nrow 9\n")) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  std::string file = clitest::ReadFile(db);
  auto u16 = [&file](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(file[at]) |
                               (static_cast<uint8_t>(file[at + 1]) << 8));
  };
  constexpr size_t kPage = 2048, kNext = 12;
  const size_t first = u16(12 * kPage + kNext);  // the definition page names it
  size_t last = first;
  while (u16(last * kPage + kNext) != 0) last = u16(last * kPage + kNext);
  ASSERT_NE(last, first);
  file[last * kPage + kNext] = static_cast<char>(first & 0xFF);
  file[last * kPage + kNext + 1] = static_cast<char>(first >> 8);
  clitest::WriteFile(db, file);

  clitest::Result counts = clitest::RunCli({"tables", db, "--counts"});
  EXPECT_EQ(counts.code, 11);
  clitest::Result kept = clitest::RunCli({"tables", db, "--counts", "--keep-going"});
  EXPECT_EQ(kept.code, 11);
  EXPECT_EQ(kept.out, "Looping\t3\tpartial\nAfter\t1\n");
  clitest::Result rows = clitest::RunCli({"export", db, "Looping", "-o", "-", "--keep-going"});
  EXPECT_EQ(rows.code, 11);
  EXPECT_EQ(rows.out, "ID\r\n1\r\n2\r\n3\r\n");
}

}  // namespace

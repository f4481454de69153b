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
  void SetUp() override {
    db_ = scratch_.Path("damaged.mdb");
    if (!WriteFixture(db_, kOneDamagedTable)) GTEST_SKIP() << "this build has no fixture writer";
  }
  Scratch scratch_;
  std::string db_;
};

const std::string kGaveUp =
    ": damaged file: the reader gave up in table \"Broken\" after 1 records";

TEST_F(Salvage, WithoutKeepGoingOneLineAndNoOutput) {
  Result r = RunCli({"convert", db_, "--output-dir", scratch_.Path("out")});
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.err, "mdbfilter: " + db_ + kGaveUp + "\n");
  EXPECT_TRUE(scratch_.List("out").empty());
  Result counts = RunCli({"tables", db_, "--counts"});
  EXPECT_EQ(counts.code, 11);
  EXPECT_EQ(counts.out, "");
  // Without counts no record is read, and the damaged one is not met.
  Result tables = RunCli({"tables", db_});
  EXPECT_EQ(tables.code, 0) << tables.err;
  EXPECT_EQ(tables.out, "Alpha\nBroken\nGamma\n");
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
  EXPECT_EQ(tables.out, "Alpha\t300\nBroken\t1\nGamma\t500\n");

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
  EXPECT_EQ(Query(scratch.Path("lost.sqlite"), "SELECT name FROM sqlite_master"), "Kept\n");
}

}  // namespace

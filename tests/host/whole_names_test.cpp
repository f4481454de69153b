// Whole table names: the filter announces 16 bytes of a name; the host reads
// the rest from the table's catalog row, and every output, table argument
// and message uses the whole name. `tables --cut-names` and `trace` show what
// the filter announced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_harness.h"

namespace {

using namespace clitest;

// As in a SYSTEM.MDB: system tables, and names that share their first 16
// bytes; one name in windows-1252 with letters beyond ASCII.
const char *kLongNames = R"(system-tables
table "Symbol Libraries and Projects Relation"
column A long
row 1
table "Symbol Libraries"
column B long
row 2
row 3
table "\xc4rger \xdcbersicht der Tabellen"
column C long
row 4
)";

const std::string kRelation = "Symbol Libraries and Projects Relation";
const std::string kUmlauts =
    "\xC3\x84rger \xC3\x9c"
    "bersicht der Tabellen";

class WholeNames : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = scratch_.Path("system.mdb");
    if (!WriteFixture(db_, kLongNames)) GTEST_SKIP() << "this build has no fixture writer";
  }
  Scratch scratch_;
  std::string db_;
};

TEST_F(WholeNames, TablesListsWholeNamesAndTheCutFormsOnRequest) {
  Result r = RunCli({"tables", db_, "--counts"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, kRelation + "\t1\nSymbol Libraries\t2\n" + kUmlauts + "\t1\n");
  Result cut = RunCli({"tables", db_, "--cut-names"});
  EXPECT_EQ(cut.out,
            "Symbol Libraries\nSymbol Libraries\n\xC3\x84rger \xC3\x9c"
            "bersicht \n");
  Result trace = RunCli({"trace", db_});
  EXPECT_NE(trace.out.find("SectionName \"Symbol Libraries\"\n"), std::string::npos);
  EXPECT_EQ(trace.out.find(kRelation), std::string::npos) << "trace is the filter's own";
}

TEST_F(WholeNames, OutputsAndTableArgumentsUseTheWholeName) {
  // Any case, for every letter of the code page.
  Result relation = RunCli({"export", db_, "symbol libraries AND projects relation"});
  ASSERT_EQ(relation.code, 0) << relation.err;
  EXPECT_EQ(relation.out, "A\r\n1\r\n");
  Result umlauts = RunCli({"export", db_,
                           "\xC3\xA4rger \xC3\xBC"
                           "bersicht der tabellen"});
  ASSERT_EQ(umlauts.code, 0) << umlauts.err;
  EXPECT_EQ(umlauts.out, "C\r\n4\r\n");
  Result shorter = RunCli({"export", db_, "Symbol Libraries"});
  EXPECT_EQ(shorter.out, "B\r\n2\r\n3\r\n") << "the table of that very name, not the cut one";

  ASSERT_EQ(RunCli({"export", db_, "--output-dir", scratch_.Path("csv")}).code, 0);
  EXPECT_EQ(
      scratch_.List("csv"),
      (std::vector<std::string>{kRelation + ".csv", "Symbol Libraries.csv", kUmlauts + ".csv"}));
  std::string out = scratch_.Path("system.sqlite");
  Result conv = RunCli({"convert", db_, "-o", out});
  ASSERT_EQ(conv.code, 0) << conv.err;
  EXPECT_EQ(Query(out, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
            kRelation + "\nSymbol Libraries\n" + kUmlauts + "\n");
  Result missing = RunCli({"export", db_, "Symbol Libraries_2"});
  EXPECT_EQ(missing.code, 4) << "no made-up name stands for a cut one";
}

}  // namespace

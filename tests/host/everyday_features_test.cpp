// What users reach for every day: a row limit on export and convert, a
// table's columns listed, the summary line of convert, and progress on a
// terminal (and nothing of it elsewhere).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "rig/cli_harness.h"

namespace {

using namespace clitest;

// Every Access type, formats of both kinds, and two more tables.
const char *kThings = R"(table Things
column ID long
column Code text 8
column Price currency format=Currency
column Born date format="Medium Date"
column When date format="dd/mm/yy"
column Notes memo
column Pic ole
column Ok yesno
column B byte
column N integer format=Fixed
column Ratio double format=Percent
column S single format="General Number"
column Raw binary 16
fill 30
table More
column ID long
fill 5
table Empty
column ID long
)";

std::string ShellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class Everyday : public ::testing::Test {
 protected:
  std::string Fixture(const std::string &name, const std::string &description) {
    std::string path = scratch_.Path(name);
    if (!WriteFixture(path, description)) return std::string();
    return path;
  }
  Scratch scratch_;
};

TEST_F(Everyday, ColumnsListsNameTypeSizeAndFormat) {
  const std::string header = "name\ttype\tsize\tformat\n";
  const std::string common =
      "ID\tLong Integer\t4\t\nCode\tText\t8\t\nPrice\tCurrency\t8\tCurrency\n"
      "Born\tDate/Time\t8\tMedium Date\n";
  const std::string rest =
      "Notes\tMemo\t\t\nPic\tOLE Object\t\t\nOk\tYes/No\t1\t\nB\tByte\t1\t\n"
      "N\tInteger\t2\tFixed\nRatio\tDouble\t8\tPercent\n"
      "S\tSingle\t4\tGeneral Number or Standard\nRaw\tBinary\t16\t\n";
  struct Case {
    const char *variant;
    const char *when;  // the custom format: kept by the older variant only
  } cases[] = {{"variant 1\n", "When\tDate/Time\t8\tcustom\n"},
               {"variant 2\n", "When\tDate/Time\t8\t\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.variant);
    std::string db = Fixture("things.mdb", std::string(c.variant) + kThings);
    if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
    Result r = RunCli({"columns", db, "THINGS"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, header + common + c.when + rest);
    EXPECT_EQ(RunCli({"columns", db, "empty"}).out, header + "ID\tLong Integer\t4\t\n");
  }
  std::string db = scratch_.Path("things.mdb");
  struct Error {
    std::vector<std::string> args;
    int code;
    std::string said;
  } errors[] = {
      {{"columns", db}, 2, "columns takes a FILE and one TABLE"},
      {{"columns", db, "More", "Things"}, 2, "columns takes a FILE and one TABLE"},
      {{"columns", db, "Nowhere"}, 4, db + ": no table named \"Nowhere\""},
  };
  for (const Error &e : errors) {
    Result r = RunCli(e.args);
    EXPECT_EQ(r.code, e.code);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("mdbfilter: " + e.said, 0), 0u) << r.err;
  }
}

TEST_F(Everyday, LimitKeepsTheFirstRowsOfEachTable) {
  std::string db = Fixture("things.mdb", kThings);
  if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
  struct Case {
    std::vector<std::string> args;
    size_t lines;  // of the output
  } cases[] = {
      {{"export", db, "Things", "--limit", "3"}, 1 + 3},
      {{"export", db, "Things", "--limit", "0"}, 1},
      {{"export", db, "More", "--limit", "99"}, 1 + 5},
      {{"export", db, "--format", "jsonl", "--limit", "2"}, 2 + 2},
      {{"export", db, "Things", "--format", "tsv", "--no-header", "--limit", "7"}, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[2] + " " + c.args.back());
    Result r = RunCli(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), c.lines);
  }
  Result first = RunCli({"export", db, "Things", "--limit", "4"});
  Result all = RunCli({"export", db, "Things"});
  EXPECT_EQ(all.out.substr(0, first.out.size()), first.out) << "the first rows, in order";

  Result sql = RunCli({"export", db, "--format", "sql", "--limit", "1"});
  ASSERT_EQ(sql.code, 0) << sql.err;
  EXPECT_EQ(ExecuteThenQuery(sql.out,
                             "SELECT (SELECT count(*) FROM Things), (SELECT count(*) "
                             "FROM More), (SELECT count(*) FROM Empty)"),
            "1|1|0\n");
  const std::string out = scratch_.Path("things.sqlite");
  Result conv = RunCli({"convert", db, "-o", out, "--limit", "2"});
  ASSERT_EQ(conv.code, 0) << conv.err;
  EXPECT_EQ(Query(out, "SELECT (SELECT count(*) FROM Things), (SELECT count(*) FROM More)"),
            "2|2\n");
  EXPECT_NE(conv.err.find("(3 tables, 4 rows)"), std::string::npos) << conv.err;

  Result bad = RunCli({"export", db, "Things", "--limit", "-1"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.err, "mdbfilter: --limit takes a number, not '-1'\n");
}

// The progress line on a terminal, through a pseudo-terminal that `script`
// gives the program: drawn, and erased before the end. Standard error that
// is no terminal gets nothing.
TEST_F(Everyday, ProgressShowsOnATerminalOnly) {
  // Bare has no columns: convert warns about it while its progress is shown.
  std::string db =
      Fixture("big.mdb", "table Big\ncolumn ID long\ncolumn T text 40\nfill 20000\ntable Bare\n");
  if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"export", db, "Big", "-o", scratch_.Path("big.csv")}, "exporting Big"},
      {{"export", db, "--output-dir", scratch_.Path("dir")}, "exporting Big"},
      {{"convert", db, "-o", scratch_.Path("big.sqlite"), "--force"}, "converting: 0 of 1 done"},
  };
  const bool haveScript = std::system("command -v script >/dev/null 2>&1") == 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    Result plain = RunCli(c.args);
    ASSERT_EQ(plain.code, 0) << plain.err;
    if (c.args[0] == "export") {
      EXPECT_EQ(plain.err, "");
    }
    EXPECT_EQ(c.args[0] == "convert",
              plain.err.find("\"Bare\" has no columns") != std::string::npos)
        << plain.err;
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
    if (!haveScript) continue;
    std::string command = ShellQuote(MDBFILTER_CLI);
    for (const std::string &a : c.args) command += " " + ShellQuote(a);
    const std::string transcript = scratch_.Path("transcript");
    ASSERT_EQ(std::system(("script -q -e -c " + ShellQuote(command) + " /dev/null </dev/null >" +
                           ShellQuote(transcript))
                              .c_str()),
              0);
    std::string seen = ReadFile(transcript);
    EXPECT_NE(seen.find("\r\033[K" + c.line), std::string::npos) << seen;
    // Erased at the end: what follows the last erase is a whole line, or
    // nothing.
    size_t lastErase = seen.rfind("\r\033[K");
    ASSERT_NE(lastErase, std::string::npos);
    std::string after = seen.substr(lastErase + 4);
    EXPECT_TRUE(after.empty() || after.back() == '\n') << seen;
    // Every other line begins a line of its own, the progress erased.
    for (const char *said : {"mdbfilter: ", "converted "}) {
      for (size_t at = seen.find(said); at != std::string::npos; at = seen.find(said, at + 1)) {
        EXPECT_TRUE(at == 0 || seen[at - 1] == '\n' ||
                    (at >= 4 && seen.compare(at - 4, 4, "\r\033[K") == 0))
            << seen;
      }
    }
  }
  // With the rows on the terminal, no progress line among them.
  if (haveScript) {
    const std::string transcript = scratch_.Path("rows");
    std::string command =
        ShellQuote(MDBFILTER_CLI) + " export " + ShellQuote(db) + " Big --limit 2";
    ASSERT_EQ(std::system(("script -q -e -c " + ShellQuote(command) + " /dev/null </dev/null >" +
                           ShellQuote(transcript))
                              .c_str()),
              0);
    EXPECT_EQ(ReadFile(transcript).find("exporting"), std::string::npos);
  }
}

}  // namespace

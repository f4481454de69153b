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

// Single quotes stop the shell from reading anything inside them, so only the quote itself needs
// care: it closes the string, adds an escaped quote and opens the string again. For example, it's
// becomes 'it'\''s'. The result can be quoted once more, which the pseudo-terminal test relies on.
std::string ShellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// GoogleTest builds a new fixture object for each test, so each has its own Scratch and the file
// names used by one test do not meet those of another.
class Everyday : public ::testing::Test {
 protected:
  // Returns the path of the written database, or an empty string when WriteFixture fails. Callers
  // must check for the empty string and skip before they pass the path to the program. The same
  // name used twice in one test gives the same path.
  std::string Fixture(const std::string &name, const std::string &description) {
    std::string path = scratch_.Path(name);
    if (!WriteFixture(path, description)) return std::string();
    return path;
  }
  Scratch scratch_;
};

// Lines of columns for columns the database declares nothing more of.
std::string WithoutFacts(const std::string &lines) {
  std::string out;
  // Five tabs before each line end add the five empty fields from required to description. The
  // line "ID\tLong Integer\t4\t" has three tabs and gets eight, which matches the nine names of
  // the header.
  for (char c : lines) out += c == '\n' ? std::string("\t\t\t\t\t\n") : std::string(1, c);
  return out;
}

TEST_F(Everyday, ColumnsListsNameTypeSizeAndFormat) {
  const std::string header =
      "name\ttype\tsize\tformat\trequired\tautonumber\tdefault\tvalidation\tdescription\n";
  // The expected lines follow the column order of kThings. They are split here because When, the
  // fifth column, is the one whose line differs between the variants; its line goes between common
  // and rest.
  const std::string common =
      "ID\tLong Integer\t4\t\nCode\tText\t8\t\nPrice\tCurrency\t8\tCurrency\n"
      "Born\tDate/Time\t8\tMedium Date\n";
  // Memo and OLE columns have no size, so their size and format fields are both empty. S is
  // declared as "General Number", yet the listing is expected to name two formats for it.
  const std::string rest =
      "Notes\tMemo\t\t\nPic\tOLE Object\t\t\nOk\tYes/No\t1\t\nB\tByte\t1\t\n"
      "N\tInteger\t2\tFixed\nRatio\tDouble\t8\tPercent\n"
      "S\tSingle\t4\tGeneral Number or Standard\nRaw\tBinary\t16\t\n";
  struct Case {
    const char *variant;
    const char *when;  // the custom format: kept by the older variant only
  } cases[] = {{"variant 1\n", "When\tDate/Time\t8\tcustom\n"},
               {"variant 2\n", "When\tDate/Time\t8\t\n"}};
  // Both passes write to the same path, so after the loop the file there is the one of variant 2.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.variant);
    std::string db = Fixture("things.mdb", std::string(c.variant) + kThings);
    if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
    // The table is declared as Things and asked for as THINGS, and below Empty is asked for as
    // empty: names must match without regard to case. Empty also shows that a table without rows
    // still lists its columns.
    Result r = RunCli({"columns", db, "THINGS"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, header + WithoutFacts(common + c.when + rest));
    EXPECT_EQ(RunCli({"columns", db, "empty"}).out,
              header + WithoutFacts("ID\tLong Integer\t4\t\n"));
  }
  // The error cases use the database the loop wrote last. It has to exist for the Nowhere case,
  // whose message is about the table and not about the file.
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
    // rfind with position 0 can only match at the start, so this tests that the message begins
    // with the text and leaves its ending open.
    EXPECT_EQ(r.err.rfind("mdbfilter: " + e.said, 0), 0u) << r.err;
  }
}

// The limit counts rows for each table separately and never counts the header. It is checked
// through line counts, through the order of rows, and through the tables that SQL and convert
// produce.
TEST_F(Everyday, LimitKeepsTheFirstRowsOfEachTable) {
  std::string db = Fixture("things.mdb", kThings);
  if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
  // CSV has one header line, so limit 3 gives 4 lines and limit 0 leaves the header alone. A limit
  // of 99 gives the 5 rows that More has. JSON Lines has no header and here takes the whole
  // database: 2 rows of Things, 2 of More and none of Empty make 4.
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
  // The full export must begin with the limited one byte for byte, so a limit may change neither
  // the order of rows nor how they are written.
  Result first = RunCli({"export", db, "Things", "--limit", "4"});
  Result all = RunCli({"export", db, "Things"});
  EXPECT_EQ(all.out.substr(0, first.out.size()), first.out) << "the first rows, in order";

  // The SQL is executed, not just searched. Empty must still be created: without its table the
  // last count would be an error instead of 0.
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
  // The summary counts the rows written, 2 + 2 + 0, not the 35 the database holds, and it includes
  // the table without rows.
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
  // Each case runs twice with the same arguments, first plainly and then under script, so convert
  // has --force for the output that exists by the second run. Its progress is expected to count
  // one table, although the file declares both Big and Bare.
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"export", db, "Big", "-o", scratch_.Path("big.csv")}, "exporting Big"},
      {{"export", db, "--output-dir", scratch_.Path("dir")}, "exporting Big"},
      {{"convert", db, "-o", scratch_.Path("big.sqlite"), "--force"}, "converting: 0 of 1 done"},
  };
  // Without script there is no pseudo-terminal to be had; the plain runs are still checked and the
  // terminal half is left out.
  const bool haveScript = std::system("command -v script >/dev/null 2>&1") == 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    Result plain = RunCli(c.args);
    ASSERT_EQ(plain.code, 0) << plain.err;
    if (c.args[0] == "export") {
      EXPECT_EQ(plain.err, "");
    }
    // Comparing the two truths checks both directions: convert must warn about Bare even when no
    // progress is shown, and export must not.
    EXPECT_EQ(c.args[0] == "convert",
              plain.err.find("\"Bare\" has no columns") != std::string::npos)
        << plain.err;
    // The progress line is drawn after a carriage return, so a single one in this output would
    // mean that progress reached something that is no terminal.
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
    if (!haveScript) continue;
    // Quoted twice: here each argument for the shell that script starts, and below the whole
    // command, so that the shell of std::system hands it to script as one argument.
    std::string command = ShellQuote(MDBFILTER_CLI);
    for (const std::string &a : c.args) command += " " + ShellQuote(a);
    const std::string transcript = scratch_.Path("transcript");
    // With -e script returns the exit status of the command, so 0 means that the program succeeded
    // too. The typescript file goes to /dev/null; what the terminal showed is taken from the
    // standard output of script.
    ASSERT_EQ(std::system(("script -q -e -c " + ShellQuote(command) + " /dev/null </dev/null >" +
                           ShellQuote(transcript))
                              .c_str()),
              0);
    std::string seen = ReadFile(transcript);
    // The carriage return goes back to the first column and the escape sequence clears to the end
    // of the line, so each drawing replaces the one before it.
    EXPECT_NE(seen.find("\r\033[K" + c.line), std::string::npos) << seen;
    // Erased at the end: what follows the last erase is a whole line, or
    // nothing.
    size_t lastErase = seen.rfind("\r\033[K");
    // This must be an ASSERT: with npos, adding 4 below would wrap round to a small offset and the
    // check would look at the wrong text. The 4 is the length of the erase sequence in bytes.
    ASSERT_NE(lastErase, std::string::npos);
    std::string after = seen.substr(lastErase + 4);
    // The terminal turns a line feed into CR LF, but the last byte is still the line feed.
    EXPECT_TRUE(after.empty() || after.back() == '\n') << seen;
    // Every other line begins a line of its own, the progress erased.
    for (const char *said : {"mdbfilter: ", "converted "}) {
      for (size_t at = seen.find(said); at != std::string::npos; at = seen.find(said, at + 1)) {
        // A message may start the transcript, follow a line end, or come straight after an erase.
        // The tests on at come first so that neither at - 1 nor at - 4 goes below zero.
        EXPECT_TRUE(at == 0 || seen[at - 1] == '\n' ||
                    (at >= 4 && seen.compare(at - 4, 4, "\r\033[K") == 0))
            << seen;
      }
    }
  }
  // With the rows on the terminal, no progress line among them.
  if (haveScript) {
    const std::string transcript = scratch_.Path("rows");
    // No -o here: the rows themselves go to the terminal, where a progress line would be mixed
    // with them.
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

// A file without user tables (reports, forms, only the engine's tables) has
// its facts all the same; the exit code still says there is no table.
TEST_F(Everyday, InfoOfAFileWithoutUserTablesSaysWhatItKnows) {
  std::string db = Fixture("reports.mdb", "system-tables\nobject report Sales\n");
  if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
  Result r = RunCli({"info", db});
  // The refusal goes to standard error and the exit code, while the facts are still expected on
  // standard output.
  EXPECT_EQ(r.code, 10);
  EXPECT_EQ(r.err, "mdbfilter: " + db + ": the database has no user tables\n");
  std::vector<std::string> lines = Lines(r.out);
  // A last line that begins with "detector: " may be there or not, and its text is not checked. It
  // is taken off so that the other lines can be compared exactly.
  if (!lines.empty() && lines.back().rfind("detector: ", 0) == 0) lines.pop_back();
  // Size and page count are worked out from the file as written, so the expectation holds if the
  // fixture grows: 20480 bytes, for example, would be 10 pages.
  size_t size = ReadFile(db).size();
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "file: " + db, "layout: 2048-byte pages (Access 1.x and 2.0)", "variant: 1 (older)",
                "size: " + std::to_string(size) + " bytes", "pages: " + std::to_string(size / 2048),
                "tables: 0", "rows: 0", "code page: windows-1252 (default)"}));
}

// The peer tools' habits: line ends, date forms, Yes/No as words, text kept
// from spreadsheet formulas, a schema or database of one's own; each in the
// formats it applies to, and refused by the others.
TEST_F(Everyday, ThePeerToolsHabitsInTheFormatsTheyApplyTo) {
  // The date is a count of days from 1899-12-30. Day 36530 is 2000-01-05, and 0.7549652778 of
  // 86400 seconds is 65229 seconds, or 18:07:09. The names start with = and -, which spreadsheets
  // read as the start of a formula. The second row has a null date.
  std::string db = Fixture("habits.mdb", R"(table T
column ID long
column Ok yesno
column When date
column Name text 20
row 1 true 36530.7549652778 "=cmd"
row 2 false null "-x"
)");
  if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
  const std::vector<std::string> habits = {"--date-format", "%d.%m.%Y", "--boolean-words",
                                           "--spreadsheet-safe"};
  // By default CSV ends lines with CR LF, writes Yes/No as 1 and 0 and leaves a null empty; TSV
  // ends them with LF and writes \N. The JSON forms have true, false and null without any option.
  // The dash in %-d drops the leading zero, giving 5 and not 05.
  struct Case {
    std::vector<std::string> options;
    std::string expected;  // the whole output
  } cases[] = {
      {{"--format", "csv"}, "ID,Ok,When,Name\r\n1,1,2000-01-05 18:07:09,=cmd\r\n2,0,,-x\r\n"},
      {{"--format", "csv", "--line-ending", "lf"},
       "ID,Ok,When,Name\n1,1,2000-01-05 18:07:09,=cmd\n2,0,,-x\n"},
      {{"--format", "csv", "--line-ending", "crlf"},
       "ID,Ok,When,Name\r\n1,1,2000-01-05 18:07:09,=cmd\r\n2,0,,-x\r\n"},
      {{"--format", "csv", "HABITS"},
       "ID,Ok,When,Name\r\n1,true,05.01.2000,'=cmd\r\n2,false,,'-x\r\n"},
      {{"--format", "tsv", "HABITS"},
       "ID\tOk\tWhen\tName\n1\ttrue\t05.01.2000\t'=cmd\n2\tfalse\t\\N\t'-x\n"},
      {{"--format", "jsonl", "--date-format", "%-d %b %Y, %H.%M"},
       "{\"ID\":1,\"Ok\":true,\"When\":\"5 Jan 2000, 18.07\",\"Name\":\"=cmd\"}\n"
       "{\"ID\":2,\"Ok\":false,\"When\":null,\"Name\":\"-x\"}\n"},
      {{"--format", "json", "--date-format", "%F"},
       "{\n\"T\": [\n{\"ID\":1,\"Ok\":true,\"When\":\"2000-01-05\",\"Name\":\"=cmd\"},\n"
       "{\"ID\":2,\"Ok\":false,\"When\":null,\"Name\":\"-x\"}\n]\n}\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"export", db, "T"};
    for (const std::string &o : c.options) {
      // HABITS is a word of this table only. It is replaced by the four arguments of habits and
      // never reaches the program.
      if (o == "HABITS") {
        args.insert(args.end(), habits.begin(), habits.end());
      } else {
        args.push_back(o);
      }
    }
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.expected) << args[4];
  }
  // Most of these pair an option with a format that does not take it. The last two pair CSV with
  // options it does take, but with values that are refused: the line ending cr and a date format
  // containing %z.
  const std::vector<std::vector<std::string>> refused = {
      {"--format", "tsv", "--line-ending", "lf"},  {"--format", "json", "--boolean-words"},
      {"--format", "jsonl", "--spreadsheet-safe"}, {"--format", "sql", "--date-format", "%F"},
      {"--format", "sql", "--boolean-words"},      {"--format", "csv", "--schema-name", "s"},
      {"--format", "sql", "--schema-name", "s"},  // sqlite has no schemas
      {"--format", "csv", "--line-ending", "cr"},  {"--format", "csv", "--date-format", "%Y %z"},
  };
  for (const std::vector<std::string> &options : refused) {
    std::vector<std::string> args = {"export", db, "T"};
    args.insert(args.end(), options.begin(), options.end());
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 2) << options[1] << " " << options[2];
    // Empty output shows that the options are checked before anything is written, so not even a
    // header comes out ahead of the refusal.
    EXPECT_EQ(r.out, "");
  }
}

// --schema-name: the tables made and filled in a PostgreSQL schema or a
// MySQL database of that name, made when missing; rows only go into one
// that exists.
TEST_F(Everyday, SchemaNamePutsTheTablesIntoASchemaOrDatabase) {
  std::string db = Fixture("schema.mdb", "table T\ncolumn ID long\nrow 1\n");
  if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
  // Only the beginning of the output is compared. A quote character inside a name is doubled, so a
  // name ending in "1" ends in three quotes: two for its own and one that closes it. The schema is
  // chosen before the transaction opens. With --no-create the CREATE SCHEMA line is gone, but
  // search_path is still set, so that COPY fills the table in that schema.
  struct Case {
    std::vector<std::string> args;
    std::string begins;
  } cases[] = {
      {{"schema", db, "--dialect", "postgres", "--schema-name", "Archiv \"1\""},
       "CREATE SCHEMA IF NOT EXISTS \"Archiv \"\"1\"\"\";\nSET search_path TO \"Archiv "
       "\"\"1\"\"\";\n\nCREATE TABLE \"T\""},
      {{"schema", db, "--dialect", "mysql", "--schema-name", "Archiv `1`"},
       "SET NAMES utf8mb4;\nCREATE DATABASE IF NOT EXISTS `Archiv ``1```;\nUSE `Archiv "
       "``1```;\n\nCREATE TABLE `T`"},
      {{"export", db, "--format", "sql", "--dialect", "postgres", "--schema-name", "a"},
       "SET client_encoding = 'UTF8';\nCREATE SCHEMA IF NOT EXISTS \"a\";\nSET search_path TO "
       "\"a\";\nBEGIN;\n\nCREATE TABLE \"T\""},
      {{"export", db, "--format", "sql", "--dialect", "postgres", "--schema-name", "a",
        "--no-create"},
       "SET client_encoding = 'UTF8';\nSET search_path TO \"a\";\nBEGIN;\n\nCOPY \"T\""},
      {{"export", db, "--format", "sql", "--dialect", "mysql", "--schema-name", "a"},
       "SET NAMES utf8mb4;\nCREATE DATABASE IF NOT EXISTS `a`;\nUSE `a`;\nSTART TRANSACTION;\n"},
  };
  for (const Case &c : cases) {
    Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, c.begins.size()), c.begins);
  }
  // Three refusals: no dialect given, so the default one without schemas applies; an empty name;
  // and 65 characters, one more than MySQL allows.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"schema", db, "--schema-name", "a"},
        std::vector<std::string>{"schema", db, "--dialect", "postgres", "--schema-name", ""},
        std::vector<std::string>{"schema", db, "--dialect", "mysql", "--schema-name",
                                 std::string(65, 'x')}}) {
    EXPECT_EQ(RunCli(args).code, 2) << args.back();
  }
  // MySQL counts a name's characters: 64 Greek letters fit, 65 do not.
  std::string alphas;
  // Each letter is two bytes in UTF-8, so the 64 that fit are 128 bytes. A limit counted in bytes
  // would refuse them, although the 65 x's above cannot tell the two ways of counting apart.
  for (int i = 0; i < 64; ++i) alphas += "\xCE\xB1";
  EXPECT_EQ(RunCli({"schema", db, "--dialect", "mysql", "--schema-name", alphas}).code, 0);
  EXPECT_EQ(RunCli({"schema", db, "--dialect", "mysql", "--schema-name", alphas + "\xCE\xB1"}).code,
            2);
}

// A memo that delivers no byte (a long value of length 0) is null in every
// output, as an empty text and a memo of length 0 in the row are.
TEST_F(Everyday, AnEmptyMemoIsNullInEveryOutput) {
  // Rows 1 and 2 hold the same empty text and differ only in how the empty memo is stored. Row 3
  // has real values, which shows that the others are not null merely because every value is.
  std::string db = Fixture("memos.mdb", R"(table M
column ID long
column T text 10
column N memo
row 1 "" lv""
row 2 "" in""
row 3 "x" "y"
)");
  if (db.empty()) GTEST_SKIP() << "this build has no fixture writer";
  // CSV gets --null NULL because a null is otherwise an empty field there, which looks the same as
  // an empty text. TSV and JSON Lines have a null of their own.
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {{"--format", "csv", "--null", "NULL"}, "ID,T,N\r\n1,NULL,NULL\r\n2,NULL,NULL\r\n3,x,y\r\n"},
      {{"--format", "tsv"}, "ID\tT\tN\n1\t\\N\t\\N\n2\t\\N\t\\N\n3\tx\ty\n"},
      {{"--format", "jsonl"},
       "{\"ID\":1,\"T\":null,\"N\":null}\n{\"ID\":2,\"T\":null,\"N\":null}\n"
       "{\"ID\":3,\"T\":\"x\",\"N\":\"y\"}\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"export", db, "M"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.expected) << c.options[1];
  }
  // The searched text runs across two rows, so it also expects them in one INSERT, separated by a
  // comma and a line feed.
  Result sql = RunCli({"export", db, "--format", "sql"});
  EXPECT_NE(sql.out.find("VALUES (1, NULL, NULL),\n(2, NULL, NULL),"), std::string::npos)
      << sql.out;
  std::string out = scratch_.Path("memos.sqlite");
  Result convert = RunCli({"convert", db, "-o", out, "--quiet"});
  ASSERT_EQ(convert.code, 0) << convert.err;
  // quote() gives NULL for a null and '' for an empty text, so an empty string stored by mistake
  // would show.
  EXPECT_EQ(Query(out, "SELECT ID, quote(T), quote(N) FROM M"),
            "1|NULL|NULL\n2|NULL|NULL\n3|'x'|'y'\n");
}

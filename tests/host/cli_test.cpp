// The built `mdbfilter`, run as a user runs it, on databases played by the
// stand-in filter: every command's output, the errors and exit codes, and the
// parallel conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "rig/cli_harness.h"
#include "rig/script.h"

namespace {

using clitest::Lines;
using clitest::Result;
using clitest::RunReplay;
using clitest::Scratch;
using clitest::Script;
using namespace clitest;

// The order here is the order of the values in each record that Shop() plays, and of the columns
// in kCustomersCsv and the schema tests, so a change in one needs the same change in the others.
// "Seen" is described as a text of 8 bytes but is played a double. That is the case of a date that
// reaches the output as text, and its column becomes VARCHAR(19), the length of "1899-12-30
// 12:00:00".
const std::vector<FieldDef> kCustomerFields = {
    IntegerField("ID"),   TextField("Name", 30), YesNoField("Active"), CurrencyField("Price"),
    SingleField("Ratio"), DoubleField("Amount"), DateField("Born"),    MemoField("Notes"),
    BinaryField("Photo"), TextField("Seen", 8),
};

// Customers: every kind of field, two records; then two tables that arrive
// with the same name (and a column called "table").
Script Shop() {
  // The values go in by their stored form. A currency is a whole number of ten-thousandths, so
  // Int(10000) is 1.0000 and Int(-5) is -0.0005. A date is a count of days from 1899-12-30, so
  // 36526.75 is 2000-01-01 at three quarters of the day, 18:00:00. The yes/no value 64 comes out
  // as 1 or true, so the tests also hold that a yes need not be stored as 1.
  Script s;
  s.Open(0).Section("Customers", kCustomerFields);
  s.Int(1).Text("Ann, \"A\" Smith").Int(64).Int(10000).Single(0.1f).Double(2.5).Double(36526.75);
  // These three values fill Notes, Photo and Seen. The 0.5 for Seen is half a day after day zero,
  // expected as 1899-12-30 12:00:00.
  s.Memo(std::string(130, 'x')).Null().Double(0.5).Record();
  // The byte EB is an e with diaeresis in windows-1252, the default code page, and must come out
  // as the UTF-8 pair C3 AB. The empty memo stands between real nulls because it is expected to be
  // written just as they are.
  s.Int(-7).Text("Zo\xEB").Int(0).Int(-5).Null().Null().Null().Memo("").Null().Null().Record();
  s.SectionEnd();
  s.Section("Orders", {TextField("table"), IntegerField("N")}).Text("a").Int(1).Record();
  s.SectionEnd();
  // The second Orders has no record, so it tests two things at once: the renaming to Orders_2, and
  // a table with no rows, which must still appear in listings, schemas and outputs that hold a
  // whole database.
  s.Section("Orders", {TextField("table"), IntegerField("N")});
  s.End();
  return s;
}

// What the two records of Shop() must become, byte for byte. Lines end in CR LF, a quote inside a
// quoted value is doubled, and a null is nothing between two delimiters. The name is quoted
// because it holds both a comma and quotes.
const std::string kCustomersCsv =
    "ID,Name,Active,Price,Ratio,Amount,Born,Notes,Photo,Seen\r\n"
    "1,\"Ann, \"\"A\"\" Smith\",1,1.0000,0.1,2.5,2000-01-01 18:00:00," +
    std::string(130, 'x') +
    ",,1899-12-30 12:00:00\r\n"
    "-7,Zo\xC3\xAB,0,-0.0005,,,,,,\r\n";

// googletest builds a new fixture object for each test, so each one starts with its own scratch_
// and may reuse file names such as "shop.mdb" without meeting another test's files.
class Cli : public ::testing::Test {
 protected:
  std::string Database(const std::string &name, const Script &script) {
    std::string path = scratch_.Path(name);
    WriteReplayDatabase(path, script.text());
    return path;
  }
  Scratch scratch_;
};

TEST_F(Cli, TraceOfAPlayedDatabaseIsItsScript) {
  // The double-byte text is given as two literals because a hex escape takes in as many hex digits
  // as follow it: "\xA0A" would be one escape and not the byte A0 followed by an A. The last
  // character has the trail byte 42, which is also an ASCII letter, so a reader that took bytes
  // singly would split it.
  Script dbcs;
  dbcs.Open(0)
      .Section("DBCS", {TextField("T"), MemoField("M")}, 0x13a40000)
      .Text(
          "\x82\xA0"
          "A\x9F\x42",
          true)
      .Memo(std::string(300, 'm'))
      .Record()
      .End();
  Script bail;
  bail.Open(0).Section("T", {IntegerField("n")}).Int(1).Record().Int(2).Bail();
  Script refused;
  refused.Open(9);
  // The three scripts end in different ways: a normal end, a reader that gives up within a record,
  // and a file that is refused at opening. The trace has to repeat each of them line for line and
  // exit with 0, since it reports what the reader did and does not judge it. The break answer is
  // varied to show that it changes nothing in these scripts' traces.
  for (const Script *s : {&dbcs, &bail, &refused}) {
    std::string db = Database("t.mdb", *s);
    for (const char *answer : {"0", "1", "7"}) {
      SCOPED_TRACE(answer);
      Result r = RunReplay({"trace", db, "--break-answer", answer, "--charset", "sjis"});
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(Lines(r.out), Lines(s->text()));
    }
  }
}

TEST_F(Cli, ExportCsvQuotesAndWritesEveryValue) {
  std::string db = Database("shop.mdb", Shop());
  Result r = RunReplay({"export", db, "Customers"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, kCustomersCsv);

  // Each case compares just the start of the output, enough to show what its options change. With
  // "." as the delimiter the values are expected in quotes, even a 1 that holds no dot, while the
  // header names stay bare. TSV ends its lines in LF alone and leaves quotes as they are.
  struct Case {
    std::vector<std::string> options;
    std::string firstLines;
  } cases[] = {
      {{"--no-header"}, "1,\"Ann, \"\"A\"\" Smith\",1,1.0000,0.1"},
      {{"--delimiter", ";"},
       "ID;Name;Active;Price;Ratio;Amount;Born;Notes;Photo;Seen\r\n"
       "1;\"Ann, \"\"A\"\" Smith\";1;"},
      {{"--delimiter", "."},
       "ID.Name.Active.Price.Ratio.Amount.Born.Notes.Photo.Seen\r\n"
       "\"1\".\"Ann, \"\"A\"\" Smith\".\"1\".\"1.0000\""},
      {{"--null", "NULL", "--no-header"}, "1,\"Ann, \"\"A\"\" Smith\",1,1.0000,0.1,2.5,"},
      {{"--format", "tsv"},
       "ID\tName\tActive\tPrice\tRatio\tAmount\tBorn\tNotes\tPhoto\tSeen\n"
       "1\tAnn, \"A\" Smith\t1\t"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"export", db, "customers"};  // case does not matter
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result e = RunReplay(args);
    ASSERT_EQ(e.code, 0) << e.err;
    // The output is cut to the length of the expected text, so what follows that prefix is not
    // checked here; the full text was compared above for the default options.
    EXPECT_EQ(e.out.substr(0, c.firstLines.size()), c.firstLines) << c.options[0];
  }
  Result nulls = RunReplay({"export", db, "Customers", "--null", "NULL", "--no-header"});
  // The memo that arrives with no byte is null, as the empty text is.
  EXPECT_EQ(Lines(nulls.out)[1], "-7,Zo\xC3\xAB,0,-0.0005,NULL,NULL,NULL,NULL,NULL,NULL");
}

// TSV is COPY's text format: one line per record whatever the values hold,
// backslash escapes instead of quotes, \N for a null unless --null says.
TEST_F(Cli, ExportTsvEscapesAsCopyDoes) {
  // The table's name holds a tab, followed by "ab", and so does the first column's. The header
  // must write the tab as an escape, and the message about the NUL must do so too, or one line
  // would break into odd columns.
  Script s;
  s.Open(0).Section("T\tab", {TextField("a\tb"), TextField("Text"), IntegerField("N")});
  // This record mixes the characters that need an escape with some that do not. The second text is
  // the word NULL, which is plain data by default and clashes only when --null names the same
  // word.
  s.Text("tab\there, line\nend, cr\r, back\\slash \\N \"quoted\"").Text("NULL").Int(1).Record();
  s.Text("\b\f\v\x01\x7f").Null().Null().Record();
  // The length 8 is given because the text has a NUL in its middle: 3 letters, the NUL, 4 letters.
  // Without the length the string would end after "nul". The next value is a backslash and an N as
  // real text, which must not be mistaken for the default null.
  s.Text(std::string("nul\0byte", 8)).Text("\\N").Int(-2).Record().End();
  std::string db = Database("t.mdb", s);
  // A null and a text must never read the same. When a written text equals the null text, its
  // first byte is replaced by a backslash and three octal digits: N is 4E, octal 116, so NULL
  // becomes \116ULL, and a backslash is 5C, octal 134, so \\N becomes \134N. COPY turns the octal
  // back into the byte, so the value survives.
  struct Case {
    std::vector<std::string> options;
    std::string out;
  } cases[] = {
      {{},
       "a\\tb\tText\tN\n"
       "tab\\there, line\\nend, cr\\r, back\\\\slash \\\\N \"quoted\"\tNULL\t1\n"
       "\\b\\f\\v\x01\x7f\t\\N\t\\N\n"
       "nul\xEF\xBF\xBD"
       "byte\t\\\\N\t-2\n"},
      // A text that would read back as the null text has its first byte in
      // octal; the header goes.
      {{"--null", "NULL", "--no-header"},
       "tab\\there, line\\nend, cr\\r, back\\\\slash \\\\N \"quoted\"\t\\116ULL\t1\n"
       "\\b\\f\\v\x01\x7f\tNULL\tNULL\n"
       "nul\xEF\xBF\xBD"
       "byte\t\\\\N\t-2\n"},
      {{"--null", "", "--no-header"},
       "tab\\there, line\\nend, cr\\r, back\\\\slash \\\\N \"quoted\"\tNULL\t1\n"
       "\\b\\f\\v\x01\x7f\t\t\n"
       "nul\xEF\xBF\xBD"
       "byte\t\\\\N\t-2\n"},
      // Compared as written: the text \N is written \\N, which is this null.
      {{"--null", "\\\\N", "--no-header"},
       "tab\\there, line\\nend, cr\\r, back\\\\slash \\\\N \"quoted\"\tNULL\t1\n"
       "\\b\\f\\v\x01\x7f\t\\\\N\t\\\\N\n"
       "nul\xEF\xBF\xBD"
       "byte\t\\134N\t-2\n"},
  };
  for (const Case &c : cases) {
    // In each case that has options, --null comes first, so options[1] is the null text and names
    // the case in a failure. A new case must keep that order.
    SCOPED_TRACE(c.options.empty() ? "default" : c.options[1]);
    std::vector<std::string> args = {"export", db, "--format", "tsv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = RunReplay(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    // COPY takes no NUL: it is U+FFFD, as in the PostgreSQL SQL, and said.
    EXPECT_EQ(r.err,
              "mdbfilter: " + db +
                  ": table \"T\\tab\": 1 NUL character written as U+FFFD (COPY takes no NUL)\n");
  }
  // A NUL that would read as that null text once replaced.
  Script nul;
  nul.Open(0).Section("N", {TextField("a")}).Text(std::string("\0", 1)).Record().End();
  Result replaced =
      RunReplay({"export", Database("nul.mdb", nul), "-f", "tsv", "--null", "\xEF\xBF\xBD", "-H"});
  ASSERT_EQ(replaced.code, 0) << replaced.err;
  // The comparison with the null text has to come after the NUL is replaced, or this clash would
  // go unseen. U+FFFD is the three bytes EF BF BD, and just the first of them is escaped: EF is
  // octal 357, and the other two follow unchanged.
  EXPECT_EQ(replaced.out, "\\357\xBF\xBD\n");
  // A tab or line break in the null text would split the record it stands in, so it is refused as
  // a usage error, with exit code 2.
  Result tab = RunReplay({"export", db, "--format", "tsv", "--null", "a\tb"});
  EXPECT_EQ(tab.code, 2);
  EXPECT_EQ(tab.err, "mdbfilter: --null for tsv may hold no tab and no line break\n");
}

TEST_F(Cli, ExportJsonAndJsonLines) {
  std::string db = Database("shop.mdb", Shop());
  // The price is expected as 1.0000 and not 1, so the four decimals of a currency are kept in a
  // JSON number as well. Yes/no values become true and false, and a date is a string.
  const std::string customer1 =
      "{\"ID\":1,\"Name\":\"Ann, \\\"A\\\" Smith\",\"Active\":true,\"Price\":1.0000,"
      "\"Ratio\":0.1,\"Amount\":2.5,\"Born\":\"2000-01-01 18:00:00\",\"Notes\":\"" +
      std::string(130, 'x') + "\",\"Photo\":null,\"Seen\":\"1899-12-30 12:00:00\"}";
  const std::string customer2 =
      "{\"ID\":-7,\"Name\":\"Zo\xC3\xAB\",\"Active\":false,\"Price\":-0.0005,\"Ratio\":null,"
      "\"Amount\":null,\"Born\":null,\"Notes\":null,\"Photo\":null,\"Seen\":null}";

  // With no table named, the output is one object with a member per table. The names must be
  // unique there, hence Orders_2, whose empty array shows that a table without rows is not
  // dropped.
  Result json = RunReplay({"export", db, "--format", "json"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out, "{\n\"Customers\": [\n" + customer1 + ",\n" + customer2 +
                          "\n],\n\"Orders\": [\n{\"table\":\"a\",\"N\":1}\n],\n"
                          "\"Orders_2\": []\n}\n");

  // substr(1) takes off the opening brace so that the "table" member can be put in front of the
  // same expected record. Orders has a column of that name already, so the column gives way and
  // becomes table_2. Orders_2 has no rows and so leaves no line.
  Result lines = RunReplay({"export", db, "--format", "jsonl"});
  ASSERT_EQ(lines.code, 0) << lines.err;
  EXPECT_EQ(lines.out, "{\"table\":\"Customers\"," + customer1.substr(1) + "\n" +
                           "{\"table\":\"Customers\"," + customer2.substr(1) + "\n" +
                           "{\"table\":\"Orders\",\"table_2\":\"a\",\"N\":1}\n");

  // One TABLE named: its rows alone, no table member (nor a renamed column).
  Result one = RunReplay({"export", db, "orders", "--format", "jsonl"});
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(one.out, "{\"table\":\"a\",\"N\":1}\n");
  // Orders is named first, yet the last line is its record, so the rows follow the order of the
  // database and not that of the arguments. With two tables named the "table" member is back, and
  // the column is renamed again.
  Result two = RunReplay({"export", db, "Orders", "Customers", "--format", "jsonl"});
  ASSERT_EQ(two.code, 0) << two.err;
  EXPECT_EQ(Lines(two.out).back(), "{\"table\":\"Orders\",\"table_2\":\"a\",\"N\":1}");

  // A file per table: no table member, names made unique.
  Result perTable =
      RunReplay({"export", db, "--format", "jsonl", "--output-dir", scratch_.Path("out")});
  ASSERT_EQ(perTable.code, 0) << perTable.err;
  EXPECT_EQ(scratch_.List("out"),
            (std::vector<std::string>{"Customers.jsonl", "Orders.jsonl", "Orders_2.jsonl"}));
  EXPECT_EQ(ReadFile(scratch_.Path("out/Orders.jsonl")), "{\"table\":\"a\",\"N\":1}\n");
  // The empty table still gets its file, with nothing in it, so the list of files tells which
  // tables there were.
  EXPECT_EQ(ReadFile(scratch_.Path("out/Orders_2.jsonl")), "");
  Result arrays = RunReplay(
      {"export", db, "Orders", "--format", "json", "--output-dir", scratch_.Path("arrays")});
  ASSERT_EQ(arrays.code, 0) << arrays.err;
  EXPECT_EQ(scratch_.List("arrays"), std::vector<std::string>{"Orders.json"});
  // In a file of its own a table is a bare array, without the object and the table's name around
  // it.
  EXPECT_EQ(ReadFile(scratch_.Path("arrays/Orders.json")), "[\n{\"table\":\"a\",\"N\":1}\n]\n");
}

TEST_F(Cli, SqlFromTheFileCannotChangeWhatAStatementDoes) {
  // The names carry double quotes, and the text closes a string literal, ends the statement and
  // adds a DROP of its own table. If one quote went out without its escape, the generated SQL
  // would run that DROP or fail to parse.
  Script s;
  s.Open(0)
      .Section("a\"b", {TextField("c\"d"), IntegerField("sqlite_x"), YesNoField("ok")})
      .Text("it's'); DROP TABLE \"a\"\"b\"; --")
      .Int(3)
      .Int(1)
      .Record()
      .SectionEnd();
  // SQLite keeps names that begin with "sqlite_" for itself, so this table has to be created under
  // another name; the query below expects t_sqlite_master. The rule is for tables: the column
  // sqlite_x keeps its name.
  s.Section("sqlite_master", {TextField("v")}).Text("x").Record().End();
  std::string db = Database("hostile.mdb", s);

  Result sql = RunReplay({"export", db, "--format", "sql"});
  ASSERT_EQ(sql.code, 0) << sql.err;
  // The script is really executed, then the tables are queried. Getting the text back whole, from
  // a table that still exists, shows that the DROP stayed data.
  EXPECT_EQ(ExecuteThenQuery(sql.out, "SELECT * FROM \"a\"\"b\"; SELECT * FROM t_sqlite_master"),
            "it's'); DROP TABLE \"a\"\"b\"; --|3|1\nx\n");
  for (const char *dialect : {"postgres", "mysql"}) {
    Result other = RunReplay({"export", db, "--format", "sql", "--dialect", dialect});
    EXPECT_EQ(other.code, 0) << other.err;
  }
  // PostgreSQL's rows: a line of COPY data, or with --inserts a literal.
  Result pg = RunReplay({"export", db, "--format", "sql", "--dialect", "postgres"});
  // COPY data has no quotes to escape, so the text stands as it is between tabs, and a line with
  // \. ends the data. A yes is t here, while the INSERT form writes TRUE and doubles each single
  // quote.
  EXPECT_NE(pg.out.find(" FROM stdin;\nit's'); DROP TABLE \"a\"\"b\"; --\t3\tt\n\\.\n"),
            std::string::npos)
      << pg.out;
  Result pgInserts =
      RunReplay({"export", db, "--format", "sql", "--dialect", "postgres", "--inserts"});
  EXPECT_NE(pgInserts.out.find("VALUES ('it''s''); DROP TABLE \"a\"\"b\"; --', 3, TRUE);"),
            std::string::npos)
      << pgInserts.out;
  Result my = RunReplay({"export", db, "--format", "sql", "--dialect", "mysql"});
  // MySQL names stand in backquotes, inside which a double quote is an ordinary character and
  // needs no doubling.
  EXPECT_NE(my.out.find("INSERT INTO `a\"b` (`c\"d`, `sqlite_x`, `ok`) VALUES"), std::string::npos)
      << my.out;

  // The same text converted to SQLite, through bound values.
  Result conv = RunReplay({"convert", db, "-o", scratch_.Path("h.sqlite")});
  ASSERT_EQ(conv.code, 0) << conv.err;
  EXPECT_EQ(Query(scratch_.Path("h.sqlite"), "SELECT * FROM \"a\"\"b\""),
            "it's'); DROP TABLE \"a\"\"b\"; --|3|1\n");
}

TEST_F(Cli, TheColumnTableSettlesWhatTheDescriptionsLeaveOpen) {
  // A Long shown as currency, a Currency with a fixed format, a Byte, and a
  // variable-length date (described as text of 8 bytes): their descriptions
  // alone would make the first two each other and the last a text.
  const std::vector<FieldDef> fields = {{"LongShownAsMoney", 0, 1, 2},
                                        {"MoneyShownFixed", 0, 4, 2},
                                        {"Small", 0, 0, 0},
                                        TextField("T", 8)};
  // Each case plays the same four values and changes just the column table, so a difference in the
  // output comes from the type that was settled on. As a currency 125000 is 12.5000 and as an
  // integer it stays 125000; likewise 125 is either 125 or 0.0125. In the last case the date is
  // still printed as one, but its column is a VARCHAR(19).
  struct Case {
    const char *columns;
    const char *csv;
    const char *types[4];
  } cases[] = {
      {"SectionColumns 2 4 5 2 8",
       "125,12.5000,7,2000-01-01 18:00:00",
       {"INTEGER", "NUMERIC(19,4)", "SMALLINT", "TIMESTAMP"}},
      {"SectionColumns 2 - 4 - 5 2 8",
       "125,12.5000,7,2000-01-01 18:00:00",
       {"INTEGER", "NUMERIC(19,4)", "SMALLINT", "TIMESTAMP"}},
      // A column table that does not fit the descriptions is not trusted.
      {"SectionColumns 1 10 10 10 10",
       "0.0125,125000,7,2000-01-01 18:00:00",
       {"NUMERIC(19,4)", "INTEGER", "INTEGER", "VARCHAR(19)"}},
  };
  // The CSV and the schema are both checked because they must agree on the types: a column
  // declared INTEGER must not be filled with values written as currency.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    Script s;
    s.Open(0).Section("Prices", fields, 0, c.columns).Int(125).Int(125000).Int(7).Double(36526.75);
    s.Record().End();
    std::string db = Database("prices.mdb", s);
    Result csv = RunReplay({"export", db, "--no-header"});
    EXPECT_EQ(csv.out, std::string(c.csv) + "\r\n") << csv.err;
    Result schema = RunReplay({"schema", db, "--dialect", "postgres"});
    EXPECT_EQ(schema.out, std::string("CREATE TABLE \"Prices\" (\n  \"LongShownAsMoney\" ") +
                              c.types[0] + ",\n  \"MoneyShownFixed\" " + c.types[1] +
                              ",\n  \"Small\" " + c.types[2] + ",\n  \"T\" " + c.types[3] +
                              "\n);\n");
  }
}

TEST_F(Cli, SchemaAndTablesAndInfo) {
  std::string db = Database("shop.mdb", Shop());
  // The counts are the records played: two customers, one order, and none for the second Orders,
  // which is listed all the same.
  Result tables = RunReplay({"tables", db, "--counts"});
  ASSERT_EQ(tables.code, 0) << tables.err;
  EXPECT_EQ(tables.out, "Customers\t2\nOrders\t1\nOrders_2\t0\n");
  EXPECT_EQ(RunReplay({"tables", db}).out, "Customers\nOrders\nOrders_2\n");

  Result schema = RunReplay({"schema", db, "--dialect", "postgres"});
  ASSERT_EQ(schema.code, 0) << schema.err;
  // Statements are parted by a blank line, so cutting at the first one leaves the statement for
  // Customers alone.
  EXPECT_EQ(schema.out.substr(0, schema.out.find("\n\n")),
            "CREATE TABLE \"Customers\" (\n"
            "  \"ID\" INTEGER,\n  \"Name\" VARCHAR(30),\n  \"Active\" BOOLEAN,\n"
            "  \"Price\" NUMERIC(19,4),\n  \"Ratio\" REAL,\n  \"Amount\" DOUBLE PRECISION,\n"
            "  \"Born\" TIMESTAMP,\n  \"Notes\" TEXT,\n  \"Photo\" BYTEA,\n"
            "  \"Seen\" VARCHAR(19)\n);");
  // The default dialect is SQLite's, so this schema is run and not compared as text: it has to be
  // accepted and create the three tables.
  Result sqlite = RunReplay({"schema", db});
  ASSERT_EQ(sqlite.code, 0);
  EXPECT_EQ(ExecuteThenQuery(sqlite.out, "SELECT name FROM sqlite_master ORDER BY name"),
            "Customers\nOrders\nOrders_2\n");

  Result info = RunReplay({"info", db});
  ASSERT_EQ(info.code, 0) << info.err;
  std::vector<std::string> lines = Lines(info.out);
  // What the detector said, where it is built in.
  if (!lines.empty() && lines.back().rfind("detector: ", 0) == 0) lines.pop_back();
  // The size and the page count are worked out from the file that was written, so the test does
  // not depend on how long the replay file is. The row count is the sum over the tables, 2 + 1 +
  // 0.
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "file: " + db, "layout: 2048-byte pages (Access 1.x and 2.0)", "variant: 1 (older)",
                "size: " + std::to_string(ReadFile(db).size()) + " bytes",
                "pages: " + std::to_string(ReadFile(db).size() / 2048), "tables: 3", "rows: 3",
                "code page: windows-1252 (default)"}));
}

TEST_F(Cli, ConvertWritesTypedColumnsAndKeepsWhatExists) {
  std::string db = Database("shop.mdb", Shop());
  std::string out = scratch_.Path("shop.sqlite");
  Result r = RunReplay({"convert", db});  // beside the input by default
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Query(out, "SELECT name, type FROM pragma_table_info('Customers')"),
            "ID|INTEGER\nName|TEXT\nActive|BOOLEAN\nPrice|DECIMAL(19,4)\nRatio|REAL\n"
            "Amount|REAL\nBorn|DATETIME\nNotes|TEXT\nPhoto|BLOB\nSeen|TEXT\n");
  // The price reads 1 and not 1.0000 because a DECIMAL column has numeric affinity in SQLite,
  // which stores a whole value as an integer. The descending order puts customer 1 before customer
  // -7.
  EXPECT_EQ(Query(out,
                  "SELECT typeof(ID), typeof(Name), Active, Price, Ratio, Amount, Born, "
                  "length(Notes), Photo, Seen FROM Customers ORDER BY ID DESC"),
            "integer|text|1|1|0.1|2.5|2000-01-01 18:00:00|130|NULL|1899-12-30 12:00:00\n"
            "integer|text|0|-0.0005|NULL|NULL|NULL|NULL|NULL|NULL\n");
  EXPECT_EQ(Query(out, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            "Customers\nOrders\nOrders_2\n");

  // An existing output is kept without --force, replaced with it.
  WriteFile(out, "precious");
  // The refusal must leave the old file as it was, byte for byte, so its content is read again
  // after the exit code and the message are checked.
  Result kept = RunReplay({"convert", db});
  EXPECT_EQ(kept.code, 5);
  EXPECT_NE(kept.err.find(out + " exists"), std::string::npos) << kept.err;
  EXPECT_EQ(ReadFile(out), "precious");
  Result forced = RunReplay({"convert", db, "--force", "--quiet"});
  EXPECT_EQ(forced.code, 0) << forced.err;
  EXPECT_EQ(forced.err, "");
  EXPECT_EQ(Query(out, "SELECT count(*) FROM Customers"), "2\n");
  // The directory holds the input and the output and nothing else, so neither the refused run nor
  // the forced one left a temporary file.
  EXPECT_EQ(scratch_.List(), (std::vector<std::string>{"shop.mdb", "shop.sqlite"}));
}

TEST_F(Cli, ConvertsManyFilesInParallelPastADamagedOne) {
  std::vector<std::string> inputs;
  // File i has 50 + i rows, so the files can be told apart by their counts and a mix-up between
  // parallel jobs would show. File 3 breaks off within its 54th record, after 53 whole ones.
  for (int i = 0; i < 6; ++i) {
    Script s;
    s.Open(0).Section("T" + std::to_string(i), {IntegerField("n"), TextField("t")});
    for (int row = 0; row < 50 + i; ++row) s.Int(row).Text("row " + std::to_string(row)).Record();
    if (i == 3) {
      s.Int(99).Bail();
    } else {
      s.End();
    }
    inputs.push_back(Database("in" + std::to_string(i) + ".mdb", s));
  }
  std::vector<std::string> args = {"convert"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.insert(args.end(), {"--output-dir", scratch_.Path("out"), "--jobs", "4"});
  Result r = RunReplay(args);
  // One failed input decides the exit code, although the other five are converted.
  EXPECT_EQ(r.code, 11);
  std::vector<std::string> errors;
  // Standard error also carries lines that are not errors, such as the closing sum, so just those
  // with the program's prefix are kept. There must be exactly one, for the damaged file.
  for (const std::string &line : Lines(r.err)) {
    if (line.rfind("mdbfilter: ", 0) == 0) errors.push_back(line);
  }
  ASSERT_EQ(errors.size(), 1u) << r.err;
  EXPECT_EQ(errors[0], "mdbfilter: " + inputs[3] +
                           ": damaged file: the reader gave up in table \"T3\" after 53 records");
  // The last line sums up the outputs written.
  EXPECT_TRUE(std::regex_match(Lines(r.err).back(),
                               std::regex("converted 5 files, 1 failed: 5 tables, 262 rows in "
                                          "[0-9]+\\.[0-9] s")))
      << r.err;
  EXPECT_EQ(scratch_.List("out"),
            (std::vector<std::string>{"in0.sqlite", "in1.sqlite", "in2.sqlite", "in4.sqlite",
                                      "in5.sqlite"}))
      << "no output for the damaged file, and no temporary file left";
  // The total of 262 rows above is 50 + 51 + 52 + 54 + 55, without file 3. max(t) compares text
  // and not numbers, so "row 9" is the greatest in each file, even where the rows go up to "row
  // 54".
  for (int i : {0, 1, 2, 4, 5}) {
    std::string out = scratch_.Path("out/in" + std::to_string(i) + ".sqlite");
    EXPECT_EQ(Query(out, "SELECT count(*), max(t) FROM T" + std::to_string(i)),
              std::to_string(50 + i) + "|row " + std::to_string(9) + "\n");
  }
}

TEST_F(Cli, ErrorsGiveOneLineAndTheirExitCode) {
  Script bailing;
  // Two whole records come before the reader gives up, which is the number the export's error
  // message must give.
  bailing.Open(0).Section("Orders", {IntegerField("n")}).Int(1).Record().Int(2).Record().Bail();
  std::string damaged = Database("damaged.mdb", bailing);
  std::string noTables = Database("empty.mdb", Script().Open(10));
  std::string refused = Database("refused.mdb", Script().Open(9));
  std::string shop = Database("shop.mdb", Shop());
  // Eight pages of zeros with the 15 characters of the later layout's mark at offset 4. The mark
  // alone is enough for the file to be told from one that is no database at all, as short.mdb is,
  // with its 4 pages or 8192 bytes of zeros.
  std::string later(8 * 2048, '\0');
  later.replace(4, 15, "Standard Jet DB");
  WriteFile(scratch_.Path("later.mdb"), later);
  WriteFile(scratch_.Path("short.mdb"), std::string(4 * 2048, '\0'));

  // The exit codes tell the kinds of failure apart: 2 for wrong usage, 3 for a missing input, 4
  // for an unknown table, 9 for a file that is not of the layout, 10 for a database without tables
  // and 11 for damage. Some cases name an output that must not exist afterwards; the listing at
  // the end checks that.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string line;  // the start of the one stderr line
  } cases[] = {
      {{"tables", scratch_.Path("missing.mdb")},
       3,
       scratch_.Path("missing.mdb") + ": No such file"},
#ifdef MDBFILTER_LATER_LAYOUTS
      // A later layout's header and nothing else: no catalog to read.
      {{"tables", scratch_.Path("later.mdb")},
       11,
       scratch_.Path("later.mdb") +
           ": damaged file: the later-layout reader cannot read its catalog"},
#else
      {{"tables", scratch_.Path("later.mdb")},
       9,
       scratch_.Path("later.mdb") +
           ": a database of a later Access layout: Access 95/97, the Jet 3 format (\"Standard Jet "
           "DB\", version byte 0)"},
#endif
      {{"info", scratch_.Path("short.mdb")},
       9,
       scratch_.Path("short.mdb") + ": not a database of the 2048-byte-page layout (8192 bytes"},
      {{"tables", refused}, 9, refused + ": not a database of the 2048-byte-page layout, or"},
      {{"schema", noTables}, 10, noTables + ": the database has no user tables"},
      {{"info", noTables}, 10, noTables + ": the database has no user tables"},
      {{"export", damaged, "--output", scratch_.Path("o.csv")},
       11,
       damaged + ": damaged file: the reader gave up in table \"Orders\" after 2 records"},
      {{"convert", damaged}, 11, damaged + ": damaged file"},
      {{"export", shop, "Nowhere", "--output", scratch_.Path("o.csv")},
       4,
       shop + ": no table named \"Nowhere\""},
      {{"export", shop}, 2, shop + ": a csv output holds one table"},
      {{"export", shop, "Orders", "Customers"}, 2, shop + ": a csv output holds one table"},
      {{"export", shop, "--format", "xml"}, 2, "--format is csv, tsv, json, jsonl or sql"},
      {{"export", shop, "--delimiter", "\""}, 2, "--delimiter takes one character"},
      {{"tables", shop, "--bogus"}, 2, "tables: unknown option --bogus"},
      {{"tables"}, 2, "tables takes one FILE"},
      {{"convert", shop, damaged, "-o", scratch_.Path("x.sqlite")}, 2, "convert -o names"},
      {{"schema", shop, "--dialect", "nosuch"}, 2, "--dialect is sqlite, postgres or mysql"},
      {{"tables", shop, "--codepage", "klingon"}, 2, "unknown code page 'klingon'"},
      {{"trace", shop, "--break-answer", "x"}, 2, "--break-answer takes a number"},
      {{"frobnicate"}, 2, "no command 'frobnicate'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    Result r = RunReplay(c.args);
    EXPECT_EQ(r.code, c.code);
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    // 11 is the length of "mdbfilter: ", so the line is compared as far as the case's text reaches
    // and may go on after it.
    EXPECT_EQ(lines[0].substr(0, 11 + c.line.size()), "mdbfilter: " + c.line);
  }
  // Nothing that looks complete is left behind.
  EXPECT_EQ(scratch_.List(), (std::vector<std::string>{"damaged.mdb", "empty.mdb", "later.mdb",
                                                       "refused.mdb", "shop.mdb", "short.mdb"}));
}

// A short option's value may be joined to its letter, as getopt takes it; a
// flag's letter takes nothing after it.
TEST_F(Cli, ShortOptionsTakeTheirValueJoined) {
  std::string shop = Database("shop.mdb", Shop());
  // The run with the value apart is the yardstick: the joined form must give the same output,
  // whatever that output is.
  Result apart = RunReplay({"export", shop, "Orders", "-f", "jsonl"});
  ASSERT_EQ(apart.code, 0) << apart.err;
  Result joined = RunReplay({"export", shop, "Orders", "-fjsonl"});
  EXPECT_EQ(joined.code, 0) << joined.err;
  EXPECT_EQ(joined.out, apart.out);
  Result jobs = RunReplay({"convert", shop, "-j2", "-o", scratch_.Path("shop.sqlite")});
  EXPECT_EQ(jobs.code, 0) << jobs.err;
  // -H is a flag, so the x can be neither its value nor a second flag. The message has to name the
  // whole argument, as the user typed it.
  Result flag = RunReplay({"export", shop, "Orders", "-Hx"});
  EXPECT_EQ(flag.code, 2);
  EXPECT_NE(flag.err.find("unknown option -Hx"), std::string::npos) << flag.err;
}

// The options each command's help defines (its lines that begin with an
// option: "    -o, --output PATH", "    --force").
std::vector<std::string> DefinedOptions(const std::string &help) {
  // Works on the layout of the help: an option line has exactly four spaces before its first dash,
  // so text that is indented deeper is passed over. From "    -o, --output PATH" it takes "-o" and
  // "--output".
  std::vector<std::string> options;
  for (const std::string &line : Lines(help)) {
    if (line.rfind("    -", 0) != 0) continue;
    size_t at = 4;
    while (at < line.size() && line[at] == '-') {
      // A name ends at a space, a comma or an equals sign, so the placeholder for a value is never
      // part of it.
      size_t end = line.find_first_of(" ,=", at);
      if (end == std::string::npos) end = line.size();
      options.push_back(line.substr(at, end - at));
      at = line.find_first_not_of(", ", end);
      // Goes on just when ", " stands right before the next word. In "    -o, --output PATH" that
      // holds before "--output" but not before "PATH", so an option mentioned later, in the
      // description, is not taken for a defined one.
      if (at == std::string::npos || line.compare(at - 2, 2, ", ") != 0) break;
    }
  }
  return options;
}

// What each command's help defines is what it takes: every option that any
// help defines, and every short option, is tried on every command.
TEST_F(Cli, EveryCommandTakesTheOptionsItsHelpDefinesAndNoOther) {
  const char *commands[] = {"tables",  "schema",  "columns", "export", "convert",
                            "queries", "objects", "info",    "trace"};
  // The candidates are gathered from all commands before one is tried, because a command must also
  // refuse the options that other commands define. Each is kept once, in the order it is first
  // met.
  std::vector<std::string> candidates;
  std::map<std::string, std::set<std::string>> defined;
  for (const char *command : commands) {
    Result help = clitest::RunCli({command, "--help"});
    ASSERT_EQ(help.code, 0);
    for (const std::string &o : DefinedOptions(help.out)) {
      defined[command].insert(o);
      if (std::find(candidates.begin(), candidates.end(), o) == candidates.end()) {
        candidates.push_back(o);
      }
    }
  }
  // Adds the short options of both cases, 52 letters in all, so that a letter which is accepted
  // but stands in no help is found too.
  for (char c = 'a'; c <= 'z'; ++c) {
    for (char letter : {c, static_cast<char>(c - 'a' + 'A')}) {
      std::string o = std::string("-") + letter;
      if (std::find(candidates.begin(), candidates.end(), o) == candidates.end()) {
        candidates.push_back(o);
      }
    }
  }
  // Guards the parsing: if the help's layout changed so that DefinedOptions found little or
  // nothing, this would say so directly.
  ASSERT_GT(defined["export"].size(), 10u);
  for (const char *command : commands) {
    for (const std::string &o : candidates) {
      // The option is given without a FILE or a value, so the run may well fail for another
      // reason. Only the words "unknown option" count as a refusal, which is why the exit code is
      // not looked at.
      Result r = clitest::RunCli({command, o});
      bool taken = r.err.find("unknown option") == std::string::npos;
      EXPECT_EQ(taken, defined[command].count(o) == 1)
          << command << " " << o << (taken ? " is taken, and not in its help" : " is refused")
          << ": " << r.err;
    }
  }
}

TEST_F(Cli, HelpAndVersion) {
  // -h is --help, everywhere.
  EXPECT_EQ(clitest::RunCli({"-h"}).out, clitest::RunCli({"--help"}).out);
  for (const char *command : {"tables", "schema", "columns", "export", "convert", "queries",
                              "objects", "info", "trace"}) {
    Result h = clitest::RunCli({command, "-h"});
    EXPECT_EQ(h.code, 0) << command;
    EXPECT_EQ(h.out, clitest::RunCli({command, "--help"}).out) << command;
    EXPECT_EQ(h.out, clitest::RunCli({"help", command}).out) << command;
  }
  // trace reads the text as the reader sends it: no code page is offered.
  Result trace = clitest::RunCli({"trace", "--help"});
  EXPECT_EQ(trace.out.find("--codepage"), std::string::npos);
  std::vector<std::string> traceOptions = DefinedOptions(trace.out);
  // The parsed options are searched here, and not the whole text as for --codepage, so the check
  // is on what the help defines and would allow a mention in its prose.
  EXPECT_EQ(std::count(traceOptions.begin(), traceOptions.end(), "--keep-going"), 0);

  Result manual = clitest::RunCli({"--help"});
  EXPECT_EQ(manual.code, 0);
  for (const char *part : {"SYNOPSIS", "COMMANDS", "COMMON OPTIONS", "FILES", "VALUES", "STRUCTURE",
                           "EXIT STATUS", "11  the file is damaged", "EXAMPLES"}) {
    EXPECT_NE(manual.out.find(part), std::string::npos) << part;
  }
  Result version = clitest::RunCli({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("mdbfilter ", 0), 0u);
}

// mdbfilter alone is a short usage on standard error: each command in a
// line, and where the rest is.
TEST_F(Cli, NoArgumentIsAShortUsage) {
  Result r = clitest::RunCli({});
  // Running without a command is a usage error, so the exit code is 2 and standard output stays
  // empty, where a script might take the usage for data.
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> lines = Lines(r.err);
  EXPECT_LE(lines.size(), 15u) << r.err;
  for (const char *command : {"tables", "schema", "columns", "export", "convert", "queries",
                              "objects", "info", "trace"}) {
    // Four spaces, the name and one more space at the start of a line mark a command's own entry.
    // Exactly one is wanted, so a missing command and a doubled one both fail.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string &l) {
                              return l.rfind(std::string("    ") + command + " ", 0) == 0;
                            }),
              1)
        << command;
  }
  EXPECT_NE(r.err.find("mdbfilter COMMAND --help"), std::string::npos);
  EXPECT_NE(r.err.find("mdbfilter --help"), std::string::npos);
}

// A command's help is short: its synopsis, what it does, its own options
// and the common ones it takes, a line each, and where the manual is; the
// files and exit codes are the manual's. The manual holds every command's
// part whole, every option a help names among them.
TEST_F(Cli, EachCommandsHelpIsShortAndTheManualHoldsItAll) {
  Result manual = clitest::RunCli({"--help"});
  for (const char *command : {"tables", "schema", "columns", "export", "convert", "queries",
                              "objects", "info", "trace"}) {
    SCOPED_TRACE(command);
    Result r = clitest::RunCli({command, "--help"});
    EXPECT_EQ(r.code, 0);
    std::vector<std::string> lines = Lines(r.out);
    EXPECT_LE(lines.size(), 50u);
    for (const std::string &line : lines) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_NE(r.out.find(std::string("mdbfilter ") + command + " - "), std::string::npos);
    for (const char *part : {"SYNOPSIS", "DESCRIPTION", "COMMON OPTIONS"}) {
      EXPECT_NE(r.out.find(std::string("\n") + part + "\n"), std::string::npos) << part;
    }
    for (const char *part : {"EXIT STATUS", "FILES", "VALUES"}) {
      EXPECT_EQ(r.out.find(part), std::string::npos) << part;
    }
    EXPECT_NE(lines.back().find("mdbfilter"), std::string::npos);
    EXPECT_NE(r.out.find("mdbfilter --help"), std::string::npos);
    // Each common option in one line, its text beside it.
    size_t common = r.out.find("\nCOMMON OPTIONS\n");
    // The text is cut at the heading, after its newline, so options defined further up are not
    // held to this rule.
    for (const std::string &line : Lines(r.out.substr(common + 1))) {
      if (line.rfind("    -", 0) != 0) continue;
      // The search starts at 6, past the indent of four and the first two characters of the
      // option. A run of three spaces after that is the gap before the description, so a line
      // without one has its text missing or on the next line.
      EXPECT_NE(line.find("   ", 6), std::string::npos) << line;
    }
    EXPECT_NE(manual.out.find(std::string("\n  mdbfilter ") + command + " - "), std::string::npos);
    // The options are read from the help as it is printed, so one that is added to a command has
    // to reach the manual too.
    for (const std::string &o : DefinedOptions(r.out)) {
      EXPECT_NE(manual.out.find(o), std::string::npos) << o;
    }
  }
}

}  // namespace

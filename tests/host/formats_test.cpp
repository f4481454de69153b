// The quoting of each output format: CSV fields, JSON strings, SQL
// identifiers and literals of each dialect, names cut to what a dialect keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/csv_writer.h"
#include "formats/json_writer.h"
#include "formats/sql_dialect.h"
#include "formats/sql_writer.h"
#include "formats/sqlite_writer.h"
#include "formats/tsv_writer.h"
#include "io/output.h"
#include "rig/cli_harness.h"
#include "text/date_format.h"
#include "text/names.h"

namespace {

using namespace mdbhost;

// What one writer call puts into an Output, through a real file.
template <typename Fn>
std::string Written(Fn write) {
  clitest::Scratch scratch;
  {
    OutputFile file(scratch.Path("o"));
    write(file.out());
    file.Commit();
  }
  return clitest::ReadFile(scratch.Path("o"));
}

TEST(Quoting, CsvJsonAndSqlEscapeWhatTheirFormatsRequire) {
  CsvOptions comma;
  CsvWriter csv(comma);
  struct CsvCase {
    const char *text;
    const char *expected;
  } csvCases[] = {
      {"plain text", "plain text"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"", ""},
      {" lead", " lead"},
  };
  for (const CsvCase &c : csvCases) {
    EXPECT_EQ(Written([&](Output &o) { csv.WriteField(o, c.text); }), c.expected) << c.text;
  }
  CsvOptions semicolon;
  semicolon.delimiter = ';';
  CsvWriter csv2(semicolon);
  EXPECT_EQ(Written([&](Output &o) { csv2.WriteField(o, "a,b;c"); }), "\"a,b;c\"");

  EXPECT_EQ(Written([](Output &o) { WriteJsonString(o, "a\"b\\c\x01\x1f\xC3\xA9"); }),
            "\"a\\\"b\\\\c\\u0001\\u001f\xC3\xA9\"");

  struct SqlCase {
    Dialect dialect;
    const char *identifier, *quotedIdentifier;
    const char *text, *literal;
  } sqlCases[] = {
      {Dialect::kSqlite, "a\"b", "\"a\"\"b\"", "it's \\", "'it''s \\'"},
      {Dialect::kPostgres, "a\"b", "\"a\"\"b\"", "it's \\", "E'it''s \\\\'"},
      {Dialect::kMysql, "a`b\"", "`a``b\"`", "it's", "'it''s'"},
      // A backslash: literals that read the same whatever the server's
      // backslash setting (standard_conforming_strings, NO_BACKSLASH_ESCAPES).
      {Dialect::kMysql, "a", "`a`", "it's \\", "_utf8mb4 X'69742773205c'"},
      // Control characters: escaped in literals by each dialect's own means,
      // never left raw where a reader could take them for code.
      {Dialect::kSqlite, "a\nb", "\"a\nb\"", "x\ny\x1b",
       "'x' || char(10) || 'y' || char(27) || ''"},
      {Dialect::kPostgres, "a\n\\b", "U&\"a\\000a\\\\b\"", "x\n\\'", "E'x\\x0a\\\\'''"},
      {Dialect::kMysql, "a\nb", "`a\nb`", "x\r\n\t\x1a", "_utf8mb4 X'780d0a091a'"},
      {Dialect::kMysql, "a", "`a`", "\x1b[2J", "_utf8mb4 X'1b5b324a'"},
  };
  for (const SqlCase &c : sqlCases) {
    EXPECT_EQ(QuoteIdentifier(c.identifier, c.dialect), c.quotedIdentifier);
    std::string literal;
    AppendStringLiteral(literal, c.text, c.dialect);
    EXPECT_EQ(literal, c.literal) << c.text;
  }
  std::string nul;
  AppendStringLiteral(nul, std::string("a\0b", 3), Dialect::kSqlite);
  EXPECT_EQ(nul, "'a' || char(0) || 'b'");
  nul.clear();
  AppendStringLiteral(nul, std::string("a\0b", 3), Dialect::kPostgres);
  EXPECT_EQ(nul,
            "E'a\xef\xbf\xbd"
            "b'")
      << "PostgreSQL text holds no U+0000";
  EXPECT_EQ(SqlTableName("sqlite_stat1", Dialect::kSqlite), "t_sqlite_stat1");
  EXPECT_EQ(SqlTableName("SQLITE_x", Dialect::kSqlite), "t_SQLITE_x");
  EXPECT_EQ(SqlTableName("sqlite_stat1", Dialect::kPostgres), "sqlite_stat1");
}

// The rows of SQL output in each dialect's bulk form, and one INSERT per
// row when asked: values of every type, and texts that the forms escape.
TEST(SqlRows, EachDialectWritesItsBulkFormOrAnInsertPerRow) {
  TableInfo table;
  table.outputName = "T";
  for (const char *name : {"n", "t", "b", "x"}) {
    ColumnInfo c;
    c.outputName = name;
    table.columns.push_back(c);
  }
  Value v[2][4];
  v[0][0].type = Value::Type::kInteger;
  v[0][0].integer = -7;
  v[0][1].type = Value::Type::kText;
  v[0][1].text = "a\tb\\c\n\\.";
  v[0][2].type = Value::Type::kBoolean;
  v[0][2].integer = 1;
  v[0][3].type = Value::Type::kBytes;
  v[0][3].text = std::string_view("\x00\xff", 2);
  v[1][0].type = Value::Type::kCurrency;
  v[1][0].integer = 12345;
  v[1][1].type = Value::Type::kText;
  static const std::string kNul("N\0", 2);
  v[1][1].text = kNul;
  v[1][2].type = Value::Type::kBoolean;  // and a null in x
  auto rows = [&](Dialect d, bool insertPerRow) {
    SqlWriter writer(d, SqlWriter::Tables::kRowsOnly);
    writer.set_insertPerRow(insertPerRow);
    std::string all = Written([&](Output &o) {
      writer.BeginFile(o);
      writer.BeginTable(o, table);
      for (auto &row : v) writer.Row(o, table, Span<const Value>(row, 4));
      writer.EndTable(o, table);
      writer.EndFile(o);
    });
    // The rows stand between the table's blank line and the COMMIT.
    size_t start = all.find("\n\n") + 2;
    return all.substr(start, all.rfind("\nCOMMIT;") - start);
  };
  EXPECT_EQ(rows(Dialect::kPostgres, false),
            "COPY \"T\" (\"n\", \"t\", \"b\", \"x\") FROM stdin;\n"
            "-7\ta\\tb\\\\c\\n\\\\.\tt\t\\\\x00ff\n"
            "1.2345\tN\xEF\xBF\xBD\tf\t\\N\n"
            "\\.\n");
  EXPECT_EQ(rows(Dialect::kMysql, false),
            "INSERT INTO `T` (`n`, `t`, `b`, `x`) VALUES (-7, _utf8mb4 X'6109625c630a5c2e', 1, "
            "X'00ff'),\n(1.2345, _utf8mb4 X'4e00', 0, NULL);\n");
  EXPECT_EQ(
      rows(Dialect::kPostgres, true),
      "INSERT INTO \"T\" (\"n\", \"t\", \"b\", \"x\") VALUES (-7, E'a\\x09b\\\\c\\x0a\\\\.', "
      "TRUE, decode('00ff','hex'));\n"
      "INSERT INTO \"T\" (\"n\", \"t\", \"b\", \"x\") VALUES (1.2345, E'N\xEF\xBF\xBD', FALSE, "
      "NULL);\n");
  EXPECT_EQ(rows(Dialect::kSqlite, true).find("),\n("), std::string::npos);
}

// An INSERT of many rows ends before it grows past kBatchBytes; a row longer
// than that goes alone; every row is written once.
TEST(SqlRows, InsertsOfManyRowsStayWithinTheirSize) {
  TableInfo table;
  table.outputName = "T";
  table.columns.resize(1);
  table.columns[0].outputName = "t";
  const std::string text(100 * 1000, 'x'), huge(SqlWriter::kBatchBytes + 10, 'y');
  for (Dialect d : {Dialect::kMysql, Dialect::kSqlite}) {
    SqlWriter writer(d, SqlWriter::Tables::kRowsOnly);
    std::string all = Written([&](Output &o) {
      writer.BeginFile(o);
      writer.BeginTable(o, table);
      Value value;
      value.type = Value::Type::kText;
      for (int i = 0; i < 25; ++i) {
        value.text = i == 12 ? std::string_view(huge) : std::string_view(text);
        writer.Row(o, table, Span<const Value>(&value, 1));
      }
      writer.EndTable(o, table);
      writer.EndFile(o);
    });
    std::vector<size_t> rowsPerInsert;
    for (size_t at = all.find("INSERT"); at != std::string::npos;) {
      size_t end = all.find(";\n", at);
      ASSERT_NE(end, std::string::npos);
      size_t next = all.find("INSERT", end);
      std::string statement = all.substr(at, end - at);
      size_t n = 1;
      for (size_t p = statement.find("),\n("); p != std::string::npos;
           p = statement.find("),\n(", p + 1))
        ++n;
      EXPECT_TRUE(statement.size() <= SqlWriter::kBatchBytes + 100 || n == 1) << statement.size();
      rowsPerInsert.push_back(n);
      at = next;
    }
    // 10 rows of 100 KB to an INSERT: 1 MB holds ten of them, not eleven.
    EXPECT_EQ(rowsPerInsert, (std::vector<size_t>{10, 2, 1, 10, 2})) << static_cast<int>(d);
  }
}

// PostgreSQL keeps 63 bytes of an identifier and MySQL 64 characters: longer
// table and column names are cut, and stay distinct, so that the SQL loads.
TEST(Quoting, IdentifiersFitTheirDialect) {
  TableInfo table;
  table.outputName = std::string(70, 'Q') + "one";
  for (const char *tail : {"first", "second"}) {
    ColumnInfo c;
    c.outputName = std::string(64, 'C') + tail;
    table.columns.push_back(c);
  }
  for (Dialect d : {Dialect::kPostgres, Dialect::kMysql}) {
    std::vector<std::string> names = SqlColumnNames(table, d);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(FoldCase(names[0]), FoldCase(names[1]));
    for (const std::string &n : names) EXPECT_TRUE(IdentifierLimit(d).Fits(n)) << n;
    std::string create = CreateTableStatement(table, "t", d);
    EXPECT_NE(create.find(names[1]), std::string::npos) << create;
  }
  std::vector<std::string> sqlite = SqlColumnNames(table, Dialect::kSqlite);
  EXPECT_EQ(sqlite[1], table.columns[1].outputName) << "SQLite keeps every name whole";
  UniqueNames tables;
  EXPECT_EQ(tables.Take(table.outputName, "Table", 63), std::string(63, 'Q'));
  EXPECT_EQ(tables.Take(std::string(70, 'Q') + "two", "Table", 63), std::string(61, 'Q') + "_2");
}

// MySQL counts characters, not bytes: a Greek name of 34 letters (68 bytes)
// stays whole, one of 64 letters too; longer ones are cut at 64 letters and
// stay distinct. PostgreSQL cuts at 63 bytes, where a letter begins.
TEST(Quoting, MysqlKeepsSixtyFourCharactersOfAnyScript) {
  auto greek = [](size_t letters, const char *tail = "") {
    std::string s;
    for (size_t i = 0; i < letters; ++i) s += "\xCE\xB1";  // alpha
    return s + tail;
  };
  struct Case {
    std::string name;
    std::string mysql, postgres;
  } cases[] = {
      {greek(34), greek(34), greek(31)},
      {greek(64), greek(64), greek(31)},
      {greek(65), greek(64), greek(31)},
      {greek(63, "xy"), greek(63, "x"), greek(31)},
      {std::string(70, 'a'), std::string(64, 'a'), std::string(63, 'a')},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SqlName(c.name, Dialect::kMysql), c.mysql) << c.name.size();
    EXPECT_EQ(std::string(IdentifierLimit(Dialect::kPostgres).Cut(c.name)), c.postgres);
  }
  TableInfo table;
  for (const char *tail : {"one", "two", ""}) {
    ColumnInfo c;
    c.outputName = greek(70, tail);
    table.columns.push_back(c);
  }
  EXPECT_EQ(SqlColumnNames(table, Dialect::kMysql),
            (std::vector<std::string>{greek(64), greek(62, "_2"), greek(62, "_3")}));
  UniqueNames tables;
  NameLimit mysql = IdentifierLimit(Dialect::kMysql);
  EXPECT_EQ(tables.Take(greek(34), "Table", mysql), greek(34));
  EXPECT_EQ(tables.Take(greek(34), "Table", mysql), greek(34, "_2"));
}

// MySQL refuses a name that ends in a blank: the blanks go, also where the
// cut to 64 bytes leaves one, and the names stay distinct. The others keep
// the names as they are.
TEST(Quoting, MysqlNamesEndInNoBlank) {
  const std::string cutAtBlank = std::string(62, 'w') + " \tx";
  struct Case {
    std::string name, mysql;
  } cases[] = {
      {"Notes ", "Notes"},
      {"a \t\r\n\v\f", "a"},
      {" lead", " lead"},
      {"   ", ""},
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},  // MySQL takes blanks other than ASCII ones
      {cutAtBlank, std::string(62, 'w')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SqlName(c.name, Dialect::kMysql), c.mysql);
    EXPECT_EQ(SqlTableName(c.name, Dialect::kMysql), c.mysql);
    EXPECT_EQ(SqlName(c.name, Dialect::kPostgres), c.name);
  }
  TableInfo table;
  for (const char *name : {"a", "a ", "b\t", "   "}) {
    ColumnInfo c;
    c.outputName = name;
    table.columns.push_back(c);
  }
  EXPECT_EQ(SqlColumnNames(table, Dialect::kMysql),
            (std::vector<std::string>{"a", "a_2", "b", "Column"}));
  EXPECT_EQ(SqlColumnNames(table, Dialect::kSqlite)[1], "a ");
}

// A MySQL row holds at most 65535 declared bytes, and the storage about 8 KB
// of short values: tables whose VARCHAR columns of utf8mb4 could pass either
// get TEXT columns instead; the others keep VARCHAR(N).
TEST(Quoting, MysqlTablesTooWideForARowTakeText) {
  struct Case {
    int columns;
    uint32_t size;
    bool text;
  } cases[] = {{7, 255, false}, {64, 255, false}, {70, 255, true},
               {30, 60, false}, {40, 60, true},   {100, 10, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " of " + std::to_string(c.size));
    TableInfo table;
    for (int i = 0; i < c.columns; ++i) {
      ColumnInfo column;
      column.outputName = "c" + std::to_string(i);
      column.kind = FieldKind::kText;
      column.info.displayArg = c.size;
      table.columns.push_back(column);
    }
    EXPECT_EQ(MysqlRowTooLarge(table), c.text);
    std::string create = CreateTableStatement(table, "t", Dialect::kMysql);
    EXPECT_EQ(create.find(" TEXT") != std::string::npos, c.text) << create;
    EXPECT_EQ(CreateTableStatement(table, "t", Dialect::kPostgres).find(" TEXT"),
              std::string::npos);
  }
}

// What the command line changes in CSV, TSV and JSON: a record of every
// kind of value, each writer with the forms asked for and without them.
TEST(ValueForms, CsvTsvAndJsonWriteTheFormsAsked) {
  TableInfo table;
  for (const char *name : {"=Name", "Ok", "When", "N", "T"}) {
    ColumnInfo c;
    c.outputName = name;
    table.columns.push_back(c);
  }
  auto text = [](const char *t) {
    Value v;
    v.type = Value::Type::kText;
    v.text = t;
    return v;
  };
  std::vector<Value> row(5);
  row[0] = text("@SUM(A1)");
  row[1].type = Value::Type::kBoolean;
  row[1].integer = 1;
  row[2].type = Value::Type::kDate;
  row[2].text = "1850-03-04 05:06:07";
  row[3].type = Value::Type::kInteger;
  row[3].integer = -5;
  row[4] = text("-2+3");
  const std::vector<Value> guarded = {text("+1"), text("\tx"), text("\rx"), text("a=b"),
                                      text("'=already")};
  DateFormat dates("%d.%m.%Y");
  ValueForms all;
  all.dates = &dates;
  all.booleanWords = true;
  all.spreadsheetSafe = true;
  auto write = [&](FormatWriter &w, const ValueForms &forms) {
    w.set_valueForms(forms);
    return Written([&](Output &o) {
      w.BeginFile(o);
      w.BeginTable(o, table);
      w.Row(o, table, Span<const Value>(row.data(), row.size()));
      w.EndTable(o, table);
      w.EndFile(o);
    });
  };
  CsvOptions lf;
  lf.lineEnd = "\n";
  CsvWriter csv(lf);
  EXPECT_EQ(write(csv, ValueForms()),
            "=Name,Ok,When,N,T\n@SUM(A1),1,1850-03-04 05:06:07,-5,-2+3\n");
  EXPECT_EQ(write(csv, all), "'=Name,Ok,When,N,T\n'@SUM(A1),true,04.03.1850,-5,'-2+3\n");
  TsvWriter tsv(true, TsvWriter::kCopyNull);
  EXPECT_EQ(write(tsv, all), "'=Name\tOk\tWhen\tN\tT\n'@SUM(A1)\ttrue\t04.03.1850\t-5\t'-2+3\n");
  JsonWriter json(JsonWriter::Form::kLines, false, true);
  EXPECT_EQ(write(json, all),
            "{\"=Name\":\"@SUM(A1)\",\"Ok\":true,\"When\":\"04.03.1850\",\"N\":-5,"
            "\"T\":\"-2+3\"}\n")
      << "JSON takes the date format and nothing else";

  // The first bytes that make a spreadsheet read a formula, and some that
  // do not; a guarded text is quoted or escaped as any other.
  auto records = [](const std::string &s) { return s.substr(s.find('\n') + 1); };
  std::string guardedCsv, guardedTsv;
  for (const Value &v : guarded) {
    row[0] = v;
    guardedCsv += records(write(csv, all));
    guardedTsv += records(write(tsv, all));
  }
  EXPECT_EQ(guardedCsv,
            "'+1,true,04.03.1850,-5,'-2+3\n'\tx,true,04.03.1850,-5,'-2+3\n"
            "\"'\rx\",true,04.03.1850,-5,'-2+3\na=b,true,04.03.1850,-5,'-2+3\n"
            "'=already,true,04.03.1850,-5,'-2+3\n");
  EXPECT_EQ(guardedTsv.substr(0, guardedTsv.find('\t')), "'+1");
  EXPECT_NE(guardedTsv.find("\n'\\tx\t"), std::string::npos) << guardedTsv;
  EXPECT_NE(guardedTsv.find("\n'\\rx\t"), std::string::npos) << guardedTsv;
}

}  // namespace

#ifdef MDBFILTER_HOST_SQLITE
// SQLite's numeric affinity keeps a whole amount as an integer and any other
// as a double: exact up to 15 significant digits, rounded beyond.
TEST(SqliteCurrency, KeptExactlyUpToFifteenDigitsOrWhenWhole) {
  const std::pair<int64_t, bool> cases[] = {
      {0, true},
      {-1, true},
      {999999999999999, true},    // 99999999999.9999
      {1000000000000000, true},   // 100000000000.0000, whole
      {1000000000000001, false},  // 100000000000.0001
      {-1000000000000001, false},
      {INT64_MAX, false},        // 922337203685477.5807
      {INT64_MIN, false},        // -922337203685477.5808
      {INT64_MAX - 5807, true},  // 922337203685477.0000, whole
  };
  for (const auto &[units, kept] : cases) {
    EXPECT_EQ(SqliteKeepsCurrency(units), kept) << units;
  }
}
#endif

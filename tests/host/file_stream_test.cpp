// The host's own pieces, one at a time: the file stream the filter reads
// through, the written forms of values, code pages, quoting for CSV, JSON and
// SQL, output names, and the identification of a file before the open.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "formats/csv_writer.h"
#include "formats/json_writer.h"
#include "formats/sql_dialect.h"
#include "io/file_stream.h"
#include "reading/database_reader.h"
#include "reading/identify.h"
#include "rig/cli_harness.h"
#include "system/host_error.h"
#include "text/code_page.h"
#include "text/names.h"
#include "text/terminal.h"
#include "text/value_text.h"

namespace {

using namespace mdbhost;

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

struct StreamReader {
  FileStream &s;
  int32_t Seek(int32_t origin, int32_t offset) {
    return s.handle()->io->Seek(s.handle()->io, origin, offset);
  }
  int32_t Read(void *dest, uint32_t count, uint32_t *got) {
    return s.handle()->io->Read(s.handle()->io, dest, count, got);
  }
  int32_t Tell(uint32_t *pos) { return s.handle()->io->Tell(s.handle()->io, pos); }
  int64_t HandlePosition() const {
    const HostStream *h = s.handle();
    return h->bufferStart + h->bufferFill - h->bufferLeft;
  }
};

TEST(FileStream, ReadsSeeksAndTellsHonestly) {
  clitest::Scratch scratch;
  const std::string content = Bytes(10000);
  clitest::WriteFile(scratch.Path("f"), content);
  FileStream stream(scratch.Path("f"), 4096);  // a buffer smaller than the file
  StreamReader r{stream};
  std::string got(5000, '\0');
  uint32_t n = 0, pos = 0;

  // Across the buffer's refills, then from positions inside and outside it.
  struct Case {
    int32_t at;
    uint32_t count;
    uint32_t expected;
  };
  for (Case c : {Case{0, 2048, 2048}, Case{2048, 5000, 5000}, Case{100, 10, 10},
                 Case{9000, 2048, 1000}, Case{10000, 2048, 0}, Case{12000, 16, 0}}) {
    SCOPED_TRACE(c.at);
    ASSERT_EQ(r.Seek(0, c.at), 0);
    ASSERT_EQ(r.Read(&got[0], c.count, &n), 0) << "a short read is still a success";
    EXPECT_EQ(n, c.expected);
    if (c.expected > 0) {
      EXPECT_EQ(got.substr(0, n), content.substr(c.at, n));
    }
    ASSERT_EQ(r.Tell(&pos), 0);
    EXPECT_EQ(pos, static_cast<uint32_t>(c.at) + c.expected);
    EXPECT_EQ(r.HandlePosition(), pos) << "the handle's fields agree with Tell";
  }
  EXPECT_EQ(r.Seek(2, 0), 0);
  EXPECT_EQ(r.Tell(&pos), 0);
  EXPECT_EQ(pos, 10000u);
  EXPECT_NE(r.Seek(0, -1), 0) << "a seek before the start fails";
  EXPECT_NE(r.Seek(7, 0), 0) << "an unknown origin fails";
  EXPECT_EQ(r.Seek(1, -16), 0);
  EXPECT_EQ(r.Tell(&pos), 0);
  EXPECT_EQ(pos, 10000u - 16);
}

TEST(FileStream, FollowsTheHandleWhereTheFilterMovedIt) {
  clitest::Scratch scratch;
  const std::string content = Bytes(8192);
  clitest::WriteFile(scratch.Path("f"), content);
  FileStream stream(scratch.Path("f"), 4096);
  StreamReader r{stream};
  HostStream *h = stream.handle();
  char page[2048];
  uint32_t n = 0;
  ASSERT_EQ(r.Seek(0, 0), 0);
  ASSERT_EQ(r.Read(page, 16, &n), 0);  // the buffer now holds bytes 0..4095

  // Inside the buffer: the filter sets bufferLeft and bufferCursor itself.
  h->bufferLeft = h->bufferFill - 1000;
  h->bufferCursor = h->bufferBase + 1000;
  ASSERT_EQ(r.Read(page, 8, &n), 0);
  EXPECT_EQ(std::string(page, 8), content.substr(1000, 8));

  // Outside it: the filter empties the buffer and names the new start.
  h->bufferLeft = 0;
  h->bufferFill = 0;
  h->bufferStart = 6000;
  ASSERT_EQ(r.Read(page, 100, &n), 0);
  EXPECT_EQ(std::string(page, 100), content.substr(6000, 100));

  // Fields that make no sense are not trusted beyond the position they give.
  h->bufferLeft = 50;
  h->bufferFill = 10;
  h->bufferStart = 100;
  ASSERT_EQ(r.Read(page, 4, &n), 0);
  EXPECT_EQ(std::string(page, 4), content.substr(60, 4));
}

TEST(FileStream, ClaimingTheLargestLengthFailsAndNotesReadsPastTheEnd) {
  clitest::Scratch scratch;
  const std::string content = Bytes(3 * 2048);
  clitest::WriteFile(scratch.Path("f"), content);
  FileStream stream(scratch.Path("f"), 4096);
  stream.ClaimLargestLength();
  StreamReader r{stream};
  uint32_t n = 0, pos = 0;
  ASSERT_EQ(r.Seek(2, 0), 0);
  ASSERT_EQ(r.Tell(&pos), 0);
  EXPECT_EQ(pos, FileStream::kLargestDatabase) << "the end lies at the largest length";
  EXPECT_EQ(stream.Missing(), "");

  std::string got(2048, '\0');
  ASSERT_EQ(r.Seek(0, 2048), 0);
  ASSERT_EQ(r.Read(&got[0], 2048, &n), 0);
  EXPECT_EQ(got, content.substr(2048, 2048));
  EXPECT_EQ(stream.Missing(), "") << "reads the file satisfies are not missing";
  // Page 5 and a read across the end fail, leaving the position.
  for (int32_t at : {5 * 2048, 2 * 2048 + 100}) {
    SCOPED_TRACE(at);
    ASSERT_EQ(r.Seek(0, at), 0);
    n = 77;
    EXPECT_NE(r.Read(&got[0], 2048, &n), 0);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(r.Tell(&pos), 0);
    EXPECT_EQ(pos, static_cast<uint32_t>(at));
  }
  EXPECT_EQ(stream.Missing(),
            "the file ends at byte 6144, and page 5 that it names lies beyond (2 reads in all)");

  // A file that shrinks while it is read.
  FileStream shrinking(scratch.Path("f"), 4096);
  shrinking.ClaimLargestLength();
  ASSERT_EQ(truncate(scratch.Path("f").c_str(), 2048), 0);
  StreamReader s{shrinking};
  ASSERT_EQ(s.Seek(0, 2048), 0);
  EXPECT_NE(s.Read(&got[0], 2048, &n), 0) << "the page is gone";
  EXPECT_EQ(shrinking.Missing(),
            "the file changed while it was read (its size was 6144 bytes, now 2048)");
}

// A consumer that cuts the file it is given at the first record.
class CuttingConsumer : public TableConsumer {
 public:
  explicit CuttingConsumer(std::string path) : path_(std::move(path)) {}
  bool BeginTable(const TableInfo &) override { return true; }
  void Row(const TableInfo &, Span<const Value>) override {
    if (rows_++ == 0) {
      EXPECT_EQ(truncate(path_.c_str(), 6 * 2048), 0);
    }
  }

 private:
  std::string path_;
  int rows_ = 0;
};

TEST(DatabaseReader, AFileThatShrinksWhileItIsReadIsIncomplete) {
  clitest::Scratch scratch;
  std::string db = scratch.Path("shrinks.mdb");
  if (!clitest::WriteFixture(db,
                             "table A\ncolumn ID long\nfill 500\n"
                             "table B\ncolumn ID long\nfill 500\n")) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  FilterLibrary library(FilterLibrary::DefaultPath());
  CuttingConsumer consumer(db);
  try {
    ReadDatabase(library, db, ReadOptions(), consumer);
    ADD_FAILURE() << "a file that shrank was read as complete";
  } catch (const HostError &e) {
    EXPECT_EQ(e.code(), ExitCode::kIncomplete);
    EXPECT_NE(std::string(e.what()).find("the file changed while it was read"), std::string::npos)
        << e.what();
  }
}

TEST(FileStream, AMissingFileIsRefusedWithItsName) {
  try {
    FileStream stream("/nonexistent/db.mdb");
    FAIL();
  } catch (const HostError &e) {
    EXPECT_EQ(e.code(), ExitCode::kCannotRead);
    EXPECT_NE(std::string(e.what()).find("/nonexistent/db.mdb"), std::string::npos);
  }
}

TEST(Values, NumbersAreWrittenInTheirShortestExactForm) {
  char b[kNumberRoom];
  auto currency = [&b](int64_t v) { return std::string(b, FormatCurrency(b, v)); };
  auto real = [&b](double v) { return std::string(b, FormatReal(b, v)); };
  EXPECT_EQ(currency(10000), "1.0000");
  EXPECT_EQ(currency(-5), "-0.0005");
  EXPECT_EQ(currency(0), "0.0000");
  EXPECT_EQ(currency(123456789), "12345.6789");
  EXPECT_EQ(currency(std::numeric_limits<int32_t>::min()), "-214748.3648");
  EXPECT_EQ(real(0.1), "0.1");
  EXPECT_EQ(real(-0.0), "0");
  EXPECT_EQ(real(3.141592653589793), "3.141592653589793");
  EXPECT_EQ(real(1e20), "1e+20");
  EXPECT_EQ(real(WidenSingle(0.1f)), "0.1") << "a single is written as the single it is";
  EXPECT_EQ(real(WidenSingle(16777217.0f)), "16777216");
  EXPECT_EQ(std::string(b, FormatInteger(b, -2147483648ll)), "-2147483648");
}

TEST(Values, DatesCountDaysFromTheAnnouncedBaseDay) {
  struct Case {
    double days;
    const char *expected;  // null: no date
  } cases[] = {
      {0.0, "1899-12-30 00:00:00"},
      {0.5, "1899-12-30 12:00:00"},
      {1.0 / 86400 * 0.49, "1899-12-30 00:00:00"},
      {0.99999999, "1899-12-31 00:00:00"},  // rounds to the next midnight
      {36526.75, "2000-01-01 18:00:00"},
      {59.0, "1900-02-27 00:00:00"},
      {61.0, "1900-03-01 00:00:00"},
      {2958465.999988426, "9999-12-31 23:59:59"},
      {-1.5, "1899-12-29 12:00:00"},  // the fraction counts forward
      {2958466.0, nullptr},
      {-700000.0, nullptr},
      {std::numeric_limits<double>::infinity(), nullptr},
      {std::nan(""), nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.days);
    char b[kDateLength + 1] = {};
    bool ok = FormatDate(b, c.days, MDB_DATE_BASE_JULIAN);
    ASSERT_EQ(ok, c.expected != nullptr);
    if (ok) {
      EXPECT_EQ(std::string(b, kDateLength), c.expected);
    }
  }
  char b[kDateLength + 1] = {};
  ASSERT_TRUE(FormatDate(b, 0.0, 2440588));  // a host told of another base day
  EXPECT_EQ(std::string(b, kDateLength), "1970-01-01 00:00:00");
}

TEST(Values, FieldKindsFollowTheDescription) {
  struct Case {
    uint32_t dataType, displayKind;
    FieldKind kind;
  } cases[] = {
      {0, 0, FieldKind::kInteger},    {0, 2, FieldKind::kInteger}, {0, 8, FieldKind::kBoolean},
      {0, 1, FieldKind::kCurrency},   {2, 4, FieldKind::kSingle},  {4, 4, FieldKind::kDouble},
      {4, 0x688, FieldKind::kDouble}, {4, 5, FieldKind::kDate},    {11, 0, FieldKind::kText},
      {12, 0, FieldKind::kMemo},      {9, 0, FieldKind::kEmpty},   {77, 0, FieldKind::kEmpty},
  };
  for (const Case &c : cases) {
    FieldInfoRecord info{};
    info.dataType = c.dataType;
    info.displayKind = c.displayKind;
    EXPECT_EQ(KindOf(info), c.kind) << c.dataType << "/" << c.displayKind;
  }
}

TEST(CodePage, TextBecomesUtf8) {
  TextDecoder western("windows-1252");
  EXPECT_EQ(western.Decode("plain"), "plain");
  EXPECT_EQ(western.Decode("Zo\xEB \x80"), "Zo\xC3\xAB \xE2\x82\xAC");
  EXPECT_EQ(western.Decode("a\x81z"), "a\xEF\xBF\xBDz") << "an undefined byte is U+FFFD";
  TextDecoder japanese(DefaultCodePage(MDB_CHARSET_SHIFT_JIS));
  EXPECT_EQ(japanese.Decode("\x82\xA0\x41"),
            "\xE3\x81\x82"
            "A");
  EXPECT_EQ(japanese.Decode("A\x82"), "A\xEF\xBF\xBD") << "a lead byte without its trail";
  TextDecoder greek("windows-1253");
  EXPECT_EQ(greek.Decode("\xC1\xE8"), "\xCE\x91\xCE\xB8");
  std::string longText(10000, '\xE9');
  EXPECT_EQ(western.Decode(longText).size(), 20000u);

  EXPECT_EQ(DefaultCodePage(0), "windows-1252");
  EXPECT_EQ(DefaultCodePage(MDB_CHARSET_BIG5), "cp950");
  EXPECT_EQ(ParseCharSet("0x13A40000"), MDB_CHARSET_SHIFT_JIS);
  EXPECT_EQ(ParseCharSet("ksc5601"), MDB_CHARSET_KSC5601);
  EXPECT_EQ(ParseCharSet("0"), 0u);
  EXPECT_THROW(ParseCharSet("0x1FFFFFFFF"), HostError);
  EXPECT_THROW(ParseCharSet("latin"), HostError);
  EXPECT_THROW(TextDecoder("no-such-code-page"), HostError);
}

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

// What an export or a schema shows on a terminal: lines and tabs as they
// are, every other control character escaped, also a C1 control whose two
// bytes arrive in two pieces.
TEST(Terminal, ControlCharactersReachATerminalEscaped) {
  struct Case {
    std::vector<std::string> pieces;
    const char *shown;
  } cases[] = {
      {{"a,b\r\nc\td\n"}, "a,b\r\nc\td\n"},
      {{"x\x1b[2Jy"}, "x\\x1b[2Jy"},
      {{"lone\rcr\x7f"}, "lone\\x0dcr\\x7f"},
      {{"\xc2\x9b"
        "31m \xc3\xa9"},
       "\\u009b31m \xc3\xa9"},
      {{"a\xc2",
        "\x9b"
        "b"},
       "a\xc2\\x9bb"},
      {{"a\xc2",
        "\xa9"
        "b"},
       "a\xc2\xa9"
       "b"},
  };
  for (const Case &c : cases) {
    std::string out;
    bool afterLead = false;
    for (const std::string &piece : c.pieces) AppendForTerminal(out, piece, &afterLead);
    EXPECT_EQ(out, c.shown) << c.pieces[0];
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
    for (const std::string &n : names) EXPECT_LE(n.size(), IdentifierLimit(d));
    std::string create = CreateTableStatement(table, "t", d);
    EXPECT_NE(create.find(names[1]), std::string::npos) << create;
  }
  std::vector<std::string> sqlite = SqlColumnNames(table, Dialect::kSqlite);
  EXPECT_EQ(sqlite[1], table.columns[1].outputName) << "SQLite keeps every name whole";
  UniqueNames tables;
  EXPECT_EQ(tables.Take(table.outputName, "Table", 63), std::string(63, 'Q'));
  EXPECT_EQ(tables.Take(std::string(70, 'Q') + "two", "Table", 63), std::string(61, 'Q') + "_2");
}

TEST(Names, OutputNamesAreUniqueAndSafe) {
  UniqueNames names;
  EXPECT_EQ(names.Take("Orders"), "Orders");
  EXPECT_EQ(names.Take("Orders"), "Orders_2");
  EXPECT_EQ(names.Take("ORDERS"), "ORDERS_3") << "case does not make a name new";
  EXPECT_EQ(names.Take("Orders_4"), "Orders_4");
  EXPECT_EQ(names.Take("Orders"), "Orders_5") << "a suffix already taken is passed over";
  EXPECT_EQ(names.Take("", "Table"), "Table");
  EXPECT_EQ(names.Take("", "Table"), "Table_2");
  // Letters of every script: Ärger and ÄRGER, the Greek word with its final
  // sigma and in capitals; an a with diaeresis is no a. Bytes that are not
  // UTF-8 are kept.
  EXPECT_EQ(names.Take("\xC3\x84rger"), "\xC3\x84rger");
  EXPECT_EQ(names.Take("\xC3\x84RGER"), "\xC3\x84RGER_2");
  EXPECT_EQ(names.Take("\xCF\x83\xCE\xBF\xCF\x86\xCF\x8C\xCF\x82"),
            "\xCF\x83\xCE\xBF\xCF\x86\xCF\x8C\xCF\x82");
  EXPECT_EQ(names.Take("\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8C\xCE\xA3"),
            "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8C\xCE\xA3_2");
  EXPECT_EQ(names.Take("\xC3\xA4rger"), "\xC3\xA4rger_3");
  EXPECT_EQ(names.Take("argeR"), "argeR");
  EXPECT_EQ(FoldCase("Not UTF-8: \xFF\xC3"), "not utf-8: \xFF\xC3");

  // A limit on the answer: the name cut where a character begins, before
  // its suffix.
  UniqueNames limited;
  const std::string stem(40, 'x');
  EXPECT_EQ(limited.Take(stem + "\xCE\xB1\xCE\xB2", "Table", 41), stem);
  EXPECT_EQ(limited.Take(stem + "\xCE\xB1\xCE\xB3", "Table", 41), std::string(39, 'x') + "_2");

  struct Case {
    const char *name, *file;
  } cases[] = {
      {"Orders", "Orders"},   {"a/b\\c", "a_b_c"},
      {"..", "__"},           {"", "_"},
      {"x:y*?", "x_y__"},     {"tab\there", "tab_here"},
      {".hidden", "_hidden"}, {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"CON", "_CON"},        {"nul.old", "_nul.old"},
      {"Com7", "_Com7"},      {"COM10", "COM10"},
      {"Console", "Console"},
  };
  for (const Case &c : cases) EXPECT_EQ(FileSafeName(c.name), c.file) << c.name;
  // A long name is cut where a character begins: 200 two-byte letters.
  std::string e;
  for (int i = 0; i < 200; ++i) e += "\xC3\xA9";
  EXPECT_EQ(FileSafeName(e), e.substr(0, 180));
}

// A file of `pages` pages with the catalog pages 3 and 4 named as asked, and
// the row counts of the catalogs' first pages.
std::string LayoutFile(size_t pages, int objectFirst, int columnFirst, int objectRows,
                       int columnRows = 1) {
  std::string f(pages * 2048, '\0');
  if (pages > 4) {
    f[3 * 2048 + 12] = static_cast<char>(objectFirst & 0xFF);
    f[3 * 2048 + 13] = static_cast<char>(objectFirst >> 8);
    f[4 * 2048 + 12] = static_cast<char>(columnFirst & 0xFF);
    f[4 * 2048 + 13] = static_cast<char>(columnFirst >> 8);
  }
  auto rows = [&f, pages](int page, int count) {
    if (page <= 0 || static_cast<size_t>(page) >= pages) return;
    f[page * 2048 + 8] = static_cast<char>(count & 0xFF);
    f[page * 2048 + 9] = static_cast<char>(count >> 8);
  };
  rows(objectFirst, objectRows);
  rows(columnFirst, columnRows);
  return f;
}

TEST(Identify, RefusesWhatCannotBeADatabaseOfThisLayout) {
  clitest::Scratch scratch;
  std::string later = LayoutFile(8, 5, 6, 1);
  std::memcpy(&later[4], "Standard ACE DB", 15);
  struct Case {
    const char *name;
    std::string bytes;
    Identification::Kind kind;
    const char *reason;
  } cases[] = {
      {"sound", LayoutFile(8, 5, 6, 1), Identification::Kind::kOlderLayout, ""},
      {"empty", "", Identification::Kind::kNotDatabase, "shorter than five pages"},
      {"four pages", LayoutFile(4, 0, 0, 0), Identification::Kind::kNotDatabase, "five pages"},
      {"later", later, Identification::Kind::kLaterLayout, "\"Standard ACE DB\""},
      {"catalog past the end: cut off", LayoutFile(8, 9, 6, 1), Identification::Kind::kIncomplete,
       "before the first pages of its catalogs"},
      {"catalog past any database", LayoutFile(8, 40000, 6, 1), Identification::Kind::kNotDatabase,
       "pages 3 and 4"},
      {"catalog on a fixed page", LayoutFile(8, 2, 6, 1), Identification::Kind::kNotDatabase,
       "pages 3 and 4"},
      {"object catalog without rows", LayoutFile(8, 5, 6, 0), Identification::Kind::kNotDatabase,
       "pages 3 and 4"},
      {"column catalog without rows", LayoutFile(8, 5, 6, 1, 0), Identification::Kind::kOlderLayout,
       ""},
      {"row table past the page", LayoutFile(8, 5, 6, 1015), Identification::Kind::kNotDatabase,
       "pages 3 and 4"},
      {"row table filling the page", LayoutFile(8, 5, 6, 1014), Identification::Kind::kOlderLayout,
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    clitest::WriteFile(scratch.Path("f"), c.bytes);
    FileStream stream(scratch.Path("f"));
    Identification id = Identify(stream);
    EXPECT_EQ(id.kind, c.kind);
    EXPECT_NE(id.reason.find(c.reason), std::string::npos) << id.reason;
  }
}

TEST(Identify, TheLaterLayoutsOfTheCorpusAreNamed) {
  std::string shared = clitest::SharedDir();
  if (shared.empty()) GTEST_SKIP() << "the shared folder is absent";
  for (const char *name : {"acc95.mdb", "acc97.mdb"}) {
    std::string path = shared + "/corpus/" + name;
    if (!clitest::ReadFile(path).size()) GTEST_SKIP() << path << " is absent";
    FileStream stream(path);
    Identification id = Identify(stream);
    EXPECT_EQ(id.kind, Identification::Kind::kLaterLayout) << name;
    EXPECT_NE(id.reason.find("Standard Jet DB"), std::string::npos) << id.reason;
  }
  for (const char *name :
       {"conformance-next/v1_basic.mdb", "corpus/KATOFLIA.MDB", "corpus/wzstruc2.mda"}) {
    FileStream stream(shared + "/" + name);
    EXPECT_EQ(Identify(stream).kind, Identification::Kind::kOlderLayout) << name;
  }
}

}  // namespace

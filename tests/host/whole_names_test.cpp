// Whole table names: the filter announces 16 bytes of a name; the host reads
// the rest from the table's catalog row, and every output, table argument
// and message uses the whole name. `tables --cut-names` and `trace` show what
// the filter announced.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "reading/catalog_name.h"
#include "rig/cli_harness.h"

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

// Two long names that share their first 16 bytes, one that differs from
// another only in case, and a Greek one in windows-1253 ("Suppliers and
// customers"), given on the command line in capitals with a capital final
// sigma.
const char *kClashes = R"desc(table "Customer Addresses (old)"
column N long
row 1
table "Customer Addresses (new)"
column N long
row 2
row 3
table "CUSTOMER ADDRESSES (NEW)"
column N long
table "\xD0\xF1\xEF\xEC\xE7\xE8\xE5\xF5\xF4\xDD\xF2 \xEA\xE1\xE9 \xF0\xE5\xEB\xDC\xF4\xE5\xF2"
column N long
row 7
)desc";

const std::string kSuppliers =
    "\xCE\xA0\xCF\x81\xCE\xBF\xCE\xBC\xCE\xB7\xCE\xB8\xCE\xB5\xCF\x85\xCF\x84\xCE\xAD\xCF\x82 "
    "\xCE\xBA\xCE\xB1\xCE\xB9 \xCF\x80\xCE\xB5\xCE\xBB\xCE\xAC\xCF\x84\xCE\xB5\xCF\x82";
const std::string kSuppliersUpper =
    "\xCE\xA0\xCE\xA1\xCE\x9F\xCE\x9C\xCE\x97\xCE\x98\xCE\x95\xCE\xA5\xCE\xA4\xCE\x88\xCE\xA3 "
    "\xCE\x9A\xCE\x91\xCE\x99 \xCE\xA0\xCE\x95\xCE\x9B\xCE\x86\xCE\xA4\xCE\x95\xCE\xA3";

TEST(WholeNamesClash, NamesEqualButForCaseStayApartAndMatchInAnyScript) {
  Scratch scratch;
  const std::string db = scratch.Path("clashes.mdb");
  if (!WriteFixture(db, kClashes)) GTEST_SKIP() << "this build has no fixture writer";
  const std::string cp = "windows-1253";
  Result tables = RunCli({"tables", db, "--counts", "--codepage", cp});
  ASSERT_EQ(tables.code, 0) << tables.err;
  EXPECT_EQ(tables.out,
            "Customer Addresses (old)\t1\nCustomer Addresses (new)\t2\n"
            "CUSTOMER ADDRESSES (NEW)_2\t0\n" +
                kSuppliers + "\t1\n");
  EXPECT_EQ(
      RunCli({"tables", db, "--cut-names", "--codepage", cp}).out,
      "Customer Address\nCustomer Address\nCUSTOMER ADDRESS\n" + kSuppliers.substr(0, 30) + "\n");
  struct Case {
    std::string argument;
    int code;
    std::string out;
  } cases[] = {
      {"customer addresses (NEW)", 0, "N\r\n2\r\n3\r\n"},
      {"Customer Addresses (new)_2", 0, "N\r\n"},
      {kSuppliersUpper, 0, "N\r\n7\r\n"},
      {"Customer Address", 4, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument);
    Result r = RunCli({"export", db, c.argument, "--codepage", cp});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  ASSERT_EQ(RunCli({"export", db, "--output-dir", scratch.Path("csv"), "--codepage", cp}).code, 0);
  EXPECT_EQ(
      scratch.List("csv"),
      (std::vector<std::string>{"CUSTOMER ADDRESSES (NEW)_2.csv", "Customer Addresses (new).csv",
                                "Customer Addresses (old).csv", kSuppliers + ".csv"}));
}

TEST(WholeNamesClash, TheMessageOfATableGivenUpInItsFieldsNamesItWhole) {
  // A column name longer than 40 bytes: the reader gives up while it
  // describes the fields, before the table has begun.
  Scratch scratch;
  const std::string db = scratch.Path("damaged.mdb");
  if (!WriteFixture(db, R"(table "Symbol Libraries and Projects Relation"
column ID long
column "A column name of forty-one characters...." long
row 1 2
)")) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  Result r = RunCli({"tables", db});
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.err, "mdbfilter: " + db + ": damaged file: the reader gave up in table \"" +
                       kRelation + "\"\n");
}

// The position of a table's catalog row (page x 2048 + row start), from the
// fixture writer's layout line: table "NAME" definition D catalog P:E@POS+L.
uint32_t CatalogRowPos(const std::string &layout, const std::string &table) {
  std::istringstream in(layout);
  const std::string head = "table \"" + table + "\" ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(head, 0) != 0) continue;
    size_t at = line.find(" catalog ") + std::strlen(" catalog ");
    uint32_t page = std::stoul(line.substr(at));
    uint32_t pos = std::stoul(line.substr(line.find('@', at) + 1));
    return page * 2048 + pos;
  }
  ADD_FAILURE() << "no table " << table << " in the layout";
  return 0;
}

TEST(WholeTableName, TheAnnouncedNameStandsUnlessTheRowBeginsWithIt) {
  const std::string tool = MDBFIXTURE_TOOL;
  if (tool.empty()) GTEST_SKIP() << "this build has no fixture writer";
  Scratch scratch;
  const std::string db = scratch.Path("rows.mdb");
  WriteFile(db + ".txt", kLongNames);
  const std::string command =
      "'" + tool + "' --layout '" + db + ".txt' '" + db + "' > '" + db + ".layout'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string file = ReadFile(db);
  const std::string layout = ReadFile(db + ".layout");
  const uint32_t longRow = CatalogRowPos(layout, kRelation);
  const uint32_t shortRow = CatalogRowPos(layout, "Symbol Libraries");
  mdbhost::PageSource read = [&file](uint32_t page, uint8_t *bytes) {
    if ((page + 1) * 2048ull > file.size()) return false;
    std::memcpy(bytes, file.data() + page * 2048ull, 2048);
    return true;
  };
  struct Case {
    const char *what;
    uint32_t pos;
    std::string announced;
    std::string whole;
  } cases[] = {
      {"the row's name is longer", longRow, "Symbol Libraries", kRelation},
      {"the row's name begins otherwise", longRow, "Symbol LibrarieZ", "Symbol LibrarieZ"},
      {"the row's name is the announced", shortRow, "Symbol Libraries", "Symbol Libraries"},
      {"a page beyond the file", static_cast<uint32_t>(file.size()) + longRow % 2048,
       "Symbol Libraries", "Symbol Libraries"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mdbhost::WholeTableName(read, c.pos, c.announced), c.whole);
  }
}

// Rows that end where the page does or past it: every byte read lies within
// the page, and a NUL ends the name.
TEST(WholeTableName, ReadsOnlyWithinThePage) {
  struct Case {
    const char *what;
    uint32_t start;
    uint32_t length;  // the row's length field
    uint8_t first;    // where the name begins, from the row's start
    uint8_t after;    // where it ends
    uint32_t nulAt;   // a NUL this far into the name; 0: none
    std::string whole;
  } cases[] = {
      {"a row at the page's end", 2048 - 40, 40, 8, 30, 0, "ABCDEFGHIJKLMNOPQRSTUV"},
      {"a row whose end lies past the page", 2048 - 40, 44, 8, 30, 0, "ABCDEFGHIJKLMNOP"},
      {"a name running past the page", 2048 - 40, 40, 8, 200, 0, "ABCDEFGHIJKLMNOP"},
      {"a NUL in the name", 100, 40, 8, 30, 17, "ABCDEFGHIJKLMNOPQ"},
      {"a NUL right after the announced bytes", 100, 40, 8, 30, 16, "ABCDEFGHIJKLMNOP"},
      {"the name's end before its start", 100, 40, 30, 8, 0, "ABCDEFGHIJKLMNOP"},
      {"a row's length field at the last byte", 2047, 40, 8, 30, 0, "ABCDEFGHIJKLMNOP"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> page(2048, 0xEE);
    const uint64_t start = c.start;  // wide enough for every sum below
    if (start + 1 < page.size()) {
      page[start] = static_cast<uint8_t>(c.length);
      page[start + 1] = static_cast<uint8_t>(c.length >> 8);
    }
    for (uint64_t i = 0; i < 22 && start + 8 + i < page.size(); ++i) {
      page[start + 8 + i] = static_cast<uint8_t>('A' + i);
    }
    if (c.nulAt != 0) page[start + c.first + c.nulAt] = 0;
    const uint64_t end = start + c.length;
    if (end - 4 < page.size()) page[end - 4] = c.first;
    if (end - 5 < page.size()) page[end - 5] = c.after;
    mdbhost::PageSource read = [&page](uint32_t number, uint8_t *bytes) {
      if (number != 7) return false;
      std::memcpy(bytes, page.data(), page.size());
      return true;
    };
    EXPECT_EQ(mdbhost::WholeTableName(read, 7 * 2048 + c.start, "ABCDEFGHIJKLMNOP"), c.whole);
  }
}

}  // namespace

// Whole table names: the host reads each table's name from the catalog row
// the reader found it in, and every command goes by that name; names compare
// without regard to case in any script. Databases come from the fixture
// writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "file_stream.h"
#include "table_names.h"

namespace {

using namespace clitest;

// A workgroup-like database: the system tables first, then user tables whose
// names run past 16 bytes, two that share their first 16 bytes (beside a
// table named by those 16 bytes alone), two that differ only in case, and a
// Greek one in windows-1253 ("Suppliers and customers").
const char kLongNames[] = R"desc(system-tables
table "Symbol Libraries"
column ID long
row 1
table "Symbol Libraries and Projects Relation"
column Library long
column Project long
row 1 10
row 1 11
table "Customer Addresses (old)"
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

const char kSuppliers[] =
    "\xCE\xA0\xCF\x81\xCE\xBF\xCE\xBC\xCE\xB7\xCE\xB8\xCE\xB5\xCF\x85\xCF\x84\xCE\xAD\xCF\x82 "
    "\xCE\xBA\xCE\xB1\xCE\xB9 \xCF\x80\xCE\xB5\xCE\xBB\xCE\xAC\xCF\x84\xCE\xB5\xCF\x82";
// The same in capitals, with a capital final sigma.
const char kSuppliersUpper[] =
    "\xCE\xA0\xCE\xA1\xCE\x9F\xCE\x9C\xCE\x97\xCE\x98\xCE\x95\xCE\xA5\xCE\xA4\xCE\x88\xCE\xA3 "
    "\xCE\x9A\xCE\x91\xCE\x99 \xCE\xA0\xCE\x95\xCE\x9B\xCE\x86\xCE\xA4\xCE\x95\xCE\xA3";

class TableNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(MDBFIXTURE_TOOL).empty()) GTEST_SKIP() << "this build has no fixture writer";
  }

  // Writes the database of a description; answers its path. The writer's
  // layout (where each table's catalog row lies) goes to NAME.layout.
  std::string Fixture(const std::string &name, const std::string &description) {
    std::string desc = scratch_.Path(name + ".txt");
    std::string db = scratch_.Path(name + ".mdb");
    WriteFile(desc, description);
    std::string command = std::string("'") + MDBFIXTURE_TOOL + "' --layout '" + desc + "' '" + db +
                          "' > '" + scratch_.Path(name + ".layout") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return db;
  }

  // The position of a table's catalog row (page x 2048 + row start), from the
  // writer's layout line: table "NAME" definition D catalog P:E@POS+LENGTH.
  uint32_t CatalogRowPos(const std::string &name, const std::string &table) {
    std::istringstream layout(ReadFile(scratch_.Path(name + ".layout")));
    const std::string head = "table \"" + table + "\" ";
    for (std::string line; std::getline(layout, line);) {
      if (line.rfind(head, 0) != 0) continue;
      size_t at = line.find(" catalog ") + std::strlen(" catalog ");
      uint32_t page = std::stoul(line.substr(at));
      uint32_t pos = std::stoul(line.substr(line.find('@', at) + 1));
      return page * 2048 + pos;
    }
    ADD_FAILURE() << "no table " << table << " in the layout";
    return 0;
  }

  Scratch scratch_;
};

TEST_F(TableNamesTest, EveryCommandGoesByTheWholeName) {
  if (!RealFilterReads()) GTEST_SKIP() << "the built filter does not read v1_basic.mdb yet";
  const std::string db = Fixture("long", kLongNames);
  const std::vector<std::string> cp = {"--codepage", "windows-1253"};
  auto With = [&](std::vector<std::string> args) {
    args.insert(args.end(), cp.begin(), cp.end());
    return RunCli(args);
  };

  Result tables = With({"tables", db, "--counts"});
  ASSERT_EQ(tables.code, 0) << tables.err;
  EXPECT_EQ(tables.out,
            "Symbol Libraries\t1\n"
            "Symbol Libraries and Projects Relation\t2\n"
            "Customer Addresses (old)\t1\n"
            "Customer Addresses (new)\t2\n"
            "CUSTOMER ADDRESSES (NEW)_2\t0\n" +
                std::string(kSuppliers) + "\t1\n");
  // As the reader gives them: 16 bytes, not made unique.
  EXPECT_EQ(With({"tables", db, "--cut-names"}).out,
            "Symbol Libraries\nSymbol Libraries\nCustomer Address\nCustomer Address\n"
            "CUSTOMER ADDRESS\n" +
                std::string(kSuppliers, 30) + "\n");
  Result trace = RunCli({"trace", db});
  EXPECT_NE(trace.out.find("SectionName \"Symbol Libraries\"\n"), std::string::npos);
  EXPECT_EQ(trace.out.find("Projects"), std::string::npos);

  // Table arguments: whole names, without regard to case in any script; a
  // name cut to 16 bytes names no table.
  struct Case {
    std::string argument;
    int code;
    std::string out;
  } cases[] = {
      {"symbol libraries and projects relation", 0, "Library,Project\r\n1,10\r\n1,11\r\n"},
      {"Symbol Libraries", 0, "ID\r\n1\r\n"},
      {kSuppliersUpper, 0, "N\r\n7\r\n"},
      {"customer addresses (NEW)", 0, "N\r\n2\r\n3\r\n"},
      {"Customer Addresses (new)_2", 0, "N\r\n"},
      {"Customer Address", 4, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument);
    Result r = With({"export", db, c.argument});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (c.code == 4) {
      EXPECT_NE(r.err.find("no table named \"Customer Address\""), std::string::npos) << r.err;
    }
  }

  // Output files and SQL tables.
  Result csv = With({"export", db, "--output-dir", scratch_.Path("csv")});
  ASSERT_EQ(csv.code, 0) << csv.err;
  EXPECT_EQ(scratch_.List("csv"),
            (std::vector<std::string>{
                "CUSTOMER ADDRESSES (NEW)_2.csv", "Customer Addresses (new).csv",
                "Customer Addresses (old).csv", "Symbol Libraries and Projects Relation.csv",
                "Symbol Libraries.csv", std::string(kSuppliers) + ".csv"}));
  EXPECT_EQ(ReadFile(scratch_.Path("csv/Symbol Libraries and Projects Relation.csv")),
            "Library,Project\r\n1,10\r\n1,11\r\n");
  std::string sqlite = scratch_.Path("long.sqlite");
  Result conv = With({"convert", db, "-o", sqlite});
  ASSERT_EQ(conv.code, 0) << conv.err;
  std::string listed;
  for (const std::string &line : Lines(tables.out))
    listed += line.substr(0, line.find('\t')) + "\n";
  EXPECT_EQ(Query(sqlite, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
            listed);
  EXPECT_EQ(Query(sqlite, "SELECT count(*) FROM \"Symbol Libraries and Projects Relation\""),
            "2\n");
  Result sql = With({"export", db, "--format", "sql"});
  ASSERT_EQ(sql.code, 0) << sql.err;
  EXPECT_EQ(ExecuteThenQuery(sql.out,
                             "SELECT Project FROM \"Symbol Libraries and Projects "
                             "Relation\" ORDER BY 1"),
            "10\n11\n");
}

TEST_F(TableNamesTest, TheMessageOfADamagedTableNamesItWhole) {
  if (!RealFilterReads()) GTEST_SKIP() << "the built filter does not read v1_basic.mdb yet";
  // A column name longer than 40 bytes: the reader gives up while it
  // describes the fields, before the table has begun.
  const std::string db = Fixture("damaged", R"(table "Symbol Libraries and Projects Relation"
column ID long
column "A column name of forty-one characters...." long
row 1 2
)");
  Result r = RunCli({"tables", db});
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.err, "mdbfilter: " + db +
                       ": damaged file: the reader gave up in table \"Symbol Libraries and "
                       "Projects Relation\"\n");
}

TEST_F(TableNamesTest, TheAnnouncedNameStandsUnlessTheRowBeginsWithIt) {
  const std::string db = Fixture("rows", kLongNames);
  const uint32_t longRow = CatalogRowPos("rows", "Symbol Libraries and Projects Relation");
  const uint32_t shortRow = CatalogRowPos("rows", "Symbol Libraries");
  const uint32_t pageBeyond = static_cast<uint32_t>(ReadFile(db).size());
  struct Case {
    const char *what;
    uint32_t pos;
    std::string announced;
    std::string whole;
  } cases[] = {
      {"the row's name is longer", longRow, "Symbol Libraries",
       "Symbol Libraries and Projects Relation"},
      {"the row's name begins otherwise", longRow, "Symbol LibrarieZ", "Symbol LibrarieZ"},
      {"the announced name is whole", longRow, "Symbol", "Symbol"},
      {"the row's name is the announced", shortRow, "Symbol Libraries", "Symbol Libraries"},
      {"a page beyond the file", pageBeyond + longRow % 2048, "Symbol Libraries",
       "Symbol Libraries"},
  };
  mdbhost::FileStream stream(db);
  mdbhost::TableNames names(stream);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(names.Whole(c.pos, c.announced), c.whole);
  }
  EXPECT_EQ(stream.readError(), "");
}

// The name's bounds in a page of rows that end where the page does or past
// it: every byte read lies within the page, and a NUL ends the name.
TEST(CatalogRowName, ReadsOnlyWithinThePage) {
  struct Case {
    const char *what;
    uint32_t start;
    uint32_t length;  // the row's length field
    uint8_t first;    // where the name begins, from the row's start
    uint8_t after;    // where it ends
    uint32_t nulAt;   // a NUL this far into the name; 0: none
    bool found;
    std::string name;
  } cases[] = {
      {"a row at the page's end", 2048 - 40, 40, 8, 30, 0, true, "ABCDEFGHIJKLMNOPQRSTUV"},
      {"a row whose end lies past the page", 2048 - 40, 44, 8, 30, 0, false, ""},
      {"a name running past the page", 2048 - 40, 40, 8, 200, 0, false, ""},
      {"a NUL in the name", 100, 40, 8, 30, 17, true, "ABCDEFGHIJKLMNOPQ"},
      {"the name's end before its start", 100, 40, 30, 8, 0, true, ""},
      {"a row's length field at the last byte", 2047, 40, 8, 30, 0, false, ""},
      {"a start past the page", 0xFFFFFFFF, 40, 8, 30, 0, false, ""},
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
    std::string_view name;
    EXPECT_EQ(mdbhost::CatalogRowName(mdbhost::Span<const uint8_t>(page.data(), page.size()),
                                      c.start, &name),
              c.found);
    if (c.found) {
      EXPECT_EQ(std::string(name), c.name);
    }
  }
}

}  // namespace

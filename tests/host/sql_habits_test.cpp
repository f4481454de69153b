// SQL the way users of the peer tools load it: `schema` into a database,
// then `export --format sql --no-create` into the tables it made, through
// the sqlite3 shell; DROP TABLE IF EXISTS before each CREATE when asked;
// TABLE names on schema as on export; and Text columns sized by their size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rig/cli_harness.h"
#include "rig/corpus_manifest.h"

namespace {

using namespace clitest;

// Two tables; a Text(8) beside a variable-length date, which the newer
// variant describes as a text of 8 bytes.
const char *kShop = R"(variant 2
table Customers
column ID long
column Code text 8
column Name text 30
column Seen date vardate
row 1 AB12 "Ann \"Smith\"" 36526.75
row 2 null "O'Brien; --" null
row 3 "a\tb\nc" "back\\slash" 1
table Orders
column N long
column Note memo
fill 40
)";

std::string ShellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs mdbfilter with the arguments, its output piped into the sqlite3
// shell on the database; answers the pipeline's status (sqlite3 -bail stops
// at the first error, with a status that is not 0).
int PipeIntoSqlite(const std::vector<std::string> &args, const std::string &database) {
  std::string command = "set -o pipefail 2>/dev/null; " + ShellQuote(MDBFILTER_CLI);
  for (const std::string &a : args) command += " " + ShellQuote(a);
  command += " | sqlite3 -bail " + ShellQuote(database) + " >/dev/null 2>&1";
  return std::system(("bash -c " + ShellQuote(command)).c_str());
}

bool HaveSqliteShell() {
  return std::system("command -v sqlite3 >/dev/null 2>&1 && command -v bash >/dev/null") == 0;
}

class SqlHabits : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = scratch_.Path("shop.mdb");
    if (!WriteFixture(db_, kShop)) GTEST_SKIP() << "this build has no fixture writer";
  }
  Scratch scratch_;
  std::string db_;
};

TEST_F(SqlHabits, SchemaThenRowsOnlyLoadsIntoTheSqliteShell) {
  if (!HaveSqliteShell()) GTEST_SKIP() << "no sqlite3 shell";
  const std::string out = scratch_.Path("shop.sqlite");
  ASSERT_EQ(PipeIntoSqlite({"schema", db_}, out), 0);
  ASSERT_EQ(PipeIntoSqlite({"export", db_, "--format", "sql", "--no-create"}, out), 0);
  EXPECT_EQ(Query(out, "SELECT count(*) FROM Customers; SELECT count(*) FROM Orders"), "3\n40\n");
  EXPECT_EQ(Query(out, "SELECT ID, Code, Name, Seen FROM Customers ORDER BY ID"),
            "1|AB12|Ann \"Smith\"|2000-01-01 18:00:00\n2|NULL|O'Brien; --|NULL\n"
            "3|a\tb\nc|back\\slash|1899-12-31 00:00:00\n");
  // The rows alone make no table: a second load of them doubles the rows.
  ASSERT_EQ(PipeIntoSqlite({"export", db_, "Orders", "--format", "sql", "--no-create"}, out), 0);
  EXPECT_EQ(Query(out, "SELECT count(*) FROM Orders"), "80\n");
  // --drop makes the tables again, over what is there, in one pass.
  ASSERT_EQ(PipeIntoSqlite({"export", db_, "--format", "sql", "--drop"}, out), 0);
  EXPECT_EQ(Query(out, "SELECT count(*) FROM Customers; SELECT count(*) FROM Orders"), "3\n40\n");
  ASSERT_EQ(PipeIntoSqlite({"schema", db_, "orders", "--drop"}, out), 0);
  EXPECT_EQ(Query(out, "SELECT count(*) FROM Customers; SELECT count(*) FROM Orders"), "3\n0\n");
  // Without --drop, the table that exists stops the shell.
  EXPECT_NE(PipeIntoSqlite({"schema", db_, "Orders"}, out), 0);
}

TEST_F(SqlHabits, DropAndTextSizesInEveryDialect) {
  struct Case {
    const char *dialect;
    const char *drop;  // the statement before Customers' CREATE
    const char *code;  // the column types of Code, Name and Seen
    const char *name;
    const char *seen;
    const char *end;     // of CREATE TABLE
    const char *schema;  // what schema's output starts with
  } cases[] = {
      {"sqlite", "DROP TABLE IF EXISTS \"Customers\";", "TEXT", "TEXT", "DATETIME", ");", ""},
      {"postgres", "DROP TABLE IF EXISTS \"Customers\";", "VARCHAR(8)", "VARCHAR(30)", "TIMESTAMP",
       ");", ""},
      // Text in UTF-8 compared byte for byte, whatever the server's default.
      {"mysql", "DROP TABLE IF EXISTS `Customers`;", "VARCHAR(8)", "VARCHAR(30)", "DATETIME",
       ") DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;", "SET NAMES utf8mb4;\n\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dialect);
    const char q = c.dialect[0] == 'm' ? '`' : '"';
    auto column = [&](const char *name, const char *type) {
      return std::string(1, q) + name + q + " " + type;
    };
    const std::string create = std::string(c.drop) + "\nCREATE TABLE " + q + "Customers" + q +
                               " (\n  " + column("ID", q == '`' ? "INT" : "INTEGER") + ",\n  " +
                               column("Code", c.code) + ",\n  " + column("Name", c.name) + ",\n  " +
                               column("Seen", c.seen) + "\n" + c.end + "\n";
    Result schema = RunCli({"schema", db_, "Customers", "--drop", "--dialect", c.dialect});
    ASSERT_EQ(schema.code, 0) << schema.err;
    EXPECT_EQ(schema.out, c.schema + create);
    Result sql = RunCli({"export", db_, "--format", "sql", "--drop", "--dialect", c.dialect});
    ASSERT_EQ(sql.code, 0) << sql.err;
    // PostgreSQL's rows come as COPY, the others' as INSERT.
    const std::string rowsStart = c.dialect[0] == 'p' ? "COPY " : "INSERT INTO ";
    EXPECT_NE(sql.out.find("\n" + create + rowsStart), std::string::npos) << sql.out;
    EXPECT_NE(sql.out.find(std::string("DROP TABLE IF EXISTS ") + q + "Orders" + q + ";\nCREATE"),
              std::string::npos);
    // Rows only: the transaction and the rows, no table made or dropped.
    Result rows = RunCli({"export", db_, "--format", "sql", "--no-create", "--dialect", c.dialect});
    ASSERT_EQ(rows.code, 0) << rows.err;
    EXPECT_EQ(rows.out.find("CREATE"), std::string::npos);
    EXPECT_EQ(rows.out.find("DROP"), std::string::npos);
    EXPECT_NE(rows.out.find(rowsStart), std::string::npos);
    EXPECT_NE(rows.out.find("COMMIT;"), std::string::npos);
  }
}

TEST_F(SqlHabits, SchemaTakesTableNamesAsExportDoes) {
  Result one = RunCli({"schema", db_, "ORDERS"});
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(one.out, "CREATE TABLE \"Orders\" (\n  \"N\" INTEGER,\n  \"Note\" TEXT\n);\n");
  Result both = RunCli({"schema", db_, "Orders", "Customers"});
  ASSERT_EQ(both.code, 0) << both.err;
  EXPECT_EQ(both.out.find("CREATE TABLE \"Customers\""), 0u) << "in the file's order";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string said;
  } cases[] = {
      {{"schema", db_, "Orders", "Nowhere"}, 4, db_ + ": no table named \"Nowhere\""},
      {{"schema"}, 2, "schema takes a FILE"},
      {{"export", db_, "--no-create"}, 2, "--no-create is for --format sql"},
      {{"export", db_, "Orders", "--format", "csv", "--drop"}, 2, "--drop is for --format sql"},
      {{"export", db_, "--format", "sql", "--no-create", "--drop"}, 2, "--no-create writes rows"},
      {{"schema", db_, "--no-create"}, 2, "schema: unknown option --no-create"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.said);
    Result r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("mdbfilter: " + c.said, 0), 0u) << r.err;
  }
}

// The real databases load the same way, with every row.
TEST(SqlHabitsCorpus, SchemaThenRowsOnlyLoadsEveryRow) {
  const std::string dir = corpus::Dir(SharedDir());
  if (dir.empty()) GTEST_SKIP() << "the shared corpus folder (with its manifest.json) is absent";
  if (!HaveSqliteShell()) GTEST_SKIP() << "no sqlite3 shell";
  Scratch scratch;
  for (const corpus::File &f : corpus::LoadManifest(dir)) {
    if (!f.oldLayout || f.tables.empty()) continue;
    SCOPED_TRACE(f.file);
    const std::string db = dir + "/" + f.file;
    const std::string out = scratch.Path(f.file + ".sqlite");
    ASSERT_EQ(PipeIntoSqlite({"schema", db, "--codepage", f.codepage}, out), 0);
    ASSERT_EQ(PipeIntoSqlite(
                  {"export", db, "--format", "sql", "--no-create", "--codepage", f.codepage}, out),
              0);
    for (const corpus::Table &t : f.tables) {
      std::string name = corpus::WholeName(t, f.codepage);
      std::string quoted = "\"";
      for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      EXPECT_EQ(Query(out, "SELECT count(*) FROM " + quoted + "\""), std::to_string(t.rows) + "\n")
          << name;
    }
  }
}

}  // namespace

// The structure loaded by PostgreSQL and MariaDB themselves, where their
// programs are installed: a throwaway server in a scratch folder (a Unix
// socket there, no TCP) takes schema and then the rows alone, and another
// database the whole export; its foreign keys find no violation and refuse
// one, its keys, rules and Required columns refuse what breaks them, a
// cascade deletes, an AutoNumber goes on past the rows, descriptions are
// the server's comments. Skipped when a server's programs are missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "rig/cli_harness.h"
#include "throwaway_servers.h"

namespace {

using namespace clitest;

const char kCampus[] = R"desc(variant 2
table Student description="Who's enrolled"
column StudentID long autonumber required
column Name text 30 required default="\"N. N.\"" description="Family name first"
column Active yesno default=Yes
column Grade double rule="Between 0 And 6.5"
index PrimaryKey StudentID primary
index ByName Name
row 1 Ann true 5.5
row 2 Bob false 1
table Course
column Dept text 4
column Number integer
index PrimaryKey Dept,Number primary
row CS 101
row CS 102
table Enrollment
column StudentID long
column Dept text 4
column Number integer
index PrimaryKey StudentID,Dept,Number primary
row 1 CS 101
row 2 CS 102
row 2 CS 101
relationship EnrollmentStudent Enrollment StudentID Student StudentID cascade-deletes
relationship EnrollmentCourse Enrollment Dept,Number Course Dept,Number cascade-updates
)desc";

std::string Quote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the client on a file of statements; "" or its messages.
std::string LoadFile(std::vector<std::string> client, const std::string &database,
                     const std::string &path, const Scratch &scratch) {
  client.back() = database;
  std::string command;
  for (const std::string &a : client) command += Quote(a) + " ";
  const std::string err = scratch.Path("client.err");
  command += "<" + Quote(path) + " >/dev/null 2>" + Quote(err);
  return std::system(command.c_str()) == 0 ? std::string() : "error: " + ReadFile(err);
}

struct Dialect {
  const char *name;           // --dialect
  const char *otherDatabase;  // the one the whole export goes into
  const char *newStudent;     // an insert that takes the next AutoNumber
  const char *comment;        // the table's description, as the server keeps it
};

class StructureServers : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      server_ = std::make_unique<bench::PostgresServer>();
    } else {
      server_ = std::make_unique<bench::MariadbServer>();
    }
    const std::string missing = server_->Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    db_ = scratch_.Path("campus.mdb");
    if (!WriteFixture(db_, kCampus)) GTEST_SKIP() << "this build has no fixture writer";
    std::string problem;
    ASSERT_TRUE(server_->Start(&problem)) << problem;
  }
  // What a statement printed, or "error: ..." (in the database `in`).
  std::string Ask(const std::string &sql, const std::string &in) {
    std::vector<std::string> statement = server_->Statement(sql);
    if (!GetParam()) statement.back() = in;  // MariaDB names its database last
    std::string command;
    for (const std::string &a : statement) command += Quote(a) + " ";
    if (GetParam()) command += "-d " + Quote(in) + " ";
    const std::string out = scratch_.Path("ask.out");
    if (std::system((command + "</dev/null >" + Quote(out) + " 2>&1").c_str()) != 0) {
      return "error: " + ReadFile(out);
    }
    return ReadFile(out);
  }
  // The client reading statements from standard input, its database last.
  std::vector<std::string> Client() const { return server_->Script(); }
  std::string Sql(std::vector<std::string> args, const std::string &name) {
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string path = scratch_.Path(name);
    WriteFile(path, r.out);
    return path;
  }

  Scratch scratch_;
  std::unique_ptr<bench::ThrowawayServer> server_;
  std::string db_;
};

TEST_P(StructureServers, SchemaThenRowsAndTheWholeExportLoadWithTheirKeys) {
  const bool postgres = GetParam();
  const Dialect d = postgres ? Dialect{"postgres", "whole",
                                       "INSERT INTO \"Student\" (\"Name\") VALUES ('Cy') "
                                       "RETURNING \"StudentID\"",
                                       "SELECT obj_description('\"Student\"'::regclass)"}
                             : Dialect{"mysql", "whole",
                                       "INSERT INTO Student (Name) VALUES ('Cy'); SELECT "
                                       "last_insert_id()",
                                       "SELECT table_comment FROM information_schema.tables "
                                       "WHERE table_name = 'Student' AND table_schema = 'parts'"};
  for (const char *database : {"parts", d.otherDatabase}) {
    ASSERT_EQ(Ask(std::string("CREATE DATABASE ") + database, postgres ? "postgres" : "bench"), "");
  }
  const std::string schema = Sql({"schema", db_, "--dialect", d.name}, "schema.sql");
  const std::string rows =
      Sql({"export", db_, "--format", "sql", "--no-create", "--dialect", d.name}, "rows.sql");
  const std::string whole =
      Sql({"export", db_, "--format", "sql", "--dialect", d.name}, "whole.sql");
  ASSERT_EQ(LoadFile(Client(), "parts", schema, scratch_), "");
  ASSERT_EQ(LoadFile(Client(), "parts", rows, scratch_), "");
  ASSERT_EQ(LoadFile(Client(), d.otherDatabase, whole, scratch_), "");
  for (const std::string &database : {std::string("parts"), std::string(d.otherDatabase)}) {
    SCOPED_TRACE(database);
    const std::string q = postgres ? "\"" : "";
    EXPECT_EQ(Ask("SELECT count(*) FROM " + q + "Enrollment" + q, database), "3\n");
    // The next AutoNumber comes after the rows (before a refused insert
    // takes one of PostgreSQL's), and the defaults fill in.
    EXPECT_EQ(Lines(Ask(d.newStudent, database)).back(), "3");
    const std::string student = "SELECT " + q + "Name" + q + " FROM " + q + "Student" + q;
    EXPECT_EQ(Ask(student + " WHERE " + q + "StudentID" + q + " = 3", database), "Cy\n");
    for (const std::string &bad :
         {"INSERT INTO " + q + "Enrollment" + q + " VALUES (99, 'CS', 101)",
          "INSERT INTO " + q + "Student" + q + " VALUES (1, 'twice', " + (postgres ? "TRUE" : "1") +
              ", 1)",
          "INSERT INTO " + q + "Student" + q + " (" + q + "Name" + q + ", " + q + "Grade" + q +
              ") VALUES ('high', 7)",
          "INSERT INTO " + q + "Student" + q + " (" + q + "Name" + q + ", " + q + "Grade" + q +
              ") VALUES (NULL, 2)"}) {
      EXPECT_EQ(Ask(bad, database).rfind("error: ", 0), 0u) << bad;
    }
    EXPECT_EQ(Ask("DELETE FROM " + q + "Student" + q + " WHERE " + q + "StudentID" + q + " = 2",
                  database),
              "");
    EXPECT_EQ(Ask("SELECT count(*) FROM " + q + "Enrollment" + q, database), "1\n");
  }
  EXPECT_EQ(Ask(d.comment, "parts"), "Who's enrolled\n");
}

// A table too wide for MySQL's row of VARCHARs gets TEXT columns there: its
// key and index take each text column by a prefix of its declared size
// (which holds every value whole), and a relationship on them stays a
// comment, as no foreign key takes a TEXT column. PostgreSQL keeps both.
TEST_P(StructureServers, AWideTableKeepsItsTextKeys) {
  const bool postgres = GetParam();
  std::string desc = "variant 2\ntable Wide\ncolumn Code text 255 required\n";
  std::string row = "row A";
  for (int i = 2; i <= 66; ++i) {
    desc += "column C" + std::to_string(i) + " text 255\n";
    row += " v" + std::to_string(i);
  }
  desc += "index PrimaryKey Code primary\nindex ByC2 C2 unique\n" + row + "\n";
  desc +=
      "table Ref\ncolumn Code text 255\nrow A\n"
      "relationship RefWide Ref Code Wide Code\n";
  const std::string wide = scratch_.Path("wide.mdb");
  ASSERT_TRUE(WriteFixture(wide, desc));
  ASSERT_EQ(Ask("CREATE DATABASE wide", postgres ? "postgres" : "bench"), "");
  const std::string whole = Sql(
      {"export", wide, "--format", "sql", "--dialect", postgres ? "postgres" : "mysql"}, "w.sql");
  ASSERT_EQ(LoadFile(Client(), "wide", whole, scratch_), "");
  const std::string q = postgres ? "\"" : "";
  EXPECT_EQ(Ask("SELECT " + q + "C66" + q + " FROM " + q + "Wide" + q, "wide"), "v66\n");
  EXPECT_EQ(Ask("INSERT INTO " + q + "Wide" + q + " (" + q + "Code" + q + ") VALUES ('A')", "wide")
                .rfind("error: ", 0),
            0u);
  EXPECT_EQ(Ask("INSERT INTO " + q + "Wide" + q + " (" + q + "Code" + q + ", " + q + "C2" + q +
                    ") VALUES ('B', 'v2')",
                "wide")
                .rfind("error: ", 0),
            0u);
  const std::string orphan = Ask("INSERT INTO " + q + "Ref" + q + " VALUES ('Z')", "wide");
  EXPECT_EQ(orphan.rfind("error: ", 0) == 0, postgres) << orphan;
  if (!postgres) {
    EXPECT_NE(ReadFile(whole).find("-- relationship RefWide of Ref to Wide: MySQL gets its text"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, StructureServers, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Postgres" : "Mariadb");
                         });

}  // namespace

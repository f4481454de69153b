// Names and values from a file are data, never code: the SQL of a database
// whose tables and columns are named to break out of quotes and comments is
// loaded into the sqlite3 shell, and only the intended tables come out, with
// their names and values intact; what reaches a terminal shows control
// characters escaped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rig/cli_harness.h"
#include "rig/script.h"

namespace {

using namespace clitest;

const std::string kValue =
    std::string("it's\n'); DROP TABLE victim; --\x1b[2J nul:") + std::string(1, '\0') + "end";

// victim first; then tables whose names try every way out of an identifier.
Script HostileDatabase() {
  Script s;
  s.Open(0);
  s.Section("victim", {IntegerField("id")}).Int(1).Record().SectionEnd();
  s.Section("a\"; DROP TABLE victim; --", {TextField("\"); DROP TABLE victim; --")})
      .Text(kValue)
      .Record()
      .SectionEnd();
  // The name that ended a comment and ran as SQL: a table without columns.
  s.Section("x\nDROP TABLE victim;", {}).SectionEnd();
  s.Section("b`q'u;o", {TextField("c\nd"), TextField("/* e */ -- f")})
      .Text("`")
      .Text("*/")
      .Record()
      .SectionEnd();
  s.Section("ctl\x01\x1b[31m", {IntegerField("n")}).Int(2).Record().SectionEnd();
  s.Section("sqlite_master", {IntegerField("n")}).Int(3).Record().SectionEnd();
  s.Section("VICTIM", {IntegerField("n")}).Int(4).Record();
  s.End();
  return s;
}

bool HaveSqliteShell() {
  return std::system("command -v sqlite3 >/dev/null 2>&1") == 0;
}

TEST(HostileNames, SqlLoadedIntoTheSqliteShellMakesOnlyTheIntendedTables) {
  if (!HaveSqliteShell()) GTEST_SKIP() << "no sqlite3 shell (scripts/install-deps.sh installs it)";
  Scratch scratch;
  std::string db = scratch.Path("hostile.mdb");
  WriteReplayDatabase(db, HostileDatabase().text());
  std::string sql = scratch.Path("out.sql");
  Result r = RunReplay({"export", db, "--format", "sql", "--output", sql});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "mdbfilter: " + db +
                ": table \"x\\nDROP TABLE victim;\" has no columns; no SQL table is made for it\n");
  for (const std::string &line : Lines(ReadFile(sql))) {
    EXPECT_NE(line.rfind("--", 0), 0u) << "no comment holds a name: " << line;
  }

  std::string loaded = scratch.Path("loaded.sqlite");
  std::string command = "sqlite3 -bail '" + loaded + "' < '" + sql + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  EXPECT_EQ(Query(loaded, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
            "victim\n"
            "a\"; DROP TABLE victim; --\n"
            "b`q'u;o\n"
            "ctl\x01\x1b[31m\n"
            "t_sqlite_master\n"
            "VICTIM_2\n");
  EXPECT_EQ(Query(loaded, "SELECT id FROM victim"), "1\n");
  EXPECT_EQ(Query(loaded,
                  "SELECT hex(\"\"\"); DROP TABLE victim; --\") FROM "
                  "\"a\"\"; DROP TABLE victim; --\""),
            [] {
              static const char kHex[] = "0123456789ABCDEF";
              std::string hex;
              for (unsigned char c : kValue) {
                hex += kHex[c >> 4];
                hex += kHex[c & 0xF];
              }
              return hex + "\n";
            }());
  EXPECT_EQ(Query(loaded, "SELECT \"c\nd\", \"/* e */ -- f\" FROM \"b`q'u;o\""), "`|*/\n");
  EXPECT_EQ(Query(loaded, "PRAGMA table_info(\"b`q'u;o\")"),
            "0|c\nd|TEXT|0|NULL|0\n1|/* e */ -- f|TEXT|0|NULL|0\n");
}

TEST(HostileNames, SchemaLeavesOutTheTableWithoutColumnsAndWarns) {
  Scratch scratch;
  std::string db = scratch.Path("hostile.mdb");
  WriteReplayDatabase(db, HostileDatabase().text());
  for (const char *dialect : {"sqlite", "postgres", "mysql"}) {
    SCOPED_TRACE(dialect);
    Result r = RunReplay({"schema", db, "--dialect", dialect});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("x\nDROP"), std::string::npos);
    for (const std::string &line : Lines(r.out)) {
      EXPECT_NE(line.rfind("--", 0), 0u) << "no comment holds a name: " << line;
    }
    EXPECT_NE(r.err.find("\"x\\nDROP TABLE victim;\" has no columns"), std::string::npos);
  }
  // PostgreSQL writes the control characters of a name as escapes.
  Result pg = RunReplay({"schema", db, "--dialect", "postgres"});
  EXPECT_NE(pg.out.find("U&\"ctl\\0001\\001b[31m\""), std::string::npos) << pg.out;
}

TEST(HostileNames, TerminalOutputShowsControlCharactersEscaped) {
  Scratch scratch;
  std::string db = scratch.Path("hostile.mdb");
  WriteReplayDatabase(db, HostileDatabase().text());
  Result r = RunReplay({"tables", db});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "victim\n"
            "a\"; DROP TABLE victim; --\n"
            "x\\nDROP TABLE victim;\n"
            "b`q'u;o\n"
            "ctl\\x01\\x1b[31m\n"
            "sqlite_master\n"
            "VICTIM_2\n");
  // The printed form names the table on the command line; an error line
  // names what it could not find in the same form.
  Result one = RunReplay({"export", db, "ctl\\x01\\x1b[31m", "--format", "json"});
  EXPECT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(one.out, "{\n\"ctl\\u0001\\u001b[31m\": [\n{\"n\":2}\n]\n}\n");
  Result missing = RunReplay({"export", db, "no\x1b]0;title\x07"});
  EXPECT_EQ(missing.code, 4);
  EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("no\\x1b]0;title\\x07"), std::string::npos) << missing.err;
}

}  // namespace

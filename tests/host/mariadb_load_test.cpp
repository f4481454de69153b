// The MySQL SQL loaded by MariaDB itself, when its server is installed: a
// throwaway server in a scratch folder (a Unix socket there, no TCP) whose
// character set is latin1, as many servers' default still is, and a client
// that starts its session in latin1 too. What export --format sql --dialect
// mysql writes loads whole, and its names and values come back as written.
// Skipped when mariadbd, mariadb-install-db or the mariadb client is
// missing.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "rig/cli_harness.h"
#include "rig/corpus_manifest.h"
#include "rig/script.h"

namespace {

using namespace clitest;
namespace fs = std::filesystem;

std::string ShellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string MysqlName(const std::string &name) {
  std::string out = "`";
  for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
  return out + "`";
}

// A program on PATH or in the server's folder; "" when there is none.
std::string Program(const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    if (std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0) return name;
    if (fs::exists("/usr/sbin/" + name)) return "/usr/sbin/" + name;
  }
  return std::string();
}

class Mariadb : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = Program({"mariadbd", "mysqld"});
    install_ = Program({"mariadb-install-db", "mysql_install_db"});
    client_ = Program({"mariadb", "mysql"});
    if (server_.empty() || install_.empty() || client_.empty()) {
      GTEST_SKIP() << "no MariaDB server programs";
    }
    dir_ = scratch_.Path("db");
    fs::create_directories(dir_);
    // The server refuses to run as root: it runs as the mysql user then.
    if (geteuid() == 0) {
      if (std::system("id mysql >/dev/null 2>&1") != 0) GTEST_SKIP() << "root without mysql";
      as_ = "runuser -u mysql -- ";
      fs::permissions(scratch_.dir(), fs::perms::others_read | fs::perms::others_exec,
                      fs::perm_options::add);
      ASSERT_EQ(std::system(("chown mysql " + ShellQuote(dir_)).c_str()), 0);
    }
    // A temporary folder of its own: servers that bootstrap at the same time
    // in the shared /tmp meet each other's temporary tables.
    fs::create_directories(dir_ + "/tmp");
    if (!as_.empty()) {
      ASSERT_EQ(std::system(("chown mysql " + ShellQuote(dir_ + "/tmp")).c_str()), 0);
    }
    ASSERT_EQ(std::system((as_ + install_ + " --no-defaults --datadir=" +
                           ShellQuote(dir_ + "/data") + " --tmpdir=" + ShellQuote(dir_ + "/tmp") +
                           " --auth-root-authentication-method=normal --skip-test-db >" +
                           ShellQuote(scratch_.Path("install.log")) + " 2>&1")
                              .c_str()),
              0)
        << ReadFile(scratch_.Path("install.log"));
    std::string start = as_ + server_ + " --no-defaults --datadir=" + ShellQuote(dir_ + "/data") +
                        " --tmpdir=" + ShellQuote(dir_ + "/tmp") +
                        " --socket=" + ShellQuote(Socket()) + " --pid-file=" + ShellQuote(Pid()) +
                        " --log-error=" + ShellQuote(dir_ + "/log") +
                        " --skip-networking --skip-grant-tables --skip-log-bin"
                        " --innodb-buffer-pool-size=16M --character-set-server=latin1"
                        " --collation-server=latin1_swedish_ci >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(start.c_str()), 0);
    started_ = true;
    bool up = false;
    for (int i = 0; i < 300 && !up; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      up = fs::exists(Socket()) && Run("SELECT 1", "utf8mb4").find("error") != 0;
    }
    ASSERT_TRUE(up) << ReadFile(dir_ + "/log");
  }
  void TearDown() override {
    if (!started_) return;
    std::string pid = ReadFile(Pid());
    if (pid.empty()) return;
    kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
    for (int i = 0; i < 200 && fs::exists(Pid()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (fs::exists(Pid())) kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
  }
  std::string Socket() const { return dir_ + "/sock"; }
  std::string Pid() const { return dir_ + "/pid"; }

  // Runs the client on a database (statements from sql, or the file when
  // sql is empty), its session in the character set given; answers what it
  // printed (tab-separated, no headers), or "error: ..." with its messages.
  std::string Run(const std::string &sql, const std::string &charset,
                  const std::string &file = "/dev/null", const std::string &database = "") {
    const std::string out = scratch_.Path("client.out"), err = scratch_.Path("client.err");
    std::string command = client_ + " --no-defaults -S " + ShellQuote(Socket()) +
                          " -u root -N -B --default-character-set=" + charset;
    if (!database.empty()) command += " -D " + ShellQuote(database);
    if (!sql.empty()) command += " -e " + ShellQuote(sql);
    command += " <" + ShellQuote(file) + " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
    if (std::system(command.c_str()) != 0) return "error: " + ReadFile(err);
    return ReadFile(out);
  }
  // Loads an SQL file as a latin1 client would, into a new database.
  std::string Load(const std::string &sqlText, const std::string &database) {
    WriteFile(scratch_.Path("load.sql"), sqlText);
    std::string made = Run("CREATE DATABASE " + MysqlName(database), "utf8mb4");
    if (!made.empty()) return made;
    return Run("", "latin1", scratch_.Path("load.sql"), database);
  }

  Scratch scratch_;
  std::string server_, install_, client_;
  std::string dir_;
  std::string as_;
  bool started_ = false;
};

TEST_F(Mariadb, TextLatin1CannotHoldAndNamesEndingInBlanksLoad) {
  // Cyrillic text (windows-1251), names that MySQL refuses as they are (a
  // blank at the end) and that then meet others.
  Script s;
  s.Open(0).Section("Notes ", {TextField("Title"), TextField("Title "), MemoField("Body\t")});
  s.Text("\xcf\xf0\xe8\xe2\xe5\xf2").Text("tab\tand 'quote'").Memo("\\back").Record();
  s.SectionEnd().Section("Notes", {IntegerField(" n ")}).Int(7).Record().End();
  std::string db = scratch_.Path("t.mdb");
  WriteReplayDatabase(db, s.text());
  Result sql = RunReplay(
      {"export", db, "--format", "sql", "--dialect", "mysql", "--codepage", "windows-1251"});
  ASSERT_EQ(sql.code, 0) << sql.err;
  ASSERT_EQ(Load(sql.out, "t"), "");
  EXPECT_EQ(Run("SHOW TABLES", "utf8mb4", "/dev/null", "t"), "Notes\nNotes_2\n");
  EXPECT_EQ(Run("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 't' "
                "ORDER BY TABLE_NAME, ORDINAL_POSITION",
                "utf8mb4"),
            "Title\nTitle_2\nBody\n n\n");
  EXPECT_EQ(Run("SELECT * FROM `Notes`", "utf8mb4", "/dev/null", "t"),
            "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\ttab\\tand 'quote'\t\\\\back\n");
  EXPECT_EQ(Run("SELECT * FROM `Notes_2`", "utf8mb4", "/dev/null", "t"), "7\n");
  // Values compare as the data holds them: case and accents kept apart.
  EXPECT_EQ(Run("SELECT COUNT(*) FROM `Notes` WHERE `Title` = '"
                "\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2'",
                "utf8mb4", "/dev/null", "t"),
            "0\n");
  // The tables that schema makes take the rows alone.
  Result schema = RunReplay({"schema", db, "--dialect", "mysql", "--codepage", "windows-1251"});
  ASSERT_EQ(schema.code, 0) << schema.err;
  Result rows = RunReplay({"export", db, "--format", "sql", "--dialect", "mysql", "--no-create",
                           "--codepage", "windows-1251"});
  ASSERT_EQ(rows.code, 0) << rows.err;
  ASSERT_EQ(Load(schema.out + rows.out, "t2"), "");
  EXPECT_EQ(Run("SELECT `Title` FROM `Notes`", "utf8mb4", "/dev/null", "t2"),
            "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n");
}

// export --format sql writes MySQL's rows as INSERTs of many rows, each at
// most about 1 MB: they load what one INSERT per row (--inserts) loads,
// value for value, for values of every type, a table of several such
// INSERTs, and every corpus file.
TEST_F(Mariadb, InsertsOfManyRowsLoadWhatOneInsertPerRowLoads) {
  const std::string hostile = scratch_.Path("h.mdb");
  std::string description = R"(table Odd
column Title text 20
column Body memo
column Ok yesno
column Price currency
column Ratio double
column Pic ole
row "tab\there" "two\r\nlines, a \\ and 'quote'" true 12.3456 0.1 x"00ff5c0a"
row null "a\x00b" false -0.5 -1e300 null
table Long
column ID long
column Body memo
)";
  for (int r = 1; r <= 600; ++r)
    description += "row " + std::to_string(r) + " \"0123456789\"*200\n";
  if (!WriteFixture(hostile, description)) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  struct Source {
    std::string db, codePage;
  };
  std::vector<Source> sources = {{hostile, "windows-1252"}};
  const std::string corpusDir = corpus::Dir(SharedDir());
  if (!corpusDir.empty()) {
    for (const corpus::File &f : corpus::LoadManifest(corpusDir)) {
      if (f.oldLayout && !f.tables.empty())
        sources.push_back({corpusDir + "/" + f.file, f.codepage});
    }
  }
  int n = 0;
  // The rows export writes, loaded into a new database; answers its tables
  // as the client prints them.
  auto loaded = [&](const Source &source, bool inserts) {
    std::vector<std::string> args = {"export",    source.db, "--format",   "sql",
                                     "--dialect", "mysql",   "--codepage", source.codePage};
    if (inserts) args.push_back("--inserts");
    Result sql = RunCli(args);
    EXPECT_EQ(sql.code, 0) << sql.err;
    const std::string database = "m" + std::to_string(++n);
    EXPECT_EQ(Load(sql.out, database), "");
    std::string tables = Run("SHOW TABLES", "utf8mb4", "/dev/null", database);
    std::string all;
    for (size_t at = 0, end; (end = tables.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string name = tables.substr(at, end - at);
      all +=
          name + ":\n" + Run("SELECT * FROM " + MysqlName(name), "utf8mb4", "/dev/null", database);
    }
    return std::make_pair(all, sql.out);
  };
  for (const Source &source : sources) {
    SCOPED_TRACE(source.db);
    auto many = loaded(source, false);
    auto each = loaded(source, true);
    EXPECT_EQ(many.first, each.first);
    EXPECT_NE(many.first.find('\t'), std::string::npos) << "rows were loaded";
    if (source.db == hostile) {
      // Long's 600 rows of 2 KB: two INSERTs of many rows.
      size_t inserts = 0;
      for (size_t at = many.second.find("INSERT INTO `Long`"); at != std::string::npos;
           at = many.second.find("INSERT INTO `Long`", at + 1)) {
        ++inserts;
      }
      EXPECT_EQ(inserts, 2u);
    }
  }
}

// MySQL keeps 64 characters of a name, whatever their bytes: Greek column
// names of 34 and of 40 letters (the longest a field description holds;
// 68 and 80 bytes of UTF-8) load whole; and with --schema-name the tables go
// into that database, made when missing.
TEST_F(Mariadb, LongGreekNamesAndASchemaNameLoad) {
  const std::string alpha34(34, '\xE1'), alpha40(40, '\xE1');  // windows-1253
  Script s;
  s.Open(0).Section("T", {IntegerField(alpha34), IntegerField(alpha40)}).Int(1).Int(2).Record();
  s.End();
  std::string db = scratch_.Path("g.mdb");
  WriteReplayDatabase(db, s.text());
  Result sql = RunReplay({"export", db, "--format", "sql", "--dialect", "mysql", "--codepage",
                          "windows-1253", "--schema-name", "Archiv 1"});
  ASSERT_EQ(sql.code, 0) << sql.err;
  WriteFile(scratch_.Path("g.sql"), sql.out);
  ASSERT_EQ(Run("", "latin1", scratch_.Path("g.sql")), "");
  auto utf8 = [](size_t letters) {
    std::string out;
    for (size_t i = 0; i < letters; ++i) out += "\xCE\xB1";
    return out;
  };
  EXPECT_EQ(Run("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                "'Archiv 1' ORDER BY ORDINAL_POSITION",
                "utf8mb4"),
            utf8(34) + "\n" + utf8(40) + "\n");
  EXPECT_EQ(Run("SELECT * FROM `T`", "utf8mb4", "/dev/null", "Archiv 1"), "1\t2\n");
}

TEST_F(Mariadb, TablesOfManyOrWideTextColumnsLoad) {
  // In utf8mb4 a VARCHAR(N) may take 4N bytes: 100 of 60 characters are too
  // many for the row the storage keeps, 70 of 255 for the 65535 bytes
  // MySQL declares; their Text columns are TEXT. A table of few stays
  // VARCHAR.
  Script s;
  s.Open(0);
  const struct {
    const char *name;
    int columns;
    uint32_t size;
  } tables[] = {{"Many", 100, 60}, {"Wide", 70, 255}, {"Few", 3, 255}};
  for (const auto &t : tables) {
    std::vector<FieldDef> fields;
    for (int c = 0; c < t.columns; ++c)
      fields.push_back(TextField("c" + std::to_string(c), t.size));
    if (&t != &tables[0]) s.SectionEnd();
    s.Section(t.name, fields);
    for (int c = 0; c < t.columns; ++c) s.Text(std::string(t.size, 'x'));
    s.Record();
  }
  s.End();
  std::string db = scratch_.Path("wide.mdb");
  WriteReplayDatabase(db, s.text());
  Result sql = RunReplay({"export", db, "--format", "sql", "--dialect", "mysql"});
  ASSERT_EQ(sql.code, 0) << sql.err;
  ASSERT_EQ(Load(sql.out, "w"), "");
  EXPECT_EQ(Run("SELECT TABLE_NAME, DATA_TYPE, COUNT(*) FROM information_schema.COLUMNS WHERE "
                "TABLE_SCHEMA = 'w' GROUP BY TABLE_NAME, DATA_TYPE ORDER BY TABLE_NAME",
                "utf8mb4"),
            "Few\tvarchar\t3\nMany\ttext\t100\nWide\ttext\t70\n");
  EXPECT_EQ(Run("SELECT LENGTH(`c69`) FROM `Wide`", "utf8mb4", "/dev/null", "w"), "255\n");
}

// The README's fast route: schema, then each table's TSV through LOAD DATA,
// in the shell loop the README gives (its mysql with this server's socket).
TEST_F(Mariadb, TheReadmesBulkRouteLoadsEveryTable) {
  const std::string db = scratch_.Path("shop.mdb");
  if (!WriteFixture(db, ReadFile(std::string(EXAMPLES_DIR) + "/shop-older.txt"))) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  ASSERT_EQ(Run("CREATE DATABASE shop", "utf8mb4"), "");
  const std::string bin = fs::path(MDBFILTER_CLI).parent_path().string();
  const std::string script = R"sh(
mysql() { "$CLIENT" --no-defaults -S "$SOCKET" -u root "$@"; }
mdbfilter schema shop.mdb --dialect mysql | mysql shop
mdbfilter tables shop.mdb | while IFS= read -r t; do
  mdbfilter export shop.mdb "$t" --format tsv -o "$t.tsv"
  mysql --local-infile=1 shop -e "LOAD DATA LOCAL INFILE '$t.tsv' INTO TABLE \`$t\` CHARACTER SET utf8mb4 IGNORE 1 LINES"
done
)sh";
  WriteFile(scratch_.Path("load.sh"), script);
  std::string command = "cd " + ShellQuote(scratch_.dir()) + " && PATH=" + ShellQuote(bin) +
                        ":$PATH CLIENT=" + ShellQuote(client_) + " SOCKET=" + ShellQuote(Socket()) +
                        " sh -e load.sh >" + ShellQuote(scratch_.Path("load.out")) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(scratch_.Path("load.out"));
  EXPECT_EQ(Run("SELECT (SELECT COUNT(*) FROM Customers), (SELECT COUNT(*) FROM Products), "
                "(SELECT COUNT(*) FROM Orders), (SELECT Name FROM Customers WHERE ID = 3)",
                "utf8mb4", "/dev/null", "shop"),
            "3\t3\t2\tChlo\xC3\xA9 Martin\n");
}

TEST_F(Mariadb, EveryCorpusTableLoadsWithAllItsRows) {
  const std::string corpusDir = corpus::Dir(SharedDir());
  if (corpusDir.empty()) GTEST_SKIP() << "the shared corpus folder is absent";
  int n = 0;
  for (const corpus::File &f : corpus::LoadManifest(corpusDir)) {
    if (!f.oldLayout || f.tables.empty()) continue;
    SCOPED_TRACE(f.file);
    Result sql = RunCli({"export", corpusDir + "/" + f.file, "--format", "sql", "--dialect",
                         "mysql", "--codepage", f.codepage});
    ASSERT_EQ(sql.code, 0) << sql.err;
    const std::string database = "f" + std::to_string(++n);
    ASSERT_EQ(Load(sql.out, database), "");
    for (const corpus::Table &t : f.tables) {
      const std::string name = corpus::WholeName(t, f.codepage);
      SCOPED_TRACE(name);
      EXPECT_EQ(Run("SELECT COUNT(*) FROM " + MysqlName(name), "utf8mb4", "/dev/null", database),
                std::to_string(t.rows) + "\n");
    }
  }
}

}  // namespace

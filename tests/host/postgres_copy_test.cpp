// The TSV export loaded by PostgreSQL itself, when its server programs are
// installed: a throwaway cluster in a scratch folder (a Unix socket there,
// no TCP), the tables made by `schema --dialect postgres`, each TSV read
// with COPY ... FROM STDIN (FORMAT text, HEADER); and what COPY writes back
// is the TSV byte for byte. A NUL, which COPY refuses, loads as U+FFFD. Skipped when initdb, pg_ctl
// or psql is missing.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "rig/cli_harness.h"
#include "rig/corpus_manifest.h"

namespace {

using namespace clitest;
namespace fs = std::filesystem;

// Wraps a text in single quotes, inside which the shell expands nothing. A quote in the text
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Paths, SQL
// statements and server options each reach their program as one argument this way.
std::string ShellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Quotes a table name as an SQL identifier, doubling the quotes in it: Odd "one" becomes "Odd
// ""one""". Without the quotes PostgreSQL would fold the name to lower case and refuse spaces.
std::string SqlName(const std::string &name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The folder of the server programs: PATH's, else the newest Debian one.
std::string ServerPrograms() {
  // Three kinds of answer: an empty text when both programs are on PATH, a folder with its closing
  // slash, or "-" for none. The first two can stand directly before a program's name.
  if (std::system("command -v initdb >/dev/null 2>&1 && command -v pg_ctl >/dev/null 2>&1") == 0) {
    return std::string();
  }
  std::string found;
  std::error_code ec;
  // With the error code passed in, a missing folder gives an empty loop instead of an exception.
  for (const auto &e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    if (fs::exists(e.path() / "bin" / "initdb")) found = (e.path() / "bin").string() + "/";
  }
  return found.empty() ? "-" : found;
}

// Gives each test a running cluster of its own, so no test sees tables another one made. The
// commands that manage the server go through Server, under the postgres user when the test runs as
// root; psql runs as the current user.
class Postgres : public ::testing::Test {
 protected:
  void SetUp() override {
    programs_ = ServerPrograms();
    if (programs_ == "-" || std::system("command -v psql >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "no PostgreSQL server programs";
    }
    dir_ = scratch_.Path("pg");
    fs::create_directories(dir_);
    // The server refuses to run as root: it runs as the postgres user then.
    if (geteuid() == 0) {
      if (std::system("id postgres >/dev/null 2>&1") != 0) GTEST_SKIP() << "root without postgres";
      as_ = "runuser -u postgres -- ";
      // The postgres user has to pass through the scratch folder to reach dir_, which it is then
      // given to own: initdb makes the data folder there, and the server its log and socket.
      fs::permissions(scratch_.dir(), fs::perms::others_read | fs::perms::others_exec,
                      fs::perm_options::add);
      ASSERT_EQ(std::system(("chown postgres " + ShellQuote(dir_)).c_str()), 0);
    }
    // Trust authentication lets psql connect without a password. The superuser pg made here is the
    // one that each psql call names, and UTF8 is the encoding the expected bytes of the tests rely
    // on.
    ASSERT_EQ(Server("initdb -D " + ShellQuote(dir_ + "/data") +
                     " -A trust -U pg -E UTF8 --no-sync >/dev/null 2>&1"),
              0);
    // With -w pg_ctl returns only once the server is ready, so a test can connect at once. The
    // whole text after -o is quoted as one argument, which pg_ctl hands on to the server; -k puts
    // the socket in dir_, where psql looks for it with -h.
    ASSERT_EQ(
        Server("pg_ctl -D " + ShellQuote(dir_ + "/data") + " -l " + ShellQuote(dir_ + "/log") +
               " -w -o " + ShellQuote("-c listen_addresses= -c fsync=off -k " + dir_) +
               " start >/dev/null 2>&1"),
        0)
        << ReadFile(dir_ + "/log");
    // Set only after a successful start: TearDown also runs when SetUp skipped or failed, and then
    // has no server to stop.
    started_ = true;
  }
  void TearDown() override {
    // An immediate stop does without the closing checkpoint, which a cluster about to be thrown
    // away does not need.
    if (started_)
      Server("pg_ctl -D " + ShellQuote(dir_ + "/data") + " -m immediate stop >/dev/null");
  }
  // Answers the status of std::system, 0 for success. The user switch has to come before the
  // program's path, since runuser takes the rest as its command.
  int Server(const std::string &command) {
    return std::system((as_ + programs_ + command).c_str());
  }
  // Runs psql on the database (statements from sql, standard input from
  // input); answers what it printed, or "error: ..." with its messages.
  std::string Psql(const std::string &sql, const std::string &input = "/dev/null") {
    const std::string out = scratch_.Path("psql.out"), err = scratch_.Path("psql.err");
    // With -X no personal psqlrc changes the output, and -q drops command tags, so a COPY that
    // loads rows answers an empty text. With -A and -t a row is its bare values joined by |,
    // without heading or padding. Under -c, COPY FROM STDIN reads the redirected input.
    std::string command = "psql -X -q -A -t -v ON_ERROR_STOP=1 -h " + ShellQuote(dir_) +
                          " -U pg -d postgres -c " + ShellQuote(sql) + " <" + ShellQuote(input) +
                          " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
    if (std::system(command.c_str()) != 0) return "error: " + ReadFile(err);
    return ReadFile(out);
  }
  // Runs a script and answers an empty text for success, else the messages. Under -f the rows of a
  // COPY block are read from the script itself. ON_ERROR_STOP matters here: without it psql would
  // go on past a failed statement and still exit with 0.
  std::string PsqlFile(const std::string &path) {
    const std::string err = scratch_.Path("psql.err");
    std::string command = "psql -X -q -v ON_ERROR_STOP=1 -h " + ShellQuote(dir_) +
                          " -U pg -d postgres -f " + ShellQuote(path) + " >/dev/null 2>" +
                          ShellQuote(err);
    return std::system(command.c_str()) == 0 ? std::string() : "error: " + ReadFile(err);
  }

  Scratch scratch_;
  // A prefix for the program names: empty when PATH has them, else a folder ending in a slash.
  std::string programs_;
  std::string dir_;
  // The command that switches to the postgres user; empty unless the test runs as root.
  std::string as_;
  bool started_ = false;
};

// The values are those COPY's text format has to escape: tabs, line breaks, backslashes, a text
// that looks like the null mark \N, one that looks like the end mark \., and a backslash right
// before a column's end, which would swallow the separator if it were not doubled.
TEST_F(Postgres, CopyReadsTheTsvAndWritesItBackTheSame) {
  const std::string db = scratch_.Path("t.mdb");
  if (!WriteFixture(db, R"(table Notes
column Title text 20
column Body memo
column Code text 8
row "tab\there" "two\r\nlines, a \\ and \\N" "\\."
row "\x08\x0c\x0b\x01\x7f" null "8 chars!"
row null "end\\" null
)")) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  Result schema = RunCli({"schema", db, "--dialect", "postgres"});
  ASSERT_EQ(schema.code, 0) << schema.err;
  WriteFile(scratch_.Path("schema.sql"), schema.out);
  ASSERT_EQ(PsqlFile(scratch_.Path("schema.sql")), "");
  Result tsv = RunCli({"export", db, "--format", "tsv", "-o", scratch_.Path("Notes.tsv")});
  ASSERT_EQ(tsv.code, 0) << tsv.err;
  ASSERT_EQ(Psql("COPY \"Notes\" FROM STDIN (FORMAT text, HEADER)", scratch_.Path("Notes.tsv")),
            "");
  // Body has one null, so 2 of 3 count. The titles have 8 characters (tab, a tab character, here)
  // and 5 control characters, 13 in all; a tab loaded as backslash and t would make it 14.
  EXPECT_EQ(Psql("SELECT count(*), count(\"Body\"), sum(length(\"Title\")) FROM \"Notes\""),
            "3|2|13\n");
  EXPECT_EQ(Psql("SELECT \"Body\" FROM \"Notes\" WHERE \"Title\" = E'tab\\there'"),
            "two\r\nlines, a \\ and \\N\n");
  const std::string written = ReadFile(scratch_.Path("Notes.tsv"));
  // COPY TO writes no heading line unless asked, so the TSV's is put before its rows.
  EXPECT_EQ("Title\tBody\tCode\n" + Psql("COPY \"Notes\" TO STDOUT"), written);
}

TEST_F(Postgres, ANulInAValueLoadsAsTheReplacementCharacter) {
  // A text value of PostgreSQL holds no NUL; COPY would refuse the table.
  const std::string db = scratch_.Path("t.mdb");
  if (!WriteFixture(db, R"(table Codes
column Code text 20
row "a\x00b"
row "\x00"
row "none"
)")) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  Result schema = RunCli({"schema", db, "--dialect", "postgres"});
  ASSERT_EQ(schema.code, 0) << schema.err;
  WriteFile(scratch_.Path("schema.sql"), schema.out);
  ASSERT_EQ(PsqlFile(scratch_.Path("schema.sql")), "");
  Result tsv = RunCli({"export", db, "--format", "tsv", "-o", scratch_.Path("Codes.tsv")});
  ASSERT_EQ(tsv.code, 0) << tsv.err;
  // One NUL stands within the first value and one is the whole second value: each is counted.
  EXPECT_NE(tsv.err.find("2 NUL characters written as U+FFFD"), std::string::npos) << tsv.err;
  ASSERT_EQ(Psql("COPY \"Codes\" FROM STDIN (FORMAT text, HEADER)", scratch_.Path("Codes.tsv")),
            "");
  // The expected text is split after \xBD because a hex escape in C++ takes in every hex digit
  // that follows, and the b would be one.
  EXPECT_EQ(Psql("SELECT \"Code\" FROM \"Codes\""),
            "a\xEF\xBF\xBD"
            "b\n\xEF\xBF\xBD\nnone\n");
  // The same value as the PostgreSQL SQL writes it.
  Result sql = RunCli({"export", db, "--format", "sql", "--dialect", "postgres", "--no-create"});
  ASSERT_EQ(sql.code, 0) << sql.err;
  WriteFile(scratch_.Path("rows.sql"), sql.out);
  ASSERT_EQ(PsqlFile(scratch_.Path("rows.sql")), "");
  // These rows are added to the three already loaded: 6 rows with still 3 distinct values show
  // that SQL and TSV carry the same texts.
  EXPECT_EQ(Psql("SELECT count(DISTINCT \"Code\"), count(*) FROM \"Codes\""), "3|6\n");
}

// --schema-name: schema makes the schema and its tables, the rows go into
// them, and public stays empty.
TEST_F(Postgres, ASchemaNameMakesAndFillsThatSchema) {
  const std::string db = scratch_.Path("s.mdb");
  if (!WriteFixture(db, "table Notes\ncolumn ID long\ncolumn T text 10\nrow 1 a\nrow 2 b\n")) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  // The space in the name makes every statement that forgets to quote it fail.
  Result schema = RunCli({"schema", db, "--dialect", "postgres", "--schema-name", "Archiv 1"});
  ASSERT_EQ(schema.code, 0) << schema.err;
  WriteFile(scratch_.Path("schema.sql"), schema.out);
  ASSERT_EQ(PsqlFile(scratch_.Path("schema.sql")), "");
  Result rows = RunCli({"export", db, "--format", "sql", "--dialect", "postgres", "--no-create",
                        "--schema-name", "Archiv 1", "-o", scratch_.Path("rows.sql")});
  ASSERT_EQ(rows.code, 0) << rows.err;
  ASSERT_EQ(PsqlFile(scratch_.Path("rows.sql")), "");
  EXPECT_EQ(Psql("SELECT string_agg(\"T\", ',' ORDER BY \"ID\") FROM \"Archiv 1\".\"Notes\""),
            "a,b\n");
  // A table made without the schema's name would land in public, the default, and be counted here.
  EXPECT_EQ(Psql("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"),
            "0\n");
}

// export --format sql writes PostgreSQL's rows as COPY blocks: they load
// what one INSERT per row (--inserts) loads, value for value, for texts
// that COPY's format escapes, values of every type, and every corpus file.
TEST_F(Postgres, CopyBlocksLoadWhatInsertsLoad) {
  const std::string hostile = scratch_.Path("h.mdb");
  if (!WriteFixture(hostile, R"(table "Odd \"one\""
column Title text 20
column Body memo
column Ok yesno
column Price currency
column Seen date
column Ratio double
column Pic ole
row "tab\there" "two\r\nlines, a \\ and \\N" true 12.3456 36925.25 0.1 x"00ff5c0a"
row "\\." "\x08\x0c\x0b\x01\x7f" false -0.5 0 -1e300 null
row null "a\x00b" null null null null lv"\\.\n"
fill 300
)")) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  struct Source {
    std::string db, codePage;
  };
  std::vector<Source> sources = {{hostile, "windows-1252"}};
  const std::string corpusDir = corpus::Dir(SharedDir());
  if (!corpusDir.empty()) {
    for (const corpus::File &f : corpus::LoadManifest(corpusDir)) {
      // Each file is read in the code page its manifest entry gives; files of the newer layout or
      // without tables are left out.
      if (f.oldLayout && !f.tables.empty())
        sources.push_back({corpusDir + "/" + f.file, f.codepage});
    }
  }
  // The rows export writes, loaded into tables made anew; answers every
  // table of the public schema as COPY writes it back.
  auto loaded = [&](const Source &source, bool inserts) {
    // Both loads of a source start from an empty schema, because the exported script creates its
    // tables itself. The checks in this lambda are EXPECTs, since an ASSERT can only return from a
    // function without a result.
    EXPECT_EQ(Psql("DROP SCHEMA public CASCADE; CREATE SCHEMA public"), "");
    std::vector<std::string> args = {
        "export",     source.db,      "--format", "sql",
        "--dialect",  "postgres",     "-o",       scratch_.Path("rows.sql"),
        "--codepage", source.codePage};
    if (inserts) args.push_back("--inserts");
    Result sql = RunCli(args);
    EXPECT_EQ(sql.code, 0) << sql.err;
    // The line that opens a COPY block must be there without --inserts and absent with it.
    // Otherwise both loads could use the same form and the comparison would prove nothing.
    EXPECT_EQ(ReadFile(scratch_.Path("rows.sql")).find(" FROM stdin;\n") == std::string::npos,
              inserts);
    EXPECT_EQ(PsqlFile(scratch_.Path("rows.sql")), "");
    std::string names = Psql(
        "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY "
        "1");
    std::string all;
    // Each name ends with a line break, so the loop stops when no further one is found; an empty
    // list gives an empty text.
    for (size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string name = names.substr(at, end - at);
      all += name + ":\n" + Psql("COPY " + SqlName(name) + " TO STDOUT");
    }
    return all;
  };
  for (const Source &source : sources) {
    SCOPED_TRACE(source.db);
    const std::string copied = loaded(source, false);
    EXPECT_EQ(copied, loaded(source, true));
    // COPY writes a tab inside a value as \t, so a real tab separates two columns. This keeps two
    // equally empty loads from passing as equal.
    EXPECT_NE(copied.find('\t'), std::string::npos) << "rows were loaded";
  }
}

// The README's fast route: schema, then each table's TSV through COPY, in
// the shell loop the README gives.
TEST_F(Postgres, TheReadmesBulkRouteLoadsEveryTable) {
  const std::string db = scratch_.Path("shop.mdb");
  if (!WriteFixture(db, ReadFile(std::string(EXAMPLES_DIR) + "/shop-older.txt"))) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  // The script calls mdbfilter by its bare name, so the folder of the built program goes first on
  // PATH.
  const std::string bin = fs::path(MDBFILTER_CLI).parent_path().string();
  // An empty IFS and read -r keep spaces at the ends of a table name and backslashes in it as they
  // are.
  const std::string script = R"sh(
mdbfilter schema shop.mdb --dialect postgres | psql
mdbfilter tables shop.mdb | while IFS= read -r t; do
  mdbfilter export shop.mdb "$t" --format tsv |
    psql -c "COPY \"$t\" FROM STDIN (FORMAT text, HEADER)"
done
)sh";
  WriteFile(scratch_.Path("load.sh"), script);
  // The script names shop.mdb without a folder, hence the cd. The PG variables lead its plain psql
  // calls to this cluster, and sh -e ends it at the first pipeline whose last command fails.
  std::string command = "cd " + ShellQuote(scratch_.dir()) + " && PATH=" + ShellQuote(bin) +
                        ":$PATH PGHOST=" + ShellQuote(dir_) +
                        " PGUSER=pg PGDATABASE=postgres sh -e load.sh >" +
                        ShellQuote(scratch_.Path("load.out")) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(scratch_.Path("load.out"));
  EXPECT_EQ(Psql("SELECT (SELECT count(*) FROM \"Customers\"), (SELECT count(*) FROM "
                 "\"Products\"), (SELECT count(*) FROM \"Orders\"), (SELECT \"Name\" FROM "
                 "\"Customers\" WHERE \"ID\" = 3)"),
            "3|3|2|Chlo\xC3\xA9 Martin\n");
}

// The files are loaded one after another into the same database, with --drop because a table name
// may come again. Each file gets a TSV folder of its own, and the row counts come from the
// manifest.
TEST_F(Postgres, EveryCorpusTableLoadsWithAllItsRows) {
  const std::string corpusDir = corpus::Dir(SharedDir());
  if (corpusDir.empty()) GTEST_SKIP() << "the shared corpus folder is absent";
  for (const corpus::File &f : corpus::LoadManifest(corpusDir)) {
    if (!f.oldLayout || f.tables.empty()) continue;
    SCOPED_TRACE(f.file);
    const std::string db = corpusDir + "/" + f.file;
    Result schema =
        RunCli({"schema", db, "--dialect", "postgres", "--drop", "--codepage", f.codepage});
    ASSERT_EQ(schema.code, 0) << schema.err;
    WriteFile(scratch_.Path("schema.sql"), schema.out);
    ASSERT_EQ(PsqlFile(scratch_.Path("schema.sql")), "");
    const std::string dir = scratch_.Path(f.file + "-tsv");
    Result tsv =
        RunCli({"export", db, "--format", "tsv", "--output-dir", dir, "--codepage", f.codepage});
    ASSERT_EQ(tsv.code, 0) << tsv.err;
    for (const corpus::Table &t : f.tables) {
      // The same name has to fit both the table the schema made and the TSV file's name, so it is
      // formed in the code page the export used.
      const std::string name = corpus::WholeName(t, f.codepage);
      SCOPED_TRACE(name);
      EXPECT_EQ(Psql("COPY " + SqlName(name) + " FROM STDIN (FORMAT text, HEADER)",
                     dir + "/" + name + ".tsv"),
                "");
      EXPECT_EQ(Psql("SELECT count(*) FROM " + SqlName(name)), std::to_string(t.rows) + "\n");
    }
  }
}

}  // namespace

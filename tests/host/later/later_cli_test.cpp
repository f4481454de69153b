// The later layouts through the built `mdbfilter`, as a user meets them:
// every command on every shared database of a later layout gives the
// manifest's tables and row counts, its SQL loads into SQLite (and into
// PostgreSQL and MariaDB where their servers are installed), a batch of the
// whole shared corpus converts every database in it, a reader that fails
// fails only its own file, and damaged copies never pass for whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/throwaway_servers.h"
#include "rig/cli_harness.h"

namespace {

using namespace clitest;

struct LaterFile {
  std::string path;
  std::string format;  // as info names it
  std::vector<std::pair<std::string, int>> tables;
};

// The manifest's files of corpus-later/, and the two Jet 3 files of corpus/
// (one table of one row, as the library's own tools count them).
std::vector<LaterFile> LaterFiles() {
  std::vector<LaterFile> files;
  const std::string shared = SharedDir();
  if (shared.empty()) return files;
  const std::string dir = shared + "/corpus-later/";
  std::ifstream in(dir + "manifest.json");
  if (!in) return files;
  const std::map<std::string, std::string> formats = {
      {"JET3", "Jet 3"}, {"JET4", "Jet 4"}, {"ACE12", "ACE 12"}};
  for (const auto &f : nlohmann::json::parse(in)) {
    LaterFile file{dir + f["file"].get<std::string>(), formats.at(f["format"]), {}};
    for (const auto &t : f["tables"]) file.tables.emplace_back(t["name"], t["rows"].get<int>());
    files.push_back(file);
  }
  for (const char *name : {"acc95.mdb", "acc97.mdb"}) {
    files.push_back({shared + "/corpus/" + name, "Jet 3", {{"Table1", 1}}});
  }
  return files;
}

std::string ShellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A variable of the environment for the programs a test runs.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const std::string &value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { unsetenv(name_); }

 private:
  const char *name_;
};

std::string TablesWithCounts(const LaterFile &f) {
  std::string text;
  for (const auto &[name, rows] : f.tables) text += name + "\t" + std::to_string(rows) + "\n";
  return text;
}

class LaterCli : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = LaterFiles();
    if (files_.empty()) GTEST_SKIP() << "no shared databases of the later layouts";
  }
  std::vector<LaterFile> files_;
  Scratch scratch_;
};

TEST_F(LaterCli, TablesColumnsAndInfoOfEveryFile) {
  for (const LaterFile &f : files_) {
    SCOPED_TRACE(f.path);
    Result counted = RunCli({"tables", f.path, "--counts"});
    EXPECT_EQ(counted.code, 0) << counted.err;
    EXPECT_EQ(counted.out, TablesWithCounts(f));
    EXPECT_EQ(counted.err, "");
    Result named = RunCli({"tables", f.path});
    EXPECT_EQ(Lines(named.out).size(), f.tables.size());
    Result info = RunCli({"info", f.path});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("-byte pages, " + f.format + " ("), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nreader: the later-layout reader, with libmdb "), std::string::npos);
    EXPECT_NE(info.out.find("\ntables: " + std::to_string(f.tables.size()) + "\n"),
              std::string::npos);
    int rows = 0;
    for (const auto &t : f.tables) rows += t.second;
    EXPECT_NE(info.out.find("\nrows: " + std::to_string(rows) + "\n"), std::string::npos);
    // Each table's columns: as many as its CREATE TABLE has.
    for (const auto &t : f.tables) {
      Result columns = RunCli({"columns", f.path, t.first});
      EXPECT_EQ(columns.code, 0) << columns.err;
      Result schema = RunCli({"schema", f.path, t.first});
      size_t made = 0;
      for (const std::string &line : Lines(schema.out)) made += line.rfind("  \"", 0) == 0;
      EXPECT_EQ(Lines(columns.out).size(), made + 1) << t.first;
    }
  }
}

// The commands of the structure say that a later layout's keys, indexes,
// queries and objects are not read; the others stay silent about it.
TEST_F(LaterCli, TheStructureIsSaidToBeNotRead) {
  const std::string said = "reads no keys, indexes, saved queries or other objects of a later";
  for (const LaterFile &f : files_) {
    SCOPED_TRACE(f.path);
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"queries", f.path}, {"objects", f.path}}) {
      Result r = RunCli(command);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
      EXPECT_EQ(Lines(r.out).size(), command[0] == "objects" ? 1u : 0u) << r.out;
    }
    Result json = RunCli({"schema", f.path, "--format", "json"});
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_FALSE(nlohmann::json::parse(json.out)["notRead"].is_null());
    Result schema = RunCli({"schema", f.path});
    EXPECT_EQ(schema.err, "");
  }
}

// Every format, of every table and of the first two rows of each, one file
// per table and one for all: the rows the manifest counts.
TEST_F(LaterCli, EveryFormatWritesEveryRow) {
  for (const LaterFile &f : files_) {
    SCOPED_TRACE(f.path);
    for (const auto &[table, rows] : f.tables) {
      Result csv = RunCli({"export", f.path, table, "--format", "csv", "-o", "-"});
      EXPECT_EQ(csv.code, 0) << csv.err;
      // TSV escapes line breaks: a header line, and a line per row.
      Result tsv = RunCli({"export", f.path, table, "--format", "tsv", "-o", "-"});
      EXPECT_EQ(Lines(tsv.out).size(), rows + 1u) << table;
      Result limited = RunCli({"export", f.path, table, "--format", "tsv", "--limit", "2"});
      EXPECT_EQ(Lines(limited.out).size(), std::min(rows, 2) + 1u) << table;
    }
    Result jsonl = RunCli({"export", f.path, "--format", "jsonl", "-o", "-"});
    EXPECT_EQ(jsonl.code, 0) << jsonl.err;
    int rows = 0;
    for (const auto &t : f.tables) rows += t.second;
    EXPECT_EQ(Lines(jsonl.out).size(), static_cast<size_t>(rows));
    Result json = RunCli({"export", f.path, "--format", "json", "-o", "-"});
    EXPECT_TRUE(nlohmann::json::accept(json.out)) << json.out.substr(0, 200);
    const std::string dir = scratch_.Path("each-" + std::to_string(&f - files_.data()));
    Result each = RunCli({"export", f.path, "--format", "csv", "--output-dir", dir});
    EXPECT_EQ(each.code, 0) << each.err;
    EXPECT_EQ(scratch_.List(dir.substr(scratch_.dir().size() + 1)).size(), f.tables.size());
  }
}

// The SQL of every file loads into SQLite: schema and then the rows alone,
// or export with its CREATE TABLE; and convert's SQLite file holds as much.
TEST_F(LaterCli, TheSqlAndTheConversionLoadIntoSqlite) {
  for (const LaterFile &f : files_) {
    SCOPED_TRACE(f.path);
    Result schema = RunCli({"schema", f.path});
    Result rows = RunCli({"export", f.path, "--format", "sql", "--no-create", "-o", "-"});
    Result whole = RunCli({"export", f.path, "--format", "sql", "-o", "-"});
    const std::string database = scratch_.Path("c.sqlite");
    std::remove(database.c_str());
    Result converted = RunCli({"convert", f.path, "-o", database});
    ASSERT_EQ(converted.code, 0) << converted.err;
    for (const auto &[table, count] : f.tables) {
      const std::string query = "SELECT COUNT(*) FROM \"" + table + "\"";
      EXPECT_EQ(ExecuteThenQuery(schema.out + rows.out, query), std::to_string(count) + "\n");
      EXPECT_EQ(ExecuteThenQuery(whole.out, query), std::to_string(count) + "\n");
      EXPECT_EQ(Query(database, query), std::to_string(count) + "\n");
    }
  }
}

// The postgres and mysql dialects into their own servers, where they are
// installed: schema, then the rows alone.
TEST_F(LaterCli, TheSqlLoadsIntoPostgresAndMariadb) {
  bench::PostgresServer postgres;
  bench::MariadbServer mariadb;
  const struct {
    const char *dialect;
    bench::ThrowawayServer *server;
    char quote;
  } servers[] = {{"postgres", &postgres, '"'}, {"mysql", &mariadb, '`'}};
  int loaded = 0;
  for (const auto &s : servers) {
    std::string problem;
    if (!s.server->Missing().empty() || !s.server->Start(&problem)) continue;
    ++loaded;
    for (const LaterFile &f : files_) {
      SCOPED_TRACE(std::string(s.dialect) + " " + f.path);
      const std::string sql = scratch_.Path("load.sql");
      Result schema = RunCli({"schema", f.path, "--dialect", s.dialect, "--drop"});
      Result rows = RunCli(
          {"export", f.path, "--format", "sql", "--dialect", s.dialect, "--no-create", "-o", "-"});
      WriteFile(sql, schema.out + rows.out);
      std::string command;
      for (const std::string &a : s.server->Script()) command += ShellQuote(a) + " ";
      std::string out = scratch_.Path("load.out");
      int status =
          std::system((command + "<" + ShellQuote(sql) + " >" + ShellQuote(out) + " 2>&1").c_str());
      ASSERT_EQ(status, 0) << ReadFile(out);
      for (const auto &[table, count] : f.tables) {
        std::string got;
        ASSERT_TRUE(s.server->Query(
            "SELECT COUNT(*) FROM " + std::string(1, s.quote) + table + s.quote + ";", &got))
            << got;
        EXPECT_EQ(got, std::to_string(count) + "\n") << table;
      }
    }
    s.server->Stop();
  }
  if (loaded == 0) GTEST_SKIP() << "neither PostgreSQL nor MariaDB is installed";
}

// The whole shared corpus, older and later layouts together, converted by
// four workers: every database with user tables is converted, with its
// tables; the one without any says so.
TEST_F(LaterCli, AMixedBatchConvertsEveryFile) {
  const std::string shared = SharedDir();
  std::vector<std::string> args = {"convert"};
  for (const char *dir : {"/corpus/", "/corpus-later/"}) {
    for (const auto &e : std::filesystem::directory_iterator(shared + dir)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".json" && ext != ".md") args.push_back(e.path().string());
    }
  }
  const size_t files = args.size() - 1;
  args.insert(args.end(), {"--output-dir", scratch_.Path("out"), "--jobs", "4"});
  Result r = RunCli(args);
  EXPECT_EQ(r.code, 10) << r.err;  // nlyrpts.mdb: system tables only
  EXPECT_EQ(r.err.find("the later-layout reader"), std::string::npos) << r.err;
  size_t converted = 0;
  for (const std::string &line : Lines(r.err)) converted += line.rfind("converted ", 0) == 0;
  EXPECT_EQ(converted, files) << r.err;  // a line for each file converted, and the summary
  EXPECT_NE(r.err.find("nlyrpts.mdb: the database has no user tables"), std::string::npos);
  for (const LaterFile &f : files_) {
    const std::string name = std::filesystem::path(f.path).stem().string() + ".sqlite";
    EXPECT_EQ(Query(scratch_.Path("out/" + name),
                    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"),
              std::to_string(f.tables.size()) + "\n")
        << name;
  }
}

// A database that names itself a later layout, for a stand-in reader.
std::string StandInInput(const Scratch &scratch) {
  std::string bytes(16 * 4096, '\0');
  bytes.replace(4, 15, "Standard Jet DB");
  bytes[20] = 1;
  WriteFile(scratch.Path("later.mdb"), bytes);
  return scratch.Path("later.mdb");
}

// A reader that crashes, hangs, sends what it may not or exits early fails
// its file with one line and status 11, within the limit; convert goes on
// with the next file, and writes nothing for the failed one (with
// --keep-going, the tables that came whole and the one it stopped in).
TEST_F(LaterCli, AFailingReaderFailsOnlyItsFile) {
  const std::string later = StandInInput(scratch_);
  const std::string older = SharedDir() + "/corpus/KATOFLIA.MDB";
  ScopedEnv reader("MDBFILTER_LATER_READER", STANDIN_READER);
  ScopedEnv timeout("MDBFILTER_LATER_TIMEOUT", "1");
  const struct {
    const char *behaviour;
    const char *why;
  } cases[] = {
      {"crash-in-beta", "was killed by signal 11 (Segmentation fault) before its end"},
      {"hang-in-beta", "did not answer for 1 second, and was killed"},
      {"zero-length-frame", "sent a malformed message (a frame of a length no message has)"},
      {"exit-in-beta", "exited with status 0 before its end"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.behaviour);
    ScopedEnv behaviour("STANDIN_BEHAVIOUR", c.behaviour);
    const std::string out = scratch_.Path(std::string("out-") + c.behaviour);
    const auto start = std::chrono::steady_clock::now();
    Result r = RunCli({"convert", later, older, "--output-dir", out});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 8);
    EXPECT_EQ(r.code, 11);
    std::vector<std::string> failures;
    for (const std::string &line : Lines(r.err)) {
      if (line.rfind("mdbfilter: ", 0) == 0) failures.push_back(line);
    }
    EXPECT_EQ(failures, std::vector<std::string>{"mdbfilter: " + later +
                                                 ": the later-layout reader stopped: it " + c.why +
                                                 " in table \"Beta\" after 1 records"});
    EXPECT_EQ(r.err.find("converted " + later), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("converted " + older), std::string::npos) << r.err;
    EXPECT_EQ(scratch_.List(out.substr(scratch_.dir().size() + 1)),
              std::vector<std::string>{"KATOFLIA.sqlite"});

    Result kept = RunCli({"convert", later, "-o", out + "/kept.sqlite", "--keep-going"});
    EXPECT_EQ(kept.code, 11);
    EXPECT_EQ(Query(out + "/kept.sqlite",
                    "SELECT (SELECT COUNT(*) FROM Alpha), (SELECT COUNT(*) FROM Beta), "
                    "(SELECT COUNT(*) FROM Gamma)"),
              "3|1|3\n");
  }
}

// Damaged copies of each later-layout file, cut short or with bits flipped
// in their first pages: each convert ends within the reader's limit, with
// status 0 and its file converted, or with a status of a file that cannot
// be read and nothing converted.
TEST_F(LaterCli, DamagedCopiesNeverPassForWhole) {
  ScopedEnv timeout("MDBFILTER_LATER_TIMEOUT", "5");
  std::mt19937 random(2027);
  for (const LaterFile &f : files_) {
    const std::string whole = ReadFile(f.path);
    std::vector<std::string> copies = {whole.substr(0, whole.size() / 3),
                                       whole.substr(0, whole.size() / 2 + 77)};
    for (int n = 0; n < 4; ++n) {
      std::string copy = whole;
      for (int k = 0; k < 24; ++k) {
        copy[random() % std::min<size_t>(copy.size(), 4 * 4096)] ^= static_cast<char>(1 << (k % 8));
      }
      copies.push_back(copy);
    }
    for (size_t i = 0; i < copies.size(); ++i) {
      SCOPED_TRACE(f.path + " copy " + std::to_string(i));
      const std::string path = scratch_.Path("copy.mdb");
      const std::string out = scratch_.Path("copy.sqlite");
      std::remove(out.c_str());
      WriteFile(path, copies[i]);
      const auto start = std::chrono::steady_clock::now();
      Result r = RunCli({"convert", path, "-o", out});
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                15);
      const bool converted = r.err.rfind("converted " + path, 0) == 0;
      if (r.code == 0) {
        EXPECT_TRUE(converted) << r.err;
      } else {
        EXPECT_TRUE(r.code == 9 || r.code == 10 || r.code == 11 || r.code == 12) << r.code;
        EXPECT_FALSE(converted) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(r.err.rfind("mdbfilter: " + path + ": ", 0), 0u) << r.err;
      }
      if (i < 2) {
        EXPECT_NE(r.code, 0) << "a cut copy converted as whole";
      }
    }
  }
}

}  // namespace

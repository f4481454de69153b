// The later layouts through the built `mdbfilter`, as a user meets them:
// every command on every shared database of a later layout gives the
// manifest's tables and row counts, its SQL loads into SQLite (and into
// PostgreSQL and MariaDB where their servers are installed), a batch of the
// whole shared corpus converts every database in it, a reader that fails
// fails only its own file, and damaged copies never pass for whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

// The structure of every file is read: its queries, its objects and the
// whole structure come without a word on standard error, and know the
// file's tables.
TEST_F(LaterCli, TheStructureOfEveryFileIsRead) {
  for (const LaterFile &f : files_) {
    SCOPED_TRACE(f.path);
    Result queries = RunCli({"queries", f.path});
    EXPECT_EQ(queries.code, 0) << queries.err;
    EXPECT_EQ(queries.err, "");
    Result objects = RunCli({"objects", f.path});
    EXPECT_EQ(objects.code, 0) << objects.err;
    EXPECT_EQ(objects.err, "");
    Result json = RunCli({"schema", f.path, "--format", "json"});
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.err, "");
    const nlohmann::json model = nlohmann::json::parse(json.out);
    EXPECT_TRUE(model["notRead"].is_null());
    for (const auto &[table, rows] : f.tables) {
      EXPECT_NE(objects.out.find("\n" + table + "\ttable\t"), std::string::npos) << table;
      bool listed = false;
      for (const auto &t : model["tables"]) listed = listed || t["name"] == table;
      EXPECT_TRUE(listed) << table;
    }
  }
}

// Northwind as its reader gives it: primary keys (one of two columns),
// indexes, required columns, defaults, rules and descriptions, relationships
// that cascade, saved queries of every kind it holds, and its forms, reports,
// macros and modules.
TEST_F(LaterCli, NorthwindKeepsItsStructure) {
  const std::string nwind = SharedDir() + "/corpus-later/nwind.mdb";
  if (!std::filesystem::exists(nwind)) GTEST_SKIP() << "no nwind.mdb";
  Result json = RunCli({"schema", nwind, "--format", "json"});
  ASSERT_EQ(json.code, 0) << json.err;
  const nlohmann::json model = nlohmann::json::parse(json.out);
  std::map<std::string, nlohmann::json> tables;
  for (const auto &t : model["tables"]) tables[t["name"]] = t;
  auto primary = [&tables](const std::string &table) {
    for (const auto &i : tables[table]["indexes"])
      if (i["primary"] == true && i["unique"] == true) return i["columns"].dump();
    return std::string("none");
  };
  EXPECT_EQ(primary("Order Details"), R"(["OrderID","ProductID"])");
  EXPECT_EQ(primary("Orders"), R"(["OrderID"])");
  EXPECT_EQ(primary("Umsätze"), R"(["OrderID"])");
  EXPECT_EQ(tables["Orders"]["indexes"].size(), 6u);
  EXPECT_EQ(tables["Orders"]["description"],
            "Customer name, order date, and freight charge for each order.");
  const auto &details = tables["Order Details"]["columns"];
  EXPECT_EQ(details[1]["name"], "ProductID");
  EXPECT_EQ(details[1]["required"], true);
  EXPECT_EQ(details[0]["required"], false);
  EXPECT_EQ(details[3]["default"], "1");
  EXPECT_EQ(details[3]["validationRule"], ">0");
  EXPECT_EQ(details[1]["description"], "Same as Product ID in Products table.");
  EXPECT_EQ(tables["Orders"]["columns"][0]["autoNumber"], true);

  std::map<std::string, std::string> relationships;
  for (const auto &r : model["relationships"]) {
    ASSERT_EQ(r["enforced"], true);
    relationships[r["name"]] = r["table"].get<std::string>() + r["columns"].dump() + "->" +
                               r["referencedTable"].get<std::string>() +
                               r["referencedColumns"].dump() +
                               (r["cascadeUpdates"] == true ? " updates" : "") +
                               (r["cascadeDeletes"] == true ? " deletes" : "");
  }
  EXPECT_EQ(relationships.size(), 7u);
  EXPECT_EQ(relationships["OrdersOrder Details"],
            R"(Order Details["OrderID"]->Orders["OrderID"] deletes)");
  EXPECT_EQ(relationships["CustomersOrders"],
            R"(Orders["CustomerID"]->Customers["CustomerID"] updates)");
  EXPECT_EQ(relationships["ShippersOrders"], R"(Orders["ShipVia"]->Shippers["ShipperID"])");

  ASSERT_EQ(model["queries"].size(), 22u);
  for (const auto &q : model["queries"]) EXPECT_TRUE(q["problem"].is_null()) << q["name"];
  std::map<std::string, int> kinds;
  for (const auto &o : model["objects"]) ++kinds[o["kind"]];
  EXPECT_EQ(kinds["form"], 21);
  EXPECT_EQ(kinds["report"], 13);
  EXPECT_EQ(kinds["macro"], 7);
  EXPECT_EQ(kinds["module"], 3);
  EXPECT_EQ(kinds["query"], 22);
  EXPECT_EQ(kinds["relationship"], 7);

  Result queries =
      RunCli({"queries", nwind, "Quarterly Orders", "customers and suppliers by city"});
  EXPECT_EQ(queries.out,
            "-- Customers and Suppliers by City\n"
            "SELECT City, CompanyName, ContactName, \"Customers\" AS [Relationship] \n"
            "FROM Customers\nUNION SELECT City, CompanyName, ContactName, \"Suppliers\"\n"
            "FROM Suppliers\nORDER BY City, CompanyName;\n\n"
            "-- Quarterly Orders\n"
            "SELECT DISTINCTROW Customers.CustomerID, Customers.CompanyName, Customers.City, "
            "Customers.Country\n"
            "FROM Customers RIGHT JOIN Orders ON Customers.CustomerID = Orders.CustomerID\n"
            "WHERE (((Orders.OrderDate) Between #1/1/95# And #12/31/95#));\n");
  Result info = RunCli({"info", nwind});
  EXPECT_NE(info.out.find("\nother objects: 21 forms, 13 reports, 7 macros, 3 modules, 22 "
                          "queries, 7 relationships\n"),
            std::string::npos)
      << info.out;
  Result columns = RunCli({"columns", nwind, "Order Details"});
  EXPECT_NE(columns.out.find("\nQuantity\tInteger\t2\tGeneral Number\tyes\t\t1\t>0\t\n"),
            std::string::npos)
      << columns.out;
}

// Northwind's SQL and its conversion keep its keys and relationships, and
// its rows hold to them: SQLite with its foreign keys enforced finds no
// violation.
TEST_F(LaterCli, NorthwindLoadsIntoSqliteWithItsForeignKeys) {
  const std::string nwind = SharedDir() + "/corpus-later/nwind.mdb";
  if (!std::filesystem::exists(nwind)) GTEST_SKIP() << "no nwind.mdb";
  Result schema = RunCli({"schema", nwind});
  Result rows = RunCli({"export", nwind, "--format", "sql", "--no-create", "-o", "-"});
  ASSERT_EQ(schema.code, 0) << schema.err;
  ASSERT_EQ(rows.code, 0) << rows.err;
  const std::string sql = "PRAGMA foreign_keys = ON;" + schema.out + rows.out;
  EXPECT_EQ(ExecuteThenQuery(sql, "PRAGMA foreign_key_check"), "");
  // Every index but the primary keys.
  EXPECT_EQ(ExecuteThenQuery(sql,
                             "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                             "name NOT LIKE 'sqlite_%'"),
            "24\n");
  const std::string database = scratch_.Path("nwind.sqlite");
  Result converted = RunCli({"convert", nwind, "-o", database});
  ASSERT_EQ(converted.code, 0) << converted.err;
  EXPECT_EQ(Query(database, "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(Query(database,
                  "SELECT \"table\", on_update, on_delete FROM "
                  "pragma_foreign_key_list('Order Details') ORDER BY 1"),
            "Orders|NO ACTION|CASCADE\nProducts|NO ACTION|NO ACTION\n");
  EXPECT_EQ(Query(database, "SELECT COUNT(*) FROM pragma_table_info('Order Details') WHERE pk > 0"),
            "2\n");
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
// installed: schema, then the rows alone (Northwind with its keys and
// foreign keys).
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
      if (f.path.find("/nwind.mdb") == std::string::npos) continue;
      std::string names;
      for (const auto &t : f.tables) names += (names.empty() ? "'" : ", '") + t.first + "'";
      // Northwind's keys and relationships came with it, its rows holding
      // to them.
      for (const auto &[kind, made] :
           {std::pair<const char *, const char *>{"PRIMARY KEY", "9\n"}, {"FOREIGN KEY", "7\n"}}) {
        std::string got;
        ASSERT_TRUE(s.server->Query(std::string("SELECT COUNT(*) FROM "
                                                "information_schema.table_constraints WHERE "
                                                "constraint_type = '") +
                                        kind + "' AND table_schema = " +
                                        (s.quote == '"' ? "current_schema()" : "DATABASE()") +
                                        " AND table_name IN (" + names + ");",
                                    &got))
            << got;
        EXPECT_EQ(got, made) << kind;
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

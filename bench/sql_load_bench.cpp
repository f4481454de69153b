// SQL loads into servers: the 500,000 rows of sql_load_500k.mdb as
// `export --format sql` for the dialect, run by the server's client from
// standard input, against the server's own bulk load of the same rows as
// `export --format tsv` (COPY ... FROM STDIN into PostgreSQL, LOAD DATA
// LOCAL INFILE into MariaDB) into the table `schema` makes. The servers are
// throwaway ones (throwaway_servers.h); a server whose programs are missing
// is skipped with a line saying so. The two loads take turns, up to ROUNDS
// times each (default 3; no new round for a load that has taken 20 s), the
// fastest counting; before each, the table is dropped (and made anew for
// the bulk load), and after it, what it holds must be the same for both.
// Targets:
//
//   the SQL into PostgreSQL at most 2 x COPY, into MariaDB at most 3 x LOAD DATA
//
//   mdbbench_sql_load --host=PATH/mdbfilter --databases=DIR [--work=DIR] [--rounds=N]
//
// Exit status: 0 when every target of an installed server holds, 3 when one
// does not, 1 when something failed.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "command_databases.h"
#include "command_timing.h"
#include "throwaway_servers.h"

namespace {

using namespace bench;

struct Dialect {
  const char *title;     // PostgreSQL, MariaDB
  const char *name;      // as --dialect names it
  const char *bulkName;  // COPY, LOAD DATA
  double limit;          // the SQL load at most this many times the bulk load
  std::unique_ptr<ThrowawayServer> server;
  std::string bulkSql;   // the bulk load's statement
  std::string checkSql;  // what the table holds, to compare the two loads
  bool bulkFromStdin;    // the TSV comes on standard input
};

struct Files {
  std::string tsv, work, host, database;
};

bool Prepare(const std::vector<std::string> &argv, const std::string &stdoutPath) {
  ChildIo io;
  io.stdoutPath = stdoutPath;
  ChildRun run = RunChild(argv, io);
  if (!run.ok) std::fprintf(stderr, "failed (status %d): %s ...\n", run.status, argv[1].c_str());
  return run.ok;
}

// One timed load and what the table holds afterwards; "" on failure.
std::string Load(const Dialect &d, const std::vector<std::string> &argv, const ChildIo &io,
                 double *seconds, const std::string &errPath) {
  ChildIo withErr = io;
  withErr.stderrPath = errPath;
  ChildRun run = RunChild(argv, withErr);
  if (!run.ok) {
    std::fprintf(stderr, "%s load failed (status %d); see %s\n", d.title, run.status,
                 errPath.c_str());
    return std::string();
  }
  *seconds = run.seconds;
  std::string held;
  if (!d.server->Query(d.checkSql, &held)) {
    std::fprintf(stderr, "%s: %s\n", d.title, held.c_str());
    return std::string();
  }
  return held;
}

// The files of one server's loads, made outside the time.
struct LoadFiles {
  std::string sql, schema, err;
};

// One load into an emptied table: the SQL (which 0) or the bulk load of the
// TSV (which 1, into the table `schema` makes); what the table then holds,
// or "" on failure.
std::string LoadOnce(const Dialect &d, const Files &f, const LoadFiles &files, int which,
                     double *seconds) {
  const char quote = d.bulkFromStdin ? '"' : '`';
  const std::string drop = std::string("DROP TABLE IF EXISTS ") + quote + kSqlLoadTable + quote;
  std::string out;
  if (!d.server->Query(drop, &out)) {
    std::fprintf(stderr, "%s: %s\n", d.title, out.c_str());
    return std::string();
  }
  ChildIo io;
  std::vector<std::string> argv = d.server->Script();
  if (which == 0) {
    io.stdinPath = files.sql;
  } else {
    ChildIo schema;
    schema.stdinPath = files.schema;
    if (!RunChild(argv, schema).ok) return std::string();
    argv = d.server->Statement(d.bulkSql);
    if (d.bulkFromStdin) io.stdinPath = f.tsv;
  }
  return Load(d, argv, io, seconds, files.err);
}

// Both loads, in turns; false when one failed or they disagree.
bool Measure(Dialect &d, const Files &f, int rounds, Targets &targets) {
  const LoadFiles files{f.work + "/load_" + d.name + ".sql", f.work + "/schema_" + d.name + ".sql",
                        f.work + "/load_" + d.name + ".err"};
  if (!Prepare(
          {f.host, "export", f.database, "--format", "sql", "--dialect", d.name, "-o", files.sql},
          "") ||
      !Prepare({f.host, "schema", f.database, "--dialect", d.name}, files.schema)) {
    return false;
  }
  TimedCommand loads[2];  // the SQL, the bulk load
  std::string held[2];
  for (int r = 0; r < rounds; ++r) {
    for (int which = 0; which < 2; ++which) {
      double spent = 0;
      for (double s : loads[which].seconds) spent += s;
      if (r > 0 && spent >= 20.0) continue;
      double seconds = 0;
      const std::string now = LoadOnce(d, f, files, which, &seconds);
      if (now.empty()) return false;
      if (!held[which].empty() && held[which] != now) {
        std::fprintf(stderr, "%s: two loads of the same file differ\n", d.title);
        return false;
      }
      held[which] = now;
      loads[which].seconds.push_back(seconds);
    }
  }
  for (const std::string *p : {&files.sql, &files.schema, &files.err}) std::remove(p->c_str());
  if (held[0] != held[1]) {
    std::fprintf(stderr, "%s: the SQL load holds\n%sthe %s load\n%s", d.title, held[0].c_str(),
                 d.bulkName, held[1].c_str());
    return false;
  }
  std::printf(
      "%-10s %d rows: export --format sql %8.3f s (%zu runs), %s of the TSV %8.3f s "
      "(%zu runs)\n",
      d.title, kSqlLoadRows, loads[0].Fastest(), loads[0].seconds.size(), d.bulkName,
      loads[1].Fastest(), loads[1].seconds.size());
  targets.AtMost(std::string("SQL load into ") + d.title + " / " + d.bulkName,
                 loads[0].Fastest() / loads[1].Fastest(), d.limit);
  return true;
}

std::vector<Dialect> Dialects(const std::string &tsv) {
  std::vector<Dialect> list(2);
  const std::string table = kSqlLoadTable;
  list[0] = {"PostgreSQL",
             "postgres",
             "COPY",
             2.0,
             std::make_unique<PostgresServer>(),
             "COPY \"" + table + "\" FROM STDIN (FORMAT text, HEADER)",
             "SELECT count(*), count(\"Bemerkung\"), sum(\"Menge\"), sum(\"Preis\"), "
             "sum(length(\"Kunde\")), min(\"Datum\"), max(\"Datum\") FROM \"" +
                 table + "\"",
             true};
  list[1] = {"MariaDB",
             "mysql",
             "LOAD DATA",
             3.0,
             std::make_unique<MariadbServer>(),
             "LOAD DATA LOCAL INFILE '" + tsv + "' INTO TABLE `" + table +
                 "` CHARACTER SET utf8mb4 FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' "
                 "LINES TERMINATED BY '\\n' IGNORE 1 LINES",
             "SELECT count(*), count(`Bemerkung`), sum(`Menge`), sum(`Preis`), "
             "sum(char_length(`Kunde`)), min(`Datum`), max(`Datum`) FROM `" +
                 table + "`",
             false};
  return list;
}

}  // namespace

int main(int argc, char **argv) {
  Files f;
  f.host = Option(argc, argv, "host");
  const std::string databases = Option(argc, argv, "databases");
  f.work = Option(argc, argv, "work", databases);
  const int rounds = std::atoi(Option(argc, argv, "rounds", "3").c_str());
  if (f.host.empty() || databases.empty() || rounds < 1) {
    std::fprintf(stderr,
                 "usage: %s --host=PATH/mdbfilter --databases=DIR [--work=DIR] [--rounds=N]\n",
                 argv[0]);
    return 2;
  }
  StartSpawner();
  f.database = databases + "/" + kSqlLoadFile;
  f.tsv = f.work + "/load.tsv";
  std::vector<Dialect> dialects = Dialects(f.tsv);
  bool any = false;
  for (Dialect &d : dialects) any = any || d.server->Missing().empty();
  if (any && !Prepare({f.host, "export", f.database, "--format", "tsv", "-o", f.tsv}, "")) {
    return 1;
  }
  Targets targets;
  bool failed = false;
  for (Dialect &d : dialects) {
    const std::string missing = d.server->Missing();
    if (!missing.empty()) {
      std::printf("%-10s skipped: %s\n", d.title, missing.c_str());
      continue;
    }
    std::string problem;
    if (!d.server->Start(&problem)) {
      std::fprintf(stderr, "%s did not start: %s\n", d.title, problem.c_str());
      failed = true;
      continue;
    }
    if (!Measure(d, f, rounds, targets)) failed = true;
    d.server->Stop();
  }
  std::remove(f.tsv.c_str());
  if (failed) return 1;
  return targets.ExitStatus();
}

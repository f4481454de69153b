// The benchmarks: for every generated database, in one run,
//
//   pages    baseline A: every page read once through the host stream
//   calls    baseline B: the filter's own output calls, replayed from a log
//   filter   the filter with the null host, from open to the end-of-file break
//   csv      `mdbfilter export --format csv`, end to end
//   jsonl    `mdbfilter export --format jsonl`, end to end
//   convert  `mdbfilter convert` to SQLite, end to end
//   sqlite3  the sqlite3 shell's CSV export of the file convert made
//
// Each reports bytes of database per second and rows per second; at the end
// the summary gives every figure as a ratio to the baselines of the same run
// and says whether each target holds.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_stream.h"
#include "call_log.h"
#include "child_process.h"
#include "database_set.h"
#include "filter_driver.h"
#include "null_host.h"
#include "summary.h"

namespace bench {
namespace {

struct Settings {
  std::string databases;  // folder with the generated databases and their manifest
  std::string host;       // the mdbfilter program; "" leaves out the host benchmarks
  std::string sqlite3 = "/usr/bin/sqlite3";
  std::string work;  // folder for outputs; "" for the databases folder
  // --profile=NAME: run the filter with the null host over that database
  // only, --repeat times, and nothing else (for callgrind or perf).
  std::string profile;
  std::string repeat = "1";
};

Settings g_settings;

// The one call log in memory: logs of the larger databases take hundreds of
// megabytes, so only the database being measured keeps one.
struct LogHolder {
  const Database *owner = nullptr;
  std::unique_ptr<CallLog> log;
};
LogHolder g_log;

const CallLog *LogFor(const Database &db) {
  if (g_log.owner != &db) {
    g_log.log.reset();
    g_log.owner = nullptr;
    auto log = std::make_unique<CallLog>();
    MemoryStream stream(db.bytes.data(), static_cast<uint32_t>(db.bytes.size()));
    if (!RecordCalls(stream, *log).Ok()) return nullptr;
    g_log.log = std::move(log);
    g_log.owner = &db;
  }
  return g_log.log.get();
}

void SetRates(benchmark::State &st, const Database &db) {
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * db.bytes.size()));
  st.counters["rows/s"] = benchmark::Counter(static_cast<double>(db.rows),
                                             benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Pages(benchmark::State &st, const Database *db) {
  MemoryStream stream(db->bytes.data(), static_cast<uint32_t>(db->bytes.size()));
  HostStreamIo *io = stream.handle.io;
  const uint32_t pages = static_cast<uint32_t>((db->bytes.size() + kPageBytes - 1) / kPageBytes);
  alignas(64) uint8_t page[kPageBytes];
  for (auto _ : st) {
    for (uint32_t n = 0; n < pages; ++n) {
      io->Seek(io, 0, static_cast<int32_t>(n * kPageBytes));
      uint32_t count = 0;
      io->Read(io, page, kPageBytes, &count);
      benchmark::DoNotOptimize(page);
    }
    benchmark::ClobberMemory();
  }
  SetRates(st, *db);
}

void BM_Calls(benchmark::State &st, const Database *db) {
  const CallLog *log = LogFor(*db);
  if (!log) {
    st.SkipWithError("the filter did not read the database");
    return;
  }
  CallCounts counts;
  DriverState state;
  const RoutineSet &routines = NullRoutines();
  for (auto _ : st) {
    ReplayCalls(*log, routines, reinterpret_cast<uint64_t>(&counts),
                reinterpret_cast<uint64_t>(&state));
    benchmark::ClobberMemory();
  }
  if (counts.Total() != log->outputCalls * st.iterations()) {
    st.SkipWithError("the replay made another number of calls than the filter");
    return;
  }
  SetRates(st, *db);
}

void BM_Filter(benchmark::State &st, const Database *db) {
  MemoryStream stream(db->bytes.data(), static_cast<uint32_t>(db->bytes.size()));
  for (auto _ : st) {
    CallCounts counts;
    FilterResult r = RunFilter(stream, NullRoutines(), &counts);
    if (!r.Ok() || counts.records != db->rows) {
      st.SkipWithError("the filter did not read the database whole");
      return;
    }
    benchmark::DoNotOptimize(counts);
  }
  SetRates(st, *db);
}

std::string WorkPath(const Database &db, const std::string &suffix) {
  const std::string &dir = g_settings.work.empty() ? g_settings.databases : g_settings.work;
  return dir + "/" + db.name + suffix;
}

// Runs the child once per iteration and takes its wall time as the
// iteration's time; reports the highest peak memory seen.
void MeasureChild(benchmark::State &st, const Database &db, const std::vector<std::string> &argv,
                  const ChildIo &io, const std::string &removeFirst = "") {
  long peakKb = 0;
  double cpu = 0;
  for (auto _ : st) {
    if (!removeFirst.empty()) std::remove(removeFirst.c_str());
    ChildRun run = RunChild(argv, io);
    if (!run.ok) {
      st.SkipWithError(("exit status " + std::to_string(run.status) + ": " + argv[0]).c_str());
      return;
    }
    st.SetIterationTime(run.seconds);
    if (run.peakKb > peakKb) peakKb = run.peakKb;
    cpu += run.cpuSeconds;
  }
  SetRates(st, db);
  st.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024.0;
  st.counters["child_cpu_s"] = cpu / static_cast<double>(st.iterations());
}

// CSV holds one table per file, so the CSV export writes a folder of files,
// as the sqlite3 shell's does below; JSON Lines writes one file.
void BM_ExportCsv(benchmark::State &st, const Database *db) {
  std::string dir = WorkPath(*db, ".csv.d");
  mkdir(dir.c_str(), 0755);
  MeasureChild(st, *db,
               {g_settings.host, "export", db->path, "--format", "csv", "--output-dir", dir},
               ChildIo());
}

void BM_ExportJsonl(benchmark::State &st, const Database *db) {
  std::string out = WorkPath(*db, ".jsonl");
  MeasureChild(st, *db, {g_settings.host, "export", db->path, "--format", "jsonl", "--output", out},
               ChildIo());
  std::remove(out.c_str());
}

void BM_Convert(benchmark::State &st, const Database *db) {
  std::string out = WorkPath(*db, ".bench.sqlite");
  MeasureChild(st, *db, {g_settings.host, "convert", db->path, "-o", out}, ChildIo(), out);
  std::remove(out.c_str());
}

// A table name as a file name: letters, digits, '-' and '_' kept.
std::string FileName(const std::string &table) {
  std::string f;
  for (char c : table) f += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  return f;
}

// The SQLite file of the database, made by convert once, and a script that
// has the sqlite3 shell write every table of it as CSV with a header row, one
// file per table.
bool PrepareSqlite(const Database &db, std::string *sqlitePath, std::string *scriptPath) {
  *sqlitePath = WorkPath(db, ".sqlite");
  *scriptPath = WorkPath(db, ".sqlite3-csv.txt");
  if (access(scriptPath->c_str(), R_OK) == 0) return true;
  std::remove(sqlitePath->c_str());
  ChildRun made = RunChild({g_settings.host, "convert", db.path, "-o", *sqlitePath});
  if (!made.ok) return false;

  sqlite3 *handle = nullptr;
  if (sqlite3_open_v2(sqlitePath->c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(handle);
    return false;
  }
  std::string dir = WorkPath(db, ".sqlite3-csv.d");
  mkdir(dir.c_str(), 0755);
  std::ostringstream script;
  script << ".headers on\n.mode csv\n";
  sqlite3_stmt *stmt = nullptr;
  const char *sql = "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid";
  if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string name = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
      std::string quoted;
      for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      script << ".output '" << dir << "/" << FileName(name) << ".csv'\n";
      script << "SELECT * FROM \"" << quoted << "\";\n";
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  std::ofstream(*scriptPath) << script.str();
  return true;
}

void BM_Sqlite3Csv(benchmark::State &st, const Database *db) {
  std::string sqlitePath, scriptPath;
  if (!PrepareSqlite(*db, &sqlitePath, &scriptPath)) {
    st.SkipWithError("convert did not make the SQLite file");
    return;
  }
  ChildIo io;
  io.stdinPath = scriptPath;
  MeasureChild(st, *db, {g_settings.sqlite3, "-batch", sqlitePath}, io);
}

void Register(const std::vector<Database> &dbs) {
  for (const Database &db : dbs) {
    const Database *d = &db;
    auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark((db.name + "/" + KindName(kPages)).c_str(), BM_Pages, d)->Unit(ms);
    benchmark::RegisterBenchmark((db.name + "/" + KindName(kCalls)).c_str(), BM_Calls, d)->Unit(ms);
    benchmark::RegisterBenchmark((db.name + "/" + KindName(kFilter)).c_str(), BM_Filter, d)
        ->Unit(ms);
    if (g_settings.host.empty()) continue;
    benchmark::RegisterBenchmark((db.name + "/" + KindName(kCsv)).c_str(), BM_ExportCsv, d)
        ->Unit(ms)
        ->UseManualTime();
    benchmark::RegisterBenchmark((db.name + "/" + KindName(kJsonl)).c_str(), BM_ExportJsonl, d)
        ->Unit(ms)
        ->UseManualTime();
    benchmark::RegisterBenchmark((db.name + "/" + KindName(kConvert)).c_str(), BM_Convert, d)
        ->Unit(ms)
        ->UseManualTime();
    benchmark::RegisterBenchmark((db.name + "/" + KindName(kSqlite3)).c_str(), BM_Sqlite3Csv, d)
        ->Unit(ms)
        ->UseManualTime();
  }
}

// The filter alone over one database, for a profiler.
int Profile() {
  std::string problem;
  std::vector<Database> dbs = LoadDatabases(g_settings.databases, &problem, g_settings.profile);
  if (dbs.empty()) {
    std::fprintf(stderr, "%s: %s\n", g_settings.profile.c_str(), problem.c_str());
    return 1;
  }
  const Database &db = dbs[0];
  MemoryStream stream(db.bytes.data(), static_cast<uint32_t>(db.bytes.size()));
  CallCounts counts;
  for (int i = std::atoi(g_settings.repeat.c_str()); i > 0; --i) {
    if (!RunFilter(stream, NullRoutines(), &counts).Ok()) return 1;
  }
  std::printf("%s: %llu records, %llu calls\n", db.name.c_str(),
              static_cast<unsigned long long>(counts.records),
              static_cast<unsigned long long>(counts.Total()));
  return 0;
}

// Takes our own options out of argv, leaving Google Benchmark's.
bool ParseSettings(int *argc, char **argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char *name, std::string *into) {
      std::string prefix = std::string(name) + "=";
      if (a.compare(0, prefix.size(), prefix) != 0) return false;
      *into = a.substr(prefix.size());
      return true;
    };
    if (value("--databases", &g_settings.databases) || value("--host", &g_settings.host) ||
        value("--sqlite3", &g_settings.sqlite3) || value("--work", &g_settings.work) ||
        value("--profile", &g_settings.profile) || value("--repeat", &g_settings.repeat)) {
      continue;
    }
    argv[kept++] = argv[i];
  }
  *argc = kept;
  argv[kept] = nullptr;
  return !g_settings.databases.empty();
}

}  // namespace
}  // namespace bench

int main(int argc, char **argv) {
  using namespace bench;
  if (!ParseSettings(&argc, argv)) {
    std::fprintf(stderr,
                 "usage: %s --databases=DIR [--host=PATH/mdbfilter] [--sqlite3=PATH] "
                 "[--work=DIR] [benchmark options]\n",
                 argv[0]);
    return 2;
  }
  if (!g_settings.profile.empty()) return Profile();
  StartSpawner();  // while this process is still small
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  std::string problem;
  std::vector<Database> dbs = LoadDatabases(g_settings.databases, &problem);
  if (dbs.empty()) {
    std::fprintf(stderr, "no databases: %s\n", problem.c_str());
    return 1;
  }
  Register(dbs);
  SummaryReporter reporter(dbs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.AllTargetsHold() ? 0 : 3;
}

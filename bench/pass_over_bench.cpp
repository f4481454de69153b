// What a command costs when it needs only some of a file: the commands that
// pass over the records they do not need, on a large database of two tables
// and on a small one, timed in the same run, and their ratios:
//
//   tables, schema   on the 57 MB database / on the 64 KB one      (target 3)
//   export Second    the small table / every table, both as JSON Lines
//                    into one file                                  (target 0.15)
//
// Both databases are written here with the fixture writer from the short
// descriptions below. Each command runs ROUNDS times, the commands taking
// turns within a round, and the fastest run of each counts.
//
//   mdbbench_pass_over --host=PATH/mdbfilter --work=DIR [--rounds=N]
//
// Exit status: 0 when every target holds, 3 when one does not, 1 when a
// command failed.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "fixture/database_writer.h"
#include "fixture/description.h"

namespace {

// Two tables of the same five columns: 1,300,001 rows, then 50,001 rows
// (about 57 MB); and the same tables with 1,050 and 20 rows (64 KB).
std::string TwoTables(int first, int second) {
  std::string columns =
      "column ID long\ncolumn Name text 20\ncolumn Amount double\ncolumn Day date\n"
      "column Count integer\n";
  return "table First\n" + columns + "fill " + std::to_string(first) + "\ntable Second\n" +
         columns + "fill " + std::to_string(second) + "\n";
}

struct Command {
  std::string name;
  std::vector<std::string> argv;
  double best = 1e30;
};

bool Write(const std::string &path, int first, int second) {
  const fixture::Bytes image =
      fixture::WriteDatabase(fixture::ParseDescription(TwoTables(first, second)));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(image.data()),
            static_cast<std::streamsize>(image.size()));
  std::printf("%s: %zu bytes\n", path.c_str(), image.size());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
  std::string host, work;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--host=", 0) == 0) host = a.substr(7);
    if (a.rfind("--work=", 0) == 0) work = a.substr(7);
    if (a.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::stoi(a.substr(9)));
  }
  if (host.empty() || work.empty()) {
    std::fprintf(stderr, "usage: %s --host=PATH/mdbfilter --work=DIR [--rounds=N]\n", argv[0]);
    return 2;
  }
  bench::StartSpawner();
  const std::string big = work + "/pass_over_57mb.mdb";
  const std::string small = work + "/pass_over_64kb.mdb";
  if (!Write(big, 1300001, 50001) || !Write(small, 1050, 20)) return 1;
  const std::string out = work + "/pass_over_out.jsonl";

  std::vector<Command> commands = {
      {"tables 57 MB", {host, "tables", big}},
      {"tables 64 KB", {host, "tables", small}},
      {"schema 57 MB", {host, "schema", big}},
      {"schema 64 KB", {host, "schema", small}},
      {"export Second", {host, "export", big, "Second", "--format", "jsonl", "--output", out}},
      {"export all", {host, "export", big, "--format", "jsonl", "--output", out}},
  };
  for (int r = 0; r < rounds; ++r) {
    for (Command &c : commands) {
      bench::ChildRun run = bench::RunChild(c.argv);
      if (!run.ok) {
        std::fprintf(stderr, "%s failed (status %d)\n", c.name.c_str(), run.status);
        return 1;
      }
      c.best = std::min(c.best, run.seconds);
    }
  }
  std::remove(out.c_str());
  std::remove(big.c_str());
  std::remove(small.c_str());

  for (const Command &c : commands) std::printf("%-14s %9.4f s\n", c.name.c_str(), c.best);
  struct Ratio {
    const char *what;
    double value;
    double target;
  } const ratios[] = {
      {"tables 57 MB / 64 KB", commands[0].best / commands[1].best, 3.0},
      {"schema 57 MB / 64 KB", commands[2].best / commands[3].best, 3.0},
      {"export Second / all", commands[4].best / commands[5].best, 0.15},
  };
  bool hold = true;
  for (const Ratio &r : ratios) {
    const bool ok = r.value <= r.target;
    hold = hold && ok;
    std::printf("%-22s %7.3f  (target <= %.2f: %s)\n", r.what, r.value, r.target,
                ok ? "holds" : "DOES NOT HOLD");
  }
  return hold ? 0 : 3;
}

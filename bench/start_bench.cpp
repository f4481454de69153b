// What a small file costs: the whole process of `tables`, `info` and a
// one-table CSV export of tiny.mdb, against /bin/true, the least any
// program costs to start; the commands take turns, RUNS times each
// (default 200), and the median counts. Target:
//
//   tables of the tiny file at most 2 x /bin/true
//
// (info and the export are given for information).
//
//   mdbbench_start --host=PATH/mdbfilter --databases=DIR [--work=DIR] [--runs=N]
//
// Exit status: 0 when the target holds, 3 when it does not, 1 when a
// command failed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_databases.h"
#include "command_timing.h"

int main(int argc, char **argv) {
  using namespace bench;
  const std::string host = Option(argc, argv, "host");
  const std::string databases = Option(argc, argv, "databases");
  const std::string work = Option(argc, argv, "work", databases);
  const int runs = std::atoi(Option(argc, argv, "runs", "200").c_str());
  if (host.empty() || databases.empty() || runs < 1) {
    std::fprintf(stderr,
                 "usage: %s --host=PATH/mdbfilter --databases=DIR [--work=DIR] [--runs=N]\n",
                 argv[0]);
    return 2;
  }
  StartSpawner();
  const std::string tiny = databases + "/" + kTinyFile;
  const std::string out = work + "/start_export.csv";
  std::vector<TimedCommand> commands(4);
  commands[0].name = "/bin/true";
  commands[0].argv = {"/bin/true"};
  commands[1].name = "tables";
  commands[1].argv = {host, "tables", tiny};
  commands[2].name = "info";
  commands[2].argv = {host, "info", tiny};
  commands[3].name = "export one table";
  commands[3].argv = {host, "export", tiny, kTinyExportTable, "--format", "csv", "-o", out};
  Rounds r;
  r.most = runs;
  std::string problem;
  if (!RunRounds(commands, r, &problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  std::remove(out.c_str());

  const double base = commands[0].Median();
  std::printf("start of a command on %s, median of %d runs each\n", kTinyFile, runs);
  std::printf("%-18s %10s %10s %12s\n", "command", "median ms", "fastest ms", "/ /bin/true");
  for (const TimedCommand &c : commands) {
    std::printf("%-18s %10.3f %10.3f %12.2f\n", c.name.c_str(), c.Median() * 1e3, c.Fastest() * 1e3,
                c.Median() / base);
  }
  Targets targets;
  targets.AtMost("tables of a tiny file / /bin/true", commands[1].Median() / base, 2.0);
  return targets.ExitStatus();
}

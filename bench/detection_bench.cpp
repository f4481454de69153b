// What the code page detection costs a small export: a one-table CSV export
// of german_13_tables.mdb (13 tables, 1,300 rows of German text), with the
// default detection and with --codepage windows-1252, taking turns, RUNS
// times each (default 100), the median counting. Target:
//
//   the export with detection at most 1.15 x the same with --codepage
//
// The two outputs must be the same bytes: a detector that chose another
// code page would make the comparison meaningless.
//
//   mdbbench_detection --host=PATH/mdbfilter --databases=DIR [--work=DIR] [--runs=N]
//
// Exit status: 0 when the target holds, 3 when it does not, 1 when a
// command failed or the outputs differ.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_databases.h"
#include "command_timing.h"

namespace {

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char **argv) {
  using namespace bench;
  const std::string host = Option(argc, argv, "host");
  const std::string databases = Option(argc, argv, "databases");
  const std::string work = Option(argc, argv, "work", databases);
  const int runs = std::atoi(Option(argc, argv, "runs", "100").c_str());
  if (host.empty() || databases.empty() || runs < 1) {
    std::fprintf(stderr,
                 "usage: %s --host=PATH/mdbfilter --databases=DIR [--work=DIR] [--runs=N]\n",
                 argv[0]);
    return 2;
  }
  StartSpawner();
  const std::string file = databases + "/" + kGermanFile;
  const std::string detected = work + "/detection_auto.csv";
  const std::string named = work + "/detection_named.csv";
  std::vector<TimedCommand> commands(2);
  commands[0].name = "detection";
  commands[0].argv = {host, "export", file, kGermanExportTable, "--format", "csv", "-o", detected};
  commands[1].name = "--codepage windows-1252";
  commands[1].argv = {host,  "export", file,  kGermanExportTable, "--format",
                      "csv", "-o",     named, "--codepage",       "windows-1252"};
  Rounds r;
  r.most = runs;
  std::string problem;
  if (!RunRounds(commands, r, &problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  const bool same = ReadAll(detected) == ReadAll(named);
  std::remove(detected.c_str());
  std::remove(named.c_str());

  std::printf("one-table export of %s (%s), median of %d runs each\n", kGermanFile,
              kGermanExportTable, runs);
  std::printf("%-26s %10s %10s\n", "code page", "median ms", "fastest ms");
  for (const TimedCommand &c : commands) {
    std::printf("%-26s %10.3f %10.3f\n", c.name.c_str(), c.Median() * 1e3, c.Fastest() * 1e3);
  }
  if (!same) {
    std::fprintf(stderr, "the detected code page gave another output than windows-1252\n");
    return 1;
  }
  Targets targets;
  targets.AtMost("export with detection / with --codepage windows-1252",
                 commands[0].Median() / commands[1].Median(), 1.15);
  return targets.ExitStatus();
}

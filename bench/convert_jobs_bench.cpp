// How convert scales over its workers: 16 equal files (copies of
// convert_unit.mdb) converted with --jobs 1, 2, 4 and 8, the four taking
// turns within each round, the fastest round of each counting. Wall time
// and processor time (all threads), and the speed-up over --jobs 1:
//
//   --jobs 4 at least 3 x faster than --jobs 1, --jobs 8 at least 5 x
//
// each judged only when the run had that many idle processors at its start
// (the line says how many it had).
//
//   mdbbench_convert_jobs --host=PATH/mdbfilter --databases=DIR --work=DIR
//                         [--rounds=N] [--files=N]
//
// Exit status: 0 when every judged target holds, 3 when one does not, 1 when
// a command failed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command_databases.h"
#include "command_timing.h"

namespace {

namespace fs = std::filesystem;

std::string g_outputDir;

// Every run starts with no outputs, as a first conversion does.
void RemoveOutputs(const bench::TimedCommand &) {
  std::error_code ec;
  fs::remove_all(g_outputDir, ec);
  fs::create_directories(g_outputDir, ec);
}

// The copies of the file the workers convert; empty when one cannot be made.
std::vector<std::string> CopyInputs(const fs::path &folder, const std::string &databases,
                                    int files) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  std::vector<std::string> copies;
  for (int i = 0; i < files; ++i) {
    fs::path copy = folder / ("unit" + std::to_string(i + 1) + ".mdb");
    fs::copy_file(fs::path(databases) / bench::kConvertFile, copy, ec);
    if (ec) {
      std::fprintf(stderr, "cannot copy %s: %s\n", bench::kConvertFile, ec.message().c_str());
      return {};
    }
    copies.push_back(copy.string());
  }
  return copies;
}

std::vector<bench::TimedCommand> JobCommands(const std::string &host,
                                             const std::vector<std::string> &inputs) {
  std::vector<bench::TimedCommand> commands;
  for (int n : {1, 2, 4, 8}) {
    bench::TimedCommand c;
    c.name = "--jobs " + std::to_string(n);
    c.argv = {host, "convert"};
    c.argv.insert(c.argv.end(), inputs.begin(), inputs.end());
    for (const char *a : {"--output-dir", g_outputDir.c_str(), "--quiet", "--jobs"}) {
      c.argv.push_back(a);
    }
    c.argv.push_back(std::to_string(n));
    commands.push_back(std::move(c));
  }
  return commands;
}

// The table of the four, and the targets: 4 workers, then 8.
int Report(const std::vector<bench::TimedCommand> &commands, const bench::Processors &cpus) {
  using bench::Format;
  const bench::TimedCommand &one = commands[0];
  std::printf("%-9s %9s %9s %14s %13s\n", "workers", "wall s", "speed-up", "cpu s (median)",
              "cpu / jobs 1");
  for (const bench::TimedCommand &c : commands) {
    std::printf("%-9s %9.3f %9.2f %14.3f %13.2f\n", c.name.c_str(), c.Fastest(),
                one.Fastest() / c.Fastest(), c.MedianCpu(), c.MedianCpu() / one.MedianCpu());
  }
  bench::Targets targets;
  const struct {
    size_t index;
    int workers;
    double least;
  } goals[] = {{2, 4, 3.0}, {3, 8, 5.0}};
  for (const auto &g : goals) {
    const std::string name = "convert --jobs " + std::to_string(g.workers) + " speed-up over 1";
    const double speedUp = one.Fastest() / commands[g.index].Fastest();
    if (cpus.idle < g.workers) {
      targets.NotJudged(name, Format("%.2f, but only %d idle processors", speedUp, cpus.idle));
    } else {
      targets.AtLeast(name, speedUp, g.least);
    }
  }
  return targets.ExitStatus();
}

}  // namespace

int main(int argc, char **argv) {
  using namespace bench;
  const std::string host = Option(argc, argv, "host");
  const std::string databases = Option(argc, argv, "databases");
  const std::string work = Option(argc, argv, "work", databases);
  const int rounds = std::atoi(Option(argc, argv, "rounds", "3").c_str());
  const int files = std::atoi(Option(argc, argv, "files", "16").c_str());
  if (host.empty() || databases.empty() || rounds < 1 || files < 1) {
    std::fprintf(stderr,
                 "usage: %s --host=PATH/mdbfilter --databases=DIR [--work=DIR] [--rounds=N] "
                 "[--files=N]\n",
                 argv[0]);
    return 2;
  }
  StartSpawner();
  const fs::path folder = fs::path(work) / "convert_jobs";
  g_outputDir = (fs::path(work) / "convert_jobs_out").string();
  const std::vector<std::string> inputs = CopyInputs(folder, databases, files);
  if (inputs.empty()) return 1;

  const Processors cpus = SampleProcessors();
  std::printf("convert of %d copies of %s (%ju bytes each); %s\n", files, kConvertFile,
              static_cast<uintmax_t>(fs::file_size(inputs[0])), Describe(cpus).c_str());
  std::vector<TimedCommand> commands = JobCommands(host, inputs);
  Rounds r;
  r.most = rounds;
  std::string problem;
  const bool ran = RunRounds(commands, r, &problem, RemoveOutputs);
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::remove_all(g_outputDir, ec);
  if (!ran) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  return Report(commands, cpus);
}

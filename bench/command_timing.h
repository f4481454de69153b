// What the benchmarks of whole commands share: a command timed over several
// runs, taking turns with the others of its benchmark; the processors the
// run may use and how many of them were idle; and the target lines of the
// summary, each with whether it holds.
#ifndef MDBFILTER_BENCH_COMMAND_TIMING_H
#define MDBFILTER_BENCH_COMMAND_TIMING_H

#include <string>
#include <vector>

#include "child_process.h"

namespace bench {

struct TimedCommand {
  std::string name;
  std::vector<std::string> argv;
  ChildIo io;
  std::vector<double> seconds;  // wall time of each run
  std::vector<double> cpu;      // processor time of each run (user + system)

  double Fastest() const;
  double Median() const;
  double MedianCpu() const;
};

struct Rounds {
  int most = 3;          // runs of each command at most
  double budget = 1e30;  // seconds: no new round once a command has used this much
};

// Runs every command once per round, in turn; `before` (when set) runs
// ahead of each run, outside the time. False, with *problem set, when a
// command fails.
bool RunRounds(std::vector<TimedCommand> &commands, const Rounds &rounds, std::string *problem,
               void (*before)(const TimedCommand &) = nullptr);

// The processors this process may run on, and how many of them were idle
// (at least 90 % of a second spent idle, measured over one second).
struct Processors {
  int allowed = 0;
  int idle = 0;
  std::string list;  // "7-14", as taskset names them
  double load1 = 0;  // the load average of the last minute
};
Processors SampleProcessors();
std::string Describe(const Processors &p);

// The lines of a target: "NAME: VALUE (target <= LIMIT): holds" and so on.
class Targets {
 public:
  // A value that must stay at or below the limit.
  void AtMost(const std::string &name, double value, double limit);
  // A value that must reach the limit.
  void AtLeast(const std::string &name, double value, double limit);
  // A target this run cannot judge, and why.
  void NotJudged(const std::string &name, const std::string &why);
  bool AllHold() const { return allHold_; }
  // 0 when every judged target holds, 3 when one does not.
  int ExitStatus() const { return allHold_ ? 0 : 3; }

 private:
  bool allHold_ = true;
};

std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The value of --NAME=VALUE among the arguments, or `otherwise`.
std::string Option(int argc, char **argv, const std::string &name,
                   const std::string &otherwise = "");

}  // namespace bench

#endif

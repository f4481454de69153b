/*
 * Times commands in rounds, checks figures against limits and samples how busy the machine is.
 * RunRounds appends each run's times to its command, and the medians and the fastest time are
 * worked out from those lists on demand. Targets prints one line per check and keeps only whether
 * any has failed.
 */
#include "command_timing.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace bench {
namespace {

// Sorts its own copy, so the caller's times stay in the order of the runs. An even count takes the
// middle two: 1, 2, 4, 9 gives 3.
double MedianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Sum(const std::vector<double> &v) {
  double s = 0;
  for (double x : v) s += x;
  return s;
}

// Busy and idle time of each processor so far, from /proc/stat.
struct Ticks {
  unsigned long long idle = 0, total = 0;
};
std::map<int, Ticks> ReadTicks() {
  std::map<int, Ticks> ticks;
  std::ifstream stat("/proc/stat");
  std::string line;
  while (std::getline(stat, line)) {
    // Keeps "cpu0", "cpu1" and so on; the "cpu" line with the sums over all processors has a space
    // in fourth place and is passed over.
    if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') {
      continue;
    }
    std::istringstream fields(line.substr(3));
    int cpu = 0;
    fields >> cpu;
    Ticks t;
    unsigned long long v = 0;
    for (int i = 0; fields >> v; ++i) {
      t.total += v;
      if (i == 3 || i == 4) t.idle += v;  // idle, iowait
    }
    ticks[cpu] = t;
  }
  return ticks;
}

// "0-3,7" from a list of processor numbers.
std::string RangeList(const std::vector<int> &cpus) {
  std::string out;
  // Needs the numbers in ascending order. For 0, 1, 2, 3, 7 the first run ends at j = 3 and gives
  // "0-3"; the next starts at 7 and stands alone.
  for (size_t i = 0; i < cpus.size();) {
    size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(cpus[i]);
    if (j > i) out += "-" + std::to_string(cpus[j]);
    i = j + 1;
  }
  return out;
}

void Line(const std::string &name, const std::string &rest) {
  std::printf("target: %s: %s\n", name.c_str(), rest.c_str());
}

}  // namespace

double TimedCommand::Fastest() const {
  return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end());
}
double TimedCommand::Median() const {
  return MedianOf(seconds);
}
double TimedCommand::MedianCpu() const {
  return MedianOf(cpu);
}

bool RunRounds(std::vector<TimedCommand> &commands, const Rounds &rounds, std::string *problem,
               void (*before)(const TimedCommand &)) {
  for (int r = 0; r < rounds.most; ++r) {
    bool ran = false;
    for (TimedCommand &c : commands) {
      // Every command runs in the first round, whatever the budget. Later it is left out once its
      // own total reaches the budget: with 10 s and runs of 4 s it stops after the third, at 12 s.
      if (r > 0 && Sum(c.seconds) >= rounds.budget) continue;
      if (before) before(c);
      ChildRun run = RunChild(c.argv, c.io);
      if (!run.ok) {
        *problem = c.name + " failed (exit status " + std::to_string(run.status) + ")";
        return false;
      }
      c.seconds.push_back(run.seconds);
      c.cpu.push_back(run.cpuSeconds);
      ran = true;
    }
    // Totals never shrink, so once all commands are over budget no later round would run one.
    if (!ran) break;
  }
  return true;
}

Processors SampleProcessors() {
  Processors p;
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &set)) cpus.push_back(c);
    }
  }
  p.allowed = static_cast<int>(cpus.size());
  p.list = RangeList(cpus);
  std::map<int, Ticks> first = ReadTicks();
  // The counters only grow from boot, so the idle share needs two readings; a call therefore takes
  // at least a second.
  sleep(1);
  std::map<int, Ticks> second = ReadTicks();
  for (int c : cpus) {
    // A processor absent from a reading comes out as zeros; absent from both, it is skipped by the
    // next test.
    const Ticks &a = first[c], &b = second[c];
    if (b.total <= a.total) continue;
    double idle = static_cast<double>(b.idle - a.idle) / static_cast<double>(b.total - a.total);
    if (idle >= 0.9) ++p.idle;
  }
  std::ifstream("/proc/loadavg") >> p.load1;
  return p;
}

std::string Describe(const Processors &p) {
  return Format("%d processors allowed (%s), %d of them idle in the second before, load %.2f",
                p.allowed, p.list.c_str(), p.idle, p.load1);
}

void Targets::AtMost(const std::string &name, double value, double limit) {
  // Compares the unrounded value: 2.004 against 2 prints as 2.00 and still fails. A NaN fails here
  // and in AtLeast.
  bool holds = value <= limit;
  if (!holds) allHold_ = false;
  Line(name, Format("%.2f (target <= %.2f): %s", value, limit, holds ? "holds" : "FAILS"));
}

void Targets::AtLeast(const std::string &name, double value, double limit) {
  bool holds = value >= limit;
  if (!holds) allHold_ = false;
  Line(name, Format("%.2f (target >= %.2f): %s", value, limit, holds ? "holds" : "FAILS"));
}

// Leaves allHold_ as it is, so a skipped check does not count as a failure.
void Targets::NotJudged(const std::string &name, const std::string &why) {
  Line(name, "not judged: " + why);
}

std::string Format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The measuring call uses up args, so the call that writes needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::vsnprintf(&out[0], out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

std::string Option(int argc, char **argv, const std::string &name, const std::string &otherwise) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The first match wins, and "--name=" gives an empty string, not the default.
    if (a.compare(0, prefix.size(), prefix) == 0) return a.substr(prefix.size());
  }
  return otherwise;
}

}  // namespace bench

// Runs a program as a child process and measures it: wall time, and the
// child's own peak resident memory and processor time from wait4.
//
// Linux counts into a child's peak memory what its process held before it
// turned into the program (the copy of the parent), and the benchmarks hold
// the databases in memory. So the children are started by a small spawner
// process, forked off at the start before anything large is loaded, which
// runs one program at a time on request and reports the measurements back.
#ifndef MDBFILTER_BENCH_CHILD_PROCESS_H
#define MDBFILTER_BENCH_CHILD_PROCESS_H

#include <string>
#include <vector>

namespace bench {

struct ChildRun {
  bool ok = false;        // started and exited with status 0
  int status = -1;        // exit status, or -1 when it did not exit normally
  double seconds = 0;     // wall time from start to exit
  double cpuSeconds = 0;  // user + system time of the child
  long peakKb = 0;        // the child's peak resident set, in KiB
};

struct ChildIo {
  std::string stdinPath;   // "" for /dev/null
  std::string stdoutPath;  // "" for /dev/null
  std::string stderrPath;  // "" for /dev/null
};

// Forks the spawner; call first thing in main. Without it RunChild starts
// the programs itself.
void StartSpawner();

ChildRun RunChild(const std::vector<std::string> &argv, const ChildIo &io = ChildIo());

}  // namespace bench

#endif

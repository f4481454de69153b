// The console report, followed by the summary: every figure as a ratio to the
// two baselines of the same run, and each target with whether it holds.
#ifndef MDBFILTER_BENCH_SUMMARY_H
#define MDBFILTER_BENCH_SUMMARY_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "database_set.h"

namespace bench {

// The targets.
constexpr double kFilterOverBaselines = 1.5;  // filter <= 1.5 x (A + B)
constexpr double kMemoOverBaselines = 2.0;    // and <= 2 x (A + B) on the memo databases
constexpr double kCsvOverSqlite3 = 1.5;       // csv <= 1.5 x the sqlite3 shell
constexpr double kFlatPerRow = 1.25;          // slowest per row <= 1.25 x fastest
constexpr double kPeakMiB = 16.0;             // the host on the largest database
constexpr double kLargestMB = 50.0;           // databases from here on count as largest

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(const std::vector<Database> &dbs);

  void ReportRuns(const std::vector<Run> &runs) override;
  void Finalize() override;
  bool AllTargetsHold() const { return allHold_; }

 private:
  struct Measured {
    std::vector<double> seconds;  // per iteration, one per repetition
    double peakMiB = 0;
    // The fastest repetition: the machine's other work only ever adds time.
    double Seconds() const;  // 0 when not measured
  };

  const Database *Find(const std::string &name, int *index) const;
  double Time(size_t db, int kind) const { return measured_[db][kind].Seconds(); }
  bool AnyMeasured(size_t db) const;  // anything measured for the database
  void PrintThroughput(std::ostream &out) const;
  void PrintRatios(std::ostream &out) const;
  void PrintStreamReads(std::ostream &out) const;
  void PrintFilterTargets(std::ostream &out, bool (*included)(const Database &), double limit,
                          const char *which);
  void PrintTargets(std::ostream &out);

  const std::vector<Database> &dbs_;
  std::vector<std::vector<Measured>> measured_;  // [database][kind]
  bool allHold_ = true;
};

}  // namespace bench

#endif

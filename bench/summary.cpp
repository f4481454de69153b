/*
 * Turns the runs of a benchmark session into a table of times by database and kind, and at the end
 * prints that table as throughput, ratios, stream reads and verdicts on the targets. ReportRuns
 * fills the table as results arrive, taking the database and the kind from each run's name, and
 * Finalize prints the sections from it. A time of 0 stands for "not measured" throughout, so the
 * printing code tests for it before it divides or judges. Databases are addressed by their
 * position in the vector given to the constructor, and a failed target clears one flag that
 * AllTargetsHold returns.
 */
#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>

#include <unistd.h>

namespace bench {
namespace {

// The MB of the throughput table is 2^20 bytes, not a million.
constexpr double kMB = 1024.0 * 1024.0;

// printf into a std::string.
template <typename... Args>
std::string Format(const char *fmt, Args... args) {
  // The first call only measures the text, the second writes it. The size + 1 lets snprintf put
  // its terminator on the string's own; without it the last character would be cut off. A format
  // error gives a negative n and so an empty string. The arguments go through C varargs, so
  // strings must be passed as c_str().
  int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::snprintf(&out[0], out.size() + 1, fmt, args...);
  return out;
}

// A value of 0 means there is nothing to show and becomes a dash, nine wide like the default
// number format, so the columns stay aligned.
std::string Cell(double v, const char *fmt = "%9.2f") {
  return v > 0 ? Format(fmt, v) : Format("%9s", "-");
}

}  // namespace

// The empty case needs its own answer, as min_element would return the end iterator, which must
// not be dereferenced.
double SummaryReporter::Measured::Seconds() const {
  if (seconds.empty()) return 0;
  return *std::min_element(seconds.begin(), seconds.end());
}

// Only a reference to dbs is kept, so the vector must outlive the reporter. It must not grow or be
// reordered either: measured_ gets its size here and shares its indices. Colour is used only when
// standard output is a terminal.
SummaryReporter::SummaryReporter(const std::vector<Database> &dbs)
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
      dbs_(dbs),
      measured_(dbs.size(), std::vector<Measured>(kKinds)) {}

bool SummaryReporter::AnyMeasured(size_t db) const {
  for (int k = 0; k < kKinds; ++k) {
    if (Time(db, k) > 0) return true;
  }
  return false;
}

// On no match the result is null and *index is left as it was; with duplicate names the first one
// wins.
const Database *SummaryReporter::Find(const std::string &name, int *index) const {
  for (size_t i = 0; i < dbs_.size(); ++i) {
    if (dbs_[i].name == name) {
      *index = static_cast<int>(i);
      return &dbs_[i];
    }
  }
  return nullptr;
}

void SummaryReporter::ReportRuns(const std::vector<Run> &runs) {
  // One line per repetition; the statistics over the repetitions are left
  // out (the summary takes the fastest, and a fastest rate is no minimum).
  std::vector<Run> shown;
  for (const Run &run : runs) {
    if (run.run_type == Run::RT_Iteration) shown.push_back(run);
  }
  if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  for (const Run &run : runs) {
    // A failed run has no usable time, and zero iterations would divide by zero below.
    if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
    // Names are DATABASE/KIND, with /manual_time after the host's.
    std::string name = run.benchmark_name();
    size_t slash = name.find('/');
    if (slash == std::string::npos) continue;
    size_t end = name.find('/', slash + 1);
    // For "db/kind/manual_time" slash is 2 and end is 7, so 7 - 2 - 1 = 4 characters are taken:
    // "kind". Without a second slash end is npos, which as a length takes the rest of the name.
    int kind = KindByName(name.substr(slash + 1, end == std::string::npos ? end : end - slash - 1));
    int db = 0;
    if (kind == kKinds || !Find(name.substr(0, slash), &db)) continue;
    Measured &m = measured_[db][kind];
    // The accumulated time covers all iterations of the repetition, so it is divided down to one.
    m.seconds.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
    auto peak = run.counters.find("peak_MiB");
    // Memory keeps the highest repetition, where time keeps the fastest.
    if (peak != run.counters.end()) m.peakMiB = std::max(m.peakMiB, peak->second.value);
  }
}

// The verdicts are reached here, in PrintTargets; until then AllTargetsHold returns true whatever
// was measured.
void SummaryReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::ostream &out = GetOutputStream();
  out << "\n";
  PrintThroughput(out);
  PrintRatios(out);
  PrintStreamReads(out);
  PrintTargets(out);
  out.flush();
}

void SummaryReporter::PrintThroughput(std::ostream &out) const {
  out << "== Throughput: MB of database per second / thousand rows per second\n";
  out << Format("%-22s %7s %9s", "database", "MB", "rows");
  for (int k = 0; k < kKinds; ++k) out << Format(" %17s", KindName(k));
  out << "\n";
  for (size_t i = 0; i < dbs_.size(); ++i) {
    if (!AnyMeasured(i)) continue;
    const Database &db = dbs_[i];
    double mb = static_cast<double>(db.bytes.size()) / kMB;
    out << Format("%-22s %7.1f %9llu", db.name.c_str(), mb,
                  static_cast<unsigned long long>(db.rows));
    for (int k = 0; k < kKinds; ++k) {
      double t = Time(i, k);
      if (t <= 0) {
        out << Format(" %17s", "-");
      } else {
        // For example, 10 MB and 1,000,000 rows in 0.5 s print as 20/2000.
        out << Format(" %8.0f/%8.0f", mb / t, static_cast<double>(db.rows) / t / 1000.0);
      }
    }
    out << "\n";
  }
  out << "\n";
}

void SummaryReporter::PrintRatios(std::ostream &out) const {
  struct Base {
    const char *title;
    int a, b;  // the baseline is the sum of these kinds' times (b may be -1)
  };
  const Base bases[] = {{"A + B (pages + calls)", kPages, kCalls},
                        {"A (pages)", kPages, -1},
                        {"B (calls)", kCalls, -1}};
  for (const Base &base : bases) {
    out << "== Time as a multiple of " << base.title << "\n";
    out << Format("%-22s", "database");
    for (int k = 0; k < kKinds; ++k) out << Format(" %9s", KindName(k));
    out << "\n";
    for (size_t i = 0; i < dbs_.size(); ++i) {
      if (!AnyMeasured(i)) continue;
      double t0 = Time(i, base.a) + (base.b >= 0 ? Time(i, base.b) : 0);
      // Every kind the baseline is made of must have been measured; otherwise t0 would be zero or
      // only part of the sum, and the row shows dashes. With A 0.2 s and B 0.3 s, a filter time of
      // 0.6 s gives 1.20.
      bool have = Time(i, base.a) > 0 && (base.b < 0 || Time(i, base.b) > 0);
      out << Format("%-22s", dbs_[i].name.c_str());
      for (int k = 0; k < kKinds; ++k) out << " " << Cell(have ? Time(i, k) / t0 : 0);
      out << "\n";
    }
    out << "\n";
  }
}

void SummaryReporter::PrintStreamReads(std::ostream &out) const {
  out << "== What the filter read through the host stream (one run with the null host)\n";
  out << Format("%-22s %8s %12s %12s %12s %10s %10s\n", "database", "pages", "open reads",
                "to section 1", "all reads", "reads/page", "seeks");
  std::map<int, const Database *> largestMemo;  // by variant
  for (size_t i = 0; i < dbs_.size(); ++i) {
    if (!AnyMeasured(i)) continue;
    const Database &db = dbs_[i];
    // Rounded up, so a partly filled last page counts as a whole one.
    const double pages = static_cast<double>((db.bytes.size() + kPageBytes - 1) / kPageBytes);
    out << Format("%-22s %8.0f %12llu %12llu %12llu %10.2f %10llu\n", db.name.c_str(), pages,
                  static_cast<unsigned long long>(db.open.reads),
                  static_cast<unsigned long long>(db.firstSection.reads),
                  static_cast<unsigned long long>(db.whole.reads),
                  static_cast<double>(db.whole.reads) / pages,
                  static_cast<unsigned long long>(db.whole.seeks));
    // Indexing creates a null entry for a variant seen for the first time, even when this database
    // is not a memo one. That is why the loop below skips null entries.
    const Database *&largest = largestMemo[db.variant];
    if (db.family == "memo" && (!largest || db.bytes.size() > largest->bytes.size())) {
      largest = &db;
    }
  }
  for (const auto &v : largestMemo) {
    if (!v.second) continue;
    const Database &db = *v.second;
    out << Format(
        "reads at open on the largest memo database of variant %d, %s: %llu in VwStreamOpen, "
        "%llu up to the first section (%llu KiB), of %zu pages\n",
        v.first, db.name.c_str(), static_cast<unsigned long long>(db.open.reads),
        static_cast<unsigned long long>(db.firstSection.reads),
        static_cast<unsigned long long>(db.firstSection.bytesRead / 1024),
        (db.bytes.size() + kPageBytes - 1) / kPageBytes);
  }
  out << "\n";
}

void SummaryReporter::PrintFilterTargets(std::ostream &out, bool (*included)(const Database &),
                                         double limit, const char *which) {
  bool holds = true, any = false;
  std::string fails;
  double worst = 0;
  for (size_t i = 0; i < dbs_.size(); ++i) {
    double a = Time(i, kPages), b = Time(i, kCalls), f = Time(i, kFilter);
    // A ratio needs all three times. A database lacking one is passed over, and if none is left,
    // no line is printed and the flag stays as it is.
    if (a <= 0 || b <= 0 || f <= 0 || !included(dbs_[i])) continue;
    any = true;
    double r = f / (a + b);
    worst = std::max(worst, r);
    if (r > limit) {
      holds = false;
      fails += Format(" %s (%.2f)", dbs_[i].name.c_str(), r);
    }
  }
  if (!any) return;
  if (!holds) allHold_ = false;
  out << Format("filter <= %.1f x (A + B) on %s: %s (worst %.2f)%s\n", limit, which,
                holds ? "holds" : "FAILS", worst, fails.c_str());
}

void SummaryReporter::PrintTargets(std::ostream &out) {
  out << "== Targets\n";
  // Records a failure as well as naming it, so it may be called only for real targets, not for
  // figures given for information.
  auto verdict = [&](bool holds) {
    if (!holds) allHold_ = false;
    return holds ? "holds" : "FAILS";
  };

  // 1. The filter against its baselines: on every database, and the
  // looser bound on the memo databases.
  PrintFilterTargets(
      out, [](const Database &) { return true; }, kFilterOverBaselines, "every database");
  PrintFilterTargets(
      out, [](const Database &db) { return db.family == "memo"; }, kMemoOverBaselines,
      "the memo databases");
  // 2. The CSV export against the sqlite3 shell's.
  {
    bool holds = true, any = false;
    std::string fails;
    double worst = 0;
    for (size_t i = 0; i < dbs_.size(); ++i) {
      double c = Time(i, kCsv), s = Time(i, kSqlite3);
      if (c <= 0 || s <= 0) continue;
      any = true;
      double r = c / s;
      worst = std::max(worst, r);
      if (r > kCsvOverSqlite3) {
        holds = false;
        fails += Format(" %s (%.2f)", dbs_[i].name.c_str(), r);
      }
    }
    if (any) {
      out << Format("export csv <= %.1f x sqlite3 .mode csv on every database: %s (worst %.2f)%s\n",
                    kCsvOverSqlite3, verdict(holds), worst, fails.c_str());
    }
  }
  // 3. Time per row flat across the scales of each group: a target for the
  // filter; for the CSV export, whose times carry the start of a process
  // and one output file per table, the same figures for information.
  for (int kind : {kFilter, kCsv}) {
    std::map<std::string, std::vector<size_t>> groups;
    for (size_t i = 0; i < dbs_.size(); ++i) groups[dbs_[i].Group()].push_back(i);
    for (const auto &g : groups) {
      double lo = 0, hi = 0;
      std::string detail;
      int n = 0;
      // The time per row of the largest scale over that of the smallest.
      double smallest = 0, smallestScale = 0, largest = 0, largestScale = 0;
      for (size_t i : g.second) {
        double t = Time(i, kind);
        if (t <= 0 || dbs_[i].rows == 0) continue;
        double perRow = t / static_cast<double>(dbs_[i].rows) * 1e9;
        // The first measured scale seeds both ends, since the initial zeros are not real values.
        // Scale decides here, while lo and hi below go by the time per row itself.
        if (n == 0 || dbs_[i].scale < smallestScale) {
          smallest = perRow;
          smallestScale = dbs_[i].scale;
        }
        if (n == 0 || dbs_[i].scale > largestScale) {
          largest = perRow;
          largestScale = dbs_[i].scale;
        }
        lo = n == 0 ? perRow : std::min(lo, perRow);
        hi = n == 0 ? perRow : std::max(hi, perRow);
        ++n;
        detail += Format(" %g%s:%.0fns", dbs_[i].scale, dbs_[i].unit == "MB" ? "MB" : "t", perRow);
      }
      // A single scale has nothing to be compared with.
      if (n < 2) continue;
      detail += Format("; largest/smallest %.2f", largest / smallest);
      if (kind != kFilter) {
        out << Format("(for information) %s per row over %s: slowest %.2f x fastest%s\n",
                      KindName(kind), g.first.c_str(), hi / lo, detail.c_str());
        continue;
      }
      // With 400 ns and 480 ns per row the ratio is 1.20 and the target holds; with 520 ns it is
      // 1.30 and fails.
      out << Format("%s per row flat over %s (slowest <= %.2f x fastest): %s (%.2f)%s\n",
                    KindName(kind), g.first.c_str(), kFlatPerRow, verdict(hi <= kFlatPerRow * lo),
                    hi / lo, detail.c_str());
    }
  }
  // 4. The host's peak memory on the largest databases.
  for (size_t i = 0; i < dbs_.size(); ++i) {
    if (dbs_[i].unit != "MB" || dbs_[i].scale < kLargestMB) continue;
    for (int kind : {kCsv, kJsonl, kConvert}) {
      double peak = measured_[i][kind].peakMiB;
      // No peak was reported for this kind, so there is no verdict.
      if (peak <= 0) continue;
      out << Format("%s peak memory on %s <= %.0f MiB: %s (%.1f MiB)\n", KindName(kind),
                    dbs_[i].name.c_str(), kPeakMiB, verdict(peak <= kPeakMiB), peak);
    }
  }
}

}  // namespace bench

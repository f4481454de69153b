// Writes the benchmark databases with the fixture writer, and the manifest
// that mdbfilter_bench reads:
//
//   numeric_vN_SIZEmb   integers, currency, doubles, singles, dates, yes/no
//   text_vN_SIZEmb      mostly text columns of varying length
//   memo_vN_SIZEmb      memos in long-value rows, beside a short text
//   tables_vN_COUNT     the same number of rows spread over COUNT tables
//
// in both variants, at 1, 4, 16 and 60 MB (page numbers stay below 32768)
// and with 1, 10, 100 and 500 tables; then the databases of the benchmarks
// of whole commands (command_databases.h).
//
//   mdbbench_databases [--quick] DIR      --quick: up to 16 MB and 100 tables
//   mdbbench_databases --commands DIR     only the databases of the commands
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "command_databases.h"
#include "fixture/database_writer.h"

namespace {

using fixture::ColumnDef;
using fixture::RowDef;
using fixture::TableDef;
using fixture::Value;

constexpr double kMB = 1024.0 * 1024.0;
// Page numbers are signed 16-bit: the file must stay below 32768 pages.
constexpr size_t kMostPages = 32000;
constexpr int kTrialRows = 4000;
// Shared out among the tables of one file: 500 tables get 200 rows each. The counts used in main
// all divide it evenly.
constexpr int kTablesFamilyRows = 100000;

// A small deterministic generator, so that every run writes the same files.
uint32_t Mix(uint32_t x) {
  // Each step can be undone (a shift folded in by xor, or a product with an odd number modulo
  // 2^32), so different inputs never give the same result. Zero stays zero.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// A number from 0 to range - 1 that depends on nothing but row and column; range must not be 0.
// Row 2, column 1 mixes 262 + 7919 + 1 = 8182. The sum is unsigned, so large rows wrap harmlessly.
// Asking twice with the same pair uses the same hash, so separate draws need separate column
// numbers.
uint32_t Pick(int row, int column, uint32_t range) {
  return Mix(static_cast<uint32_t>(row) * 131u + static_cast<uint32_t>(column) * 7919u + 1u) %
         range;
}

// Words of ordinary text, a few with letters beyond ASCII (windows-1252).
const char *const kWords[] = {
    "alpha",  "bravo",   "charlie",        "delta",   "echo",     "foxtrot", "golf",    "hotel",
    "india",  "juliett", "kilo",           "lima",    "m\xe9tro", "no\xebl", "oscar",   "papa",
    "quebec", "romeo",   "sierra",         "tango",   "uniform",  "victor",  "whiskey", "x-ray",
    "yankee", "zulu",    "\xc5ngstr\xf6m", "caf\xe9", "na\xefve"};
constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

// Text of about `length` bytes (at most `most`) made of words.
std::string Words(int row, int column, int length, int most) {
  // Whole words are added until the length is reached, so the text may overshoot: for 10, "alpha"
  // (5) goes on to "alpha bravo" (11). The cut to `most` comes last and may split a word. A length
  // of 0 gives an empty string.
  std::string s;
  for (int w = 0; static_cast<int>(s.size()) < length; ++w) {
    if (!s.empty()) s += ' ';
    s += kWords[Pick(row, column * 31 + w, kWordCount)];
  }
  if (static_cast<int>(s.size()) > most) s.resize(static_cast<size_t>(most));
  return s;
}

// True for about one row in 17. The added 1000 keeps this draw apart from those that choose the
// column's value, which use small column numbers.
bool IsNull(int row, int column) {
  return Pick(row, column + 1000, 17) == 0;
}

// ---- The families ----------------------------------------------------------

TableDef NumericTable(const std::string &name) {
  TableDef t(name, {{"ID", fixture::kLong},
                    {"Quantity", fixture::kInteger},
                    {"Grade", fixture::kByte},
                    {"Price", fixture::kCurrency},
                    {"Ratio", fixture::kDouble},
                    {"Weight", fixture::kSingle},
                    {"Shipped", fixture::kDateTime},
                    {"Paid", fixture::kYesNo},
                    {"Account", fixture::kLong}});
  // Values stand in the order of the columns above. The ranges suit their types: Quantity runs
  // from -30000 to 29999, Grade from 0 to 255, and Account stays below 2^31. Shipped is a day
  // number plus a whole second as a fraction of 86400.
  t.generator = [](const TableDef &, int i) {
    RowDef r;
    r.values = {
        Value(i + 1),
        IsNull(i, 1) ? Value() : Value(static_cast<int>(Pick(i, 1, 60000)) - 30000),
        Value(static_cast<int>(Pick(i, 2, 256))),
        IsNull(i, 3) ? Value() : Value(static_cast<double>(Pick(i, 3, 10000000)) / 100.0),
        Value(static_cast<double>(Pick(i, 4, 1000000)) / 997.0 - 300.0),
        IsNull(i, 5) ? Value() : Value(static_cast<double>(Pick(i, 5, 100000)) / 8.0),
        IsNull(i, 6) ? Value() : Value(30000.0 + Pick(i, 6, 15000) + Pick(i, 7, 86400) / 86400.0),
        Value(Pick(i, 8, 2) == 1),
        Value(static_cast<int>(Pick(i, 9, 2000000000))),
    };
    return r;
  };
  return t;
}

// The last argument of each Words call repeats the width declared for its column, so the two must
// change together. Code has at most 8 digits, within its 10. Remark may ask for length 0, which
// gives an empty text and not a null, so the column holds both cases.
TableDef TextTable(const std::string &name) {
  TableDef t(name, {{"ID", fixture::kLong},
                    {"Name", fixture::kText, 40},
                    {"Street", fixture::kText, 60},
                    {"City", fixture::kText, 30},
                    {"Code", fixture::kText, 10},
                    {"Remark", fixture::kText, 120}});
  t.generator = [](const TableDef &, int i) {
    RowDef r;
    r.values = {
        Value(i + 1),
        Value(Words(i, 1, 6 + static_cast<int>(Pick(i, 1, 25)), 40)),
        Value(Words(i, 2, 10 + static_cast<int>(Pick(i, 2, 40)), 60)),
        IsNull(i, 3) ? Value() : Value(Words(i, 3, 4 + static_cast<int>(Pick(i, 3, 20)), 30)),
        Value(std::to_string(Pick(i, 4, 100000000))),
        IsNull(i, 5) ? Value() : Value(Words(i, 5, static_cast<int>(Pick(i, 5, 120)), 120))};
    return r;
  };
  return t;
}

// Body aims at 60 to 249 bytes and is never null; Notes aims at 20 to 219 and is null in about one
// row in 17. Both are cut at 250. The long-value storage is named for the table and again for each
// memo.
TableDef MemoTable(const std::string &name) {
  TableDef t(name, {{"ID", fixture::kLong},
                    {"Title", fixture::kText, 30},
                    {"Body", fixture::kMemo},
                    {"Notes", fixture::kMemo}});
  t.memoStorage = fixture::MemoStorage::kLongValue;
  t.generator = [](const TableDef &, int i) {
    RowDef r;
    r.values = {Value(i + 1), Value(Words(i, 1, 8 + static_cast<int>(Pick(i, 1, 20)), 30)),
                Value::Memo(Words(i, 2, 60 + static_cast<int>(Pick(i, 2, 190)), 250),
                            fixture::MemoStorage::kLongValue),
                IsNull(i, 3) ? Value()
                             : Value::Memo(Words(i, 3, 20 + static_cast<int>(Pick(i, 3, 200)), 250),
                                           fixture::MemoStorage::kLongValue)};
    return r;
  };
  return t;
}

TableDef SmallTable(const std::string &name, int number) {
  TableDef t(name, {{"ID", fixture::kLong},
                    {"Label", fixture::kText, 30},
                    {"Amount", fixture::kDouble},
                    {"Stamp", fixture::kDateTime},
                    {"Count", fixture::kInteger}});
  t.generator = [number](const TableDef &, int i) {
    // Gives each table its own stretch of row numbers, so that tables do not repeat each other's
    // data: table 2, row 5 draws with 200011. The factor exceeds the 100000 rows a table can have
    // here, so stretches never overlap. The ID still uses i and starts at 1 in each table.
    int k = number * 100003 + i;
    RowDef r;
    r.values = {Value(i + 1), Value(Words(k, 1, 5 + static_cast<int>(Pick(k, 1, 20)), 30)),
                Value(static_cast<double>(Pick(k, 2, 1000000)) / 7.0),
                IsNull(k, 3) ? Value() : Value(35000.0 + Pick(k, 3, 9000) + 0.25),
                Value(static_cast<int>(Pick(k, 4, 30000)))};
    return r;
  };
  return t;
}

// ---- Writing ---------------------------------------------------------------

fixture::DatabaseDef OneTable(int variant, TableDef table, int rows) {
  // The table arrives as a copy, so setting its row count leaves the caller's definition as it
  // was, ready for the next trial.
  fixture::DatabaseDef db;
  db.variant = variant;
  table.generatedRows = rows;
  db.tables.push_back(std::move(table));
  return db;
}

// The number of rows that makes the table's file about `megabytes` large,
// from the size of a trial file.
int RowsFor(int variant, const TableDef &table, double megabytes) {
  // The size without rows is taken off first, so that fixed overhead is not counted per row. If
  // the empty file had 20480 bytes and the trial 420480, a row would cost 100 bytes, and 1 MB
  // would take (1048576 - 20480) / 100 = 10280 rows.
  size_t empty = fixture::WriteDatabase(OneTable(variant, table, 0)).size();
  size_t trial = fixture::WriteDatabase(OneTable(variant, table, kTrialRows)).size();
  double perRow = static_cast<double>(trial - empty) / kTrialRows;
  return static_cast<int>((megabytes * kMB - static_cast<double>(empty)) / perRow);
}

// What a job hands back: the fields up to unit become one manifest line, in that order.
struct Written {
  std::string name;
  std::string family;
  int variant = 0;
  double scale = 0;
  const char *unit = "";
  std::string line;  // what was written, for the log
};

std::string Line(const std::string &name, const fixture::Bytes &image, int rows, int tables) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%-20s %6.1f MB %9d rows in %d table%s", name.c_str(),
                static_cast<double>(image.size()) / kMB, rows, tables, tables == 1 ? "" : "s");
  return buf;
}

// False when the file could not be opened as well as when the write failed, since a failed open
// leaves the stream in its failed state.
bool Save(const std::string &dir, const std::string &name, const fixture::Bytes &image) {
  std::ofstream out(dir + "/" + name + ".mdb", std::ios::binary);
  out.write(reinterpret_cast<const char *>(image.data()),
            static_cast<std::streamsize>(image.size()));
  return static_cast<bool>(out);
}

Written WriteSized(const std::string &dir, const std::string &family, int variant, double megabytes,
                   TableDef (*make)(const std::string &)) {
  TableDef table = make("Bench" + family);
  int rows = RowsFor(variant, table, megabytes);
  fixture::Bytes image;
  // The trial's estimate is close; two corrections bring the file to within
  // a few percent of its size, and below the page number limit.
  for (int attempt = 0;; ++attempt) {
    bool fits = false;
    // Stays 0.9 when the writer throws and there is no image to measure, so the next attempt has a
    // tenth fewer rows.
    double ratio = 0.9;
    try {
      image = fixture::WriteDatabase(OneTable(variant, table, rows));
      ratio = megabytes * kMB / static_cast<double>(image.size());
      fits = image.size() / fixture::kPage < kMostPages;
    } catch (const std::invalid_argument &) {
      // More pages than page numbers allow: fewer rows.
      if (attempt > 8) throw;
    }
    // Tested before rows changes, so that on leaving the loop rows is still the count in image,
    // which the log line reports. A file within 3 % is taken at once; from the third attempt on,
    // one that fits is enough.
    if (fits && (attempt >= 2 || (ratio > 0.97 && ratio < 1.03))) break;
    // A file that fits is scaled either way: 3.6 MB for a target of 4 gives a ratio of 1.11 and
    // more rows. One that does not fit always loses at least 5 %, even if its ratio is nearer to
    // 1, so the loop moves below the page limit.
    rows = static_cast<int>(rows * (fits ? ratio : std::min(ratio, 0.95)));
  }
  std::string name = family + "_v" + std::to_string(variant) + "_" +
                     std::to_string(static_cast<int>(megabytes)) + "mb";
  if (!Save(dir, name, image)) throw std::runtime_error("cannot write " + name);
  return {name, family, variant, megabytes, "MB", Line(name, image, rows, 1)};
}

Written WriteTables(const std::string &dir, int variant, int count) {
  fixture::DatabaseDef db;
  db.variant = variant;
  for (int t = 0; t < count; ++t) {
    TableDef table = SmallTable("T" + std::to_string(t + 1), t);
    // The division drops a remainder, and the log line below therefore multiplies the quotient
    // back instead of printing the constant.
    table.generatedRows = kTablesFamilyRows / count;
    db.tables.push_back(std::move(table));
  }
  fixture::Bytes image = fixture::WriteDatabase(db);
  std::string name = "tables_v" + std::to_string(variant) + "_" + std::to_string(count);
  if (!Save(dir, name, image)) throw std::runtime_error("cannot write " + name);
  return {name,     "tables",
          variant,  static_cast<double>(count),
          "tables", Line(name, image, kTablesFamilyRows / count * count, count)};
}

}  // namespace

int main(int argc, char **argv) {
  bool quick = false, commandsOnly = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--commands") == 0) {
      commandsOnly = true;
    } else {
      // Whatever is not one of the two flags is taken as the folder, and the last one given
      // counts.
      dir = argv[i];
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: %s [--quick | --commands] DIR\n", argv[0]);
    return 2;
  }
  try {
    // Runs in every mode, ahead of the test of --commands, which only leaves out the rest.
    bench::WriteCommandDatabases(dir);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "mdbbench_databases: %s\n", e.what());
    return 1;
  }
  if (commandsOnly) return 0;
  std::vector<double> sizes = {1, 4, 16, 60};
  std::vector<int> counts = {1, 10, 100, 500};
  if (quick) {
    // Drops the last entries, 60 MB and 500 tables, so both lists must stay in ascending order.
    sizes.pop_back();
    counts.pop_back();
  }
  // One job per database, in manifest order; the jobs run on a few threads.
  std::vector<std::function<Written()>> jobs;
  // Each variant adds three families of sizes and one of table counts: 2 x (3 x 4 + 4) = 32 jobs,
  // or 24 with --quick. The lambdas capture by value because they run after these loop variables
  // are gone.
  for (int variant : {1, 2}) {
    for (double mb : sizes) {
      jobs.push_back([=] { return WriteSized(dir, "numeric", variant, mb, NumericTable); });
    }
    for (double mb : sizes) {
      jobs.push_back([=] { return WriteSized(dir, "text", variant, mb, TextTable); });
    }
    for (double mb : sizes) {
      jobs.push_back([=] { return WriteSized(dir, "memo", variant, mb, MemoTable); });
    }
    for (int n : counts) jobs.push_back([=] { return WriteTables(dir, variant, n); });
  }
  // Has its full size before the threads start: each job fills its own slot without a lock, and
  // the order stays that of jobs whichever finishes first.
  std::vector<Written> manifest(jobs.size());
  std::atomic<size_t> nextJob{0};
  std::atomic<bool> failed{false};
  std::mutex printing;
  auto work = [&] {
    // The atomic increment hands each index to one thread only. A thread stops when its index is
    // past the end.
    for (size_t j; (j = nextJob++) < jobs.size();) {
      try {
        manifest[j] = jobs[j]();
        // Taken after the job is done, so databases are written in parallel and only the printing
        // waits.
        std::lock_guard<std::mutex> lock(printing);
        std::printf("%s\n", manifest[j].line.c_str());
      } catch (const std::exception &e) {
        std::lock_guard<std::mutex> lock(printing);
        std::fprintf(stderr, "mdbbench_databases: %s\n", e.what());
        failed = true;
      }
    }
  };
  // hardware_concurrency may return 0 when the number is unknown; the inner max makes that one
  // thread.
  unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread &t : pool) t.join();
  // Must follow the joins. After a failure some slots are still empty, so no manifest is written
  // from them.
  if (failed) return 1;

  std::ofstream out(dir + "/manifest.tsv");
  // LoadDatabases skips this line for its '#' and reads the fields below in the same order.
  out << "# name\tfamily\tvariant\tscale\tunit\n";
  for (const Written &w : manifest) {
    out << w.name << '\t' << w.family << '\t' << w.variant << '\t' << w.scale << '\t' << w.unit
        << '\n';
  }
  return out ? 0 : 1;
}

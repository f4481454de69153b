// The benchmark databases: the manifest that the generator writes beside them
// and what is known of each once it has been read through the filter.
#ifndef MDBFILTER_BENCH_DATABASE_SET_H
#define MDBFILTER_BENCH_DATABASE_SET_H

#include <cstdint>
#include <string>
#include <vector>

#include "bench_stream.h"

namespace bench {

constexpr uint32_t kPageBytes = 2048;
constexpr const char *kManifestName = "manifest.tsv";

// What is measured, in the order of each database's benchmarks.
enum Kind { kPages, kCalls, kFilter, kCsv, kJsonl, kConvert, kSqlite3, kKinds };
const char *KindName(int kind);
// Kind by name, or kKinds.
int KindByName(const std::string &name);

struct Database {
  std::string name;  // file name without its extension
  std::string path;
  std::string family;  // numeric, text, memo, tables
  int variant = 0;     // 1 older, 2 newer
  double scale = 0;    // megabytes, or tables for the tables family
  std::string unit;    // "MB" or "tables"
  std::vector<uint8_t> bytes;
  uint64_t rows = 0;   // record breaks the filter sends
  uint64_t calls = 0;  // output calls the filter makes
  // What the filter read through the host stream: in VwStreamOpen, from its
  // start to the end of the first VwStreamSection, and in all.
  StreamCounts open, firstSection, whole;

  // The group whose time per row must stay flat across scales.
  std::string Group() const { return family + "_v" + std::to_string(variant); }
};

// Manifest lines: name, family, variant, scale, unit, tab-separated; the
// database is NAME.mdb in the same folder. Every database is read once with
// the null host; one the filter cannot read whole is left out and named in
// *problem.
// With `only` given, just the database of that name.
std::vector<Database> LoadDatabases(const std::string &dir, std::string *problem,
                                    const std::string &only = "");

}  // namespace bench

#endif

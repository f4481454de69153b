/*
 * Turns manifest lines into databases held in memory. Each accepted line has its file loaded and
 * read once through RunFilter with the null host's routines, so rows, calls and stream counts are
 * measured, not taken from the manifest. A database that fails adds its text to *problem and the
 * loop goes on.
 */
#include "database_set.h"

#include <fstream>
#include <sstream>

#include "bench_stream.h"
#include "filter_driver.h"
#include "null_host.h"

namespace bench {
namespace {

// Indexed by Kind, so the order must match the enum: kCsv is 3 and finds "csv".
const char *const kKindNames[kKinds] = {"pages", "calls",   "filter", "csv",
                                        "jsonl", "convert", "sqlite3"};

}  // namespace

const char *KindName(int kind) {
  return kind >= 0 && kind < kKinds ? kKindNames[kind] : "?";
}

int KindByName(const std::string &name) {
  for (int k = 0; k < kKinds; ++k) {
    if (name == kKindNames[k]) return k;
  }
  return kKinds;
}

std::vector<Database> LoadDatabases(const std::string &dir, std::string *problem,
                                    const std::string &only) {
  std::vector<Database> dbs;
  std::ifstream manifest(dir + "/" + kManifestName);
  if (!manifest) {
    *problem = "no " + std::string(kManifestName) + " in " + dir;
    return dbs;
  }
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Database db;
    // A line with a missing field, or a variant or scale that is no number, is skipped without a
    // word in *problem.
    if (!(fields >> db.name >> db.family >> db.variant >> db.scale >> db.unit)) continue;
    if (!only.empty() && db.name != only) continue;
    db.path = dir + "/" + db.name + ".mdb";
    db.bytes = ReadWholeFile(db.path);
    if (db.bytes.empty()) {
      *problem += db.path + " cannot be read; ";
      continue;
    }
    MemoryStream stream(db.bytes.data(), static_cast<uint32_t>(db.bytes.size()));
    CallCounts counts;
    FilterResult r = RunFilter(stream, NullRoutines(), &counts);
    if (!r.Ok()) {
      *problem += db.name + ": open " + std::to_string(r.openResult) +
                  (r.bailed ? ", bailed" : "") + (r.stalled ? ", stalled" : "") + "; ";
      continue;
    }
    db.rows = counts.records;
    db.calls = counts.Total();
    db.open = r.open;
    db.firstSection = r.firstSection;
    db.whole = r.whole;
    dbs.push_back(std::move(db));
  }
  // Also reached when `only` matches no line; earlier failure texts are kept.
  if (dbs.empty() && problem->empty()) *problem = "the manifest lists none";
  return dbs;
}

}  // namespace bench

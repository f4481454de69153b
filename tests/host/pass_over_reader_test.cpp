// A consumer that passes over the rest of a table, at its start or after any
// record, gets what a full read gives up to that point, then the table's end,
// then every later table exactly as a full read gives it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "reading/database_reader.h"
#include "reading/filter_library.h"
#include "rig/cli_harness.h"
#include "system/host_error.h"

namespace {

using namespace mdbhost;

// Alpha spans several data pages; Broken's second row is damaged.
const char *kTables = R"(table Alpha
column ID long
column T text 20
fill 300
table Beta
column ID long
column M memo
row 1 lv"first"
row 2 "second"
row 3 null
table Broken
column A long
column B text 20
row 1 "x"
row 2 "abc" ; jumps=ff
row 3 "z"
table Last
column ID long
fill 40
)";

// Writes every call as a line. Passes over a table after the number of
// records `after` gives for it (at its start for 0); `values` false asks for
// counts only.
class Recorder : public TableConsumer {
 public:
  std::map<std::string, uint64_t> after;
  bool values = true;
  std::vector<std::string> lines;

  bool BeginTable(const TableInfo &t) override {
    lines.push_back("begin " + t.outputName);
    return values;
  }
  void Row(const TableInfo &t, Span<const Value> v) override {
    std::string line = "row " + t.outputName;
    for (const Value &value : v) {
      line += value.type == Value::Type::kNull   ? " null"
              : value.type == Value::Type::kText ? " " + std::string(value.text)
                                                 : " " + std::to_string(value.integer);
    }
    lines.push_back(line);
  }
  void EndTable(const TableInfo &t) override {
    lines.push_back("end " + t.outputName + " " + std::to_string(t.rows) +
                    (t.passedOver ? " passed over" : ""));
  }
  bool PassOverRest(const TableInfo &t) override {
    auto it = after.find(t.outputName);
    return it != after.end() && t.rows >= it->second;
  }
};

// The lines of a full read cut as the pass-over cuts them.
std::vector<std::string> Cut(const std::vector<std::string> &full,
                             const std::map<std::string, uint64_t> &after) {
  std::vector<std::string> out;
  std::map<std::string, uint64_t> rows;
  for (const std::string &line : full) {
    const size_t space = line.find(' ', line.find(' ') + 1);
    const std::string kind = line.substr(0, line.find(' '));
    const std::string table = line.substr(kind.size() + 1, space - kind.size() - 1);
    auto limit = after.find(table);
    if (kind == "row") {
      if (limit != after.end() && rows[table] >= limit->second) continue;
      ++rows[table];
    } else if (kind == "end" && limit != after.end()) {
      out.push_back("end " + table + " " + std::to_string(rows[table]) + " passed over");
      continue;
    }
    out.push_back(line);
  }
  return out;
}

class PassOverReader : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = scratch_.Path("tables.mdb");
    if (!clitest::WriteFixture(db_, kTables)) GTEST_SKIP() << "this build has no fixture writer";
  }
  std::vector<std::string> Read(Recorder &r, bool keepGoing = false) {
    FilterLibrary library(FilterLibrary::DefaultPath());
    ReadOptions options;
    options.keepGoing = keepGoing;
    ReadDatabase(library, db_, options, r);
    return r.lines;
  }
  clitest::Scratch scratch_;
  std::string db_;
};

TEST_F(PassOverReader, AtTheStartAndAfterAnyRecord) {
  // The full read, salvaged past Broken, for the lines to compare with.
  Recorder fullRead;
  const std::vector<std::string> full = Read(fullRead, true);
  const std::map<std::string, uint64_t> cases[] = {
      {{"Broken", 0}},
      {{"Alpha", 0}, {"Broken", 1}},
      {{"Alpha", 1}, {"Beta", 1}, {"Broken", 0}, {"Last", 7}},
      {{"Alpha", 299}, {"Beta", 3}, {"Broken", 1}, {"Last", 0}},  // at the last row
      {{"Alpha", 0}, {"Beta", 0}, {"Broken", 0}, {"Last", 0}},
  };
  for (const auto &after : cases) {
    Recorder r;
    r.after = after;
    SCOPED_TRACE(::testing::PrintToString(after));
    // Broken is passed over before its damaged row: no damage reaches the
    // host, and nothing needs salvaging.
    EXPECT_EQ(Read(r), Cut(full, after));
  }
}

TEST_F(PassOverReader, CountsOnlyPassOverToo) {
  Recorder r;
  r.values = false;
  r.after = {{"Alpha", 10}, {"Broken", 0}};
  EXPECT_EQ(Read(r),
            std::vector<std::string>({"begin Alpha", "end Alpha 10 passed over", "begin Beta",
                                      "end Beta 3", "begin Broken", "end Broken 0 passed over",
                                      "begin Last", "end Last 40"}));
}

TEST_F(PassOverReader, ADamagedRowThatIsReachedStillStopsTheReading) {
  Recorder r;
  r.after = {{"Broken", 2}};
  try {
    Read(r);
    ADD_FAILURE() << "the damaged row was not met";
  } catch (const HostError &e) {
    EXPECT_EQ(e.code(), ExitCode::kDamaged);
  }
}

}  // namespace

// The open and the catalog walk on the shared databases: the open's result
// and the tables found, in order, agree with the expected traces of the
// conformance databases and with what is known of the real ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/catalog_walk.h"
#include "rig/test_host.h"

namespace {

struct Walk {
  int32_t open = -1;
  std::vector<std::string> tables;
};

// Opens the file and calls the catalog walk until it finds no further table.
Walk OpenAndWalk(std::vector<uint8_t> bytes) {
  testhost::TestHost host(std::move(bytes));
  Walk w;
  w.open = host.Open();
  if (w.open != MDB_OPEN_OK) return w;
  do {
    w.tables.push_back(host.proc()->section.tableName);
  } while (w.tables.size() < 1000 && FindNextTable(host.proc()) == kTableFound);
  return w;
}

std::string ReadText(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SharedDatabases, ConformanceOpenResultAndTablesMatchTheTraces) {
  const std::string dir = testhost::SharedDir();
  if (dir.empty()) GTEST_SKIP() << "no shared folder";
  int checked = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir + "/conformance-next")) {
    if (e.path().extension() != ".mdb") continue;
    std::filesystem::path tracePath = e.path();
    testhost::Lines trace = testhost::SplitLines(ReadText(tracePath.replace_extension(".trace")));
    ASSERT_FALSE(trace.empty()) << e.path();
    std::vector<std::string> expected;
    const std::string prefix = "SectionName \"";
    for (const std::string &line : trace) {
      if (line.compare(0, prefix.size(), prefix) == 0) {
        expected.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
      }
    }
    Walk w = OpenAndWalk(testhost::ReadFileBytes(e.path().string()));
    EXPECT_EQ("open " + std::to_string(w.open), trace[0]) << e.path();
    EXPECT_EQ(w.tables, expected) << e.path();
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(SharedDatabases, CorpusTablesAreFoundInOrderWithNamesCutTo16Bytes) {
  const std::string dir = testhost::SharedDir();
  if (dir.empty()) GTEST_SKIP() << "no shared folder";
  struct Case {
    const char *file;
    int32_t open;
    std::vector<std::string> tables;
  };
  const Case cases[] = {
      {"wzstruc2.mda", 0, {"NLY_ObjectProper", "NLY_Options", "USysAddIns", "NLY_AttrTypeCons"}},
      {"SYNTET.MDB", 0, {"\xd3\xf5\xed\xf4\xe5\xf4\xe1\xe3\xec\xe5\xed\xe5\xf2"}},
      {"KATOFLIA.MDB", 0, {"katofli"}},
      {"nlyrpts.mdb", MDB_OPEN_NO_TABLES, {}},
  };
  for (const Case &c : cases) {
    Walk w = OpenAndWalk(testhost::ReadFileBytes(dir + "/corpus/" + c.file));
    EXPECT_EQ(w.open, c.open) << c.file;
    EXPECT_EQ(w.tables, c.tables) << c.file;
  }
}

}  // namespace

// The commands that pass over the records they do not need give what a full
// read of the same tables gives. The full read comes from the same commands
// with a stand-in filter that ignores every request to pass over a table
// (full_read_filter.cpp), on every shared conformance database and every
// file of the shared corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rig/cli_harness.h"

namespace {

using namespace clitest;

Result WithFilter(std::vector<std::string> args, const std::string &filter) {
  args.insert(args.begin() + 1, {"--filter", filter});
  return RunCli(args);
}

// The charset word a conformance database is read with, from its .args.
std::vector<std::string> CharsetOf(const std::filesystem::path &db) {
  std::filesystem::path args = db;
  args.replace_extension(".args");
  std::ifstream in(args);
  std::string option, word;
  while (in >> option) {
    if (option == "--charset" && in >> word) return {"--charset", word};
  }
  return {};
}

// One command both ways. The outputs and exit codes agree, unless the full
// read met damage in a table the command passes over: then passing over
// succeeds with what the full read salvages with --keep-going.
void ExpectSame(const std::vector<std::string> &args) {
  SCOPED_TRACE(::testing::PrintToString(args));
  const Result passing = RunCli(args);
  const Result full = WithFilter(args, FULL_READ_FILTER);
  if (passing.code == full.code) {
    EXPECT_EQ(passing.out, full.out);
    EXPECT_EQ(passing.err, full.err);
    return;
  }
  EXPECT_EQ(passing.code, 0) << passing.err;
  EXPECT_TRUE(full.code == 11 || full.code == 12) << full.code << " " << full.err;
  // columns has no salvage: it never reads a record.
  if (args[0] == "columns") {
    EXPECT_EQ(full.out, "");
    return;
  }
  std::vector<std::string> salvaging = args;
  salvaging.push_back("--keep-going");
  EXPECT_EQ(passing.out, WithFilter(salvaging, FULL_READ_FILTER).out);
}

void CheckEveryCommand(const std::string &db, const std::vector<std::string> &charset) {
  auto with = [&charset](std::vector<std::string> args) {
    args.insert(args.end(), charset.begin(), charset.end());
    return args;
  };
  ExpectSame(with({"tables", db}));
  ExpectSame(with({"tables", db, "--cut-names"}));
  ExpectSame(with({"schema", db}));
  ExpectSame(with({"schema", db, "--dialect", "postgres"}));
  ExpectSame(with({"export", db, "--format", "jsonl", "--limit", "1"}));
  const Result tables = RunCli(with({"tables", db}));
  for (const std::string &table : Lines(tables.out)) {
    ExpectSame(with({"columns", db, table}));
    ExpectSame(with({"export", db, table, "--limit", "2"}));
    ExpectSame(with({"export", db, table}));
    ExpectSame(with({"export", db, table, "--format", "jsonl"}));
    ExpectSame(with({"export", db, table, "--format", "sql"}));
  }
}

TEST(PassOverCli, ConformanceDatabasesGiveWhatAFullReadGives) {
  const std::string shared = SharedDir();
  if (shared.empty()) GTEST_SKIP() << "no shared folder";
  int files = 0;
  for (const auto &e : std::filesystem::directory_iterator(shared + "/conformance-next")) {
    if (e.path().extension() != ".mdb") continue;
    ++files;
    CheckEveryCommand(e.path().string(), CharsetOf(e.path()));
  }
  EXPECT_GT(files, 0);
}

TEST(PassOverCli, CorpusFilesGiveWhatAFullReadGives) {
  const std::string shared = SharedDir();
  if (shared.empty()) GTEST_SKIP() << "no shared folder";
  for (const auto &e : std::filesystem::directory_iterator(shared + "/corpus")) {
    if (e.path().extension() == ".json") continue;
    CheckEveryCommand(e.path().string(), {});
  }
}

// The stand-in really reads on: a damaged record in a table that is not
// asked for stops it, and not the real filter.
TEST(PassOverCli, TheFullReadMeetsWhatPassingOverDoesNot) {
  Scratch scratch;
  const std::string db = scratch.Path("damaged.mdb");
  if (!WriteFixture(db,
                    "table Broken\ncolumn A long\ncolumn B text 20\nrow 1 \"x\"\n"
                    "row 2 \"abc\" ; jumps=ff\ntable Sound\ncolumn A long\nrow 7\n")) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  const Result passing = RunCli({"export", db, "Sound"});
  EXPECT_EQ(passing.code, 0) << passing.err;
  EXPECT_EQ(passing.out, "A\r\n7\r\n");
  EXPECT_EQ(WithFilter({"export", db, "Sound"}, FULL_READ_FILTER).code, 11);
  ExpectSame({"export", db, "Sound"});
  ExpectSame({"tables", db});
  // Past the limit nothing is read: the damaged second row is never met.
  const Result limited = RunCli({"export", db, "Broken", "--limit", "1"});
  EXPECT_EQ(limited.code, 0) << limited.err;
  EXPECT_EQ(limited.out, "A,B\r\n1,x\r\n");
  EXPECT_EQ(WithFilter({"export", db, "Broken", "--limit", "1"}, FULL_READ_FILTER).code, 11);
  ExpectSame({"columns", db, "Broken"});
}

}  // namespace

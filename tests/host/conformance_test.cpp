// The conformance databases: `mdbfilter trace` of each must print its
// expected trace, line by line (on FieldInfo lines with dataType=9 the display
// fields and the storage are not compared). A case whose expected trace
// contradicts what the reader must do is skipped here with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "rig/cli_harness.h"

namespace {

using namespace clitest;
namespace fs = std::filesystem;

// Expected traces that contradict the reader's documented behaviour.
const std::map<std::string, std::string> kSkipped = {};

std::vector<std::string> ConformanceNames() {
  std::vector<std::string> names;
  std::string shared = SharedDir();
  if (!shared.empty()) {
    for (const auto &e : fs::directory_iterator(shared + "/conformance-next")) {
      if (e.path().extension() == ".mdb") names.push_back(e.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("absent");
  return names;
}

std::string Normalized(const std::string &line) {
  if (line.rfind("FieldInfo ", 0) == 0 && line.find(" dataType=9 ") != std::string::npos) {
    return line.substr(0, line.find(" displayKind="));
  }
  return line;
}

std::vector<std::string> Compared(const std::string &text) {
  std::vector<std::string> lines = Lines(text);
  std::transform(lines.begin(), lines.end(), lines.begin(), Normalized);
  return lines;
}

// The options of NAME.args, split at blanks.
std::vector<std::string> TraceArgs(const std::string &base) {
  std::vector<std::string> args;
  std::string text = ReadFile(base + ".args");
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) args.push_back(text.substr(i, j - i));
    i = j;
  }
  return args;
}

void ExpectSameLines(const std::vector<std::string> &got, const std::vector<std::string> &want) {
  size_t n = std::min(got.size(), want.size());
  for (size_t i = 0; i < n; ++i) {
    if (got[i] != want[i]) {
      ADD_FAILURE() << "line " << i + 1 << ":\n  got:      " << got[i]
                    << "\n  expected: " << want[i];
      return;
    }
  }
  EXPECT_EQ(got.size(), want.size())
      << "the traces differ in length; next expected line: "
      << (n < want.size() ? want[n] : std::string("(none)"))
      << "; next line got: " << (n < got.size() ? got[n] : std::string("(none)"));
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, TraceIsTheExpectedOne) {
  if (GetParam() == "absent") GTEST_SKIP() << "the shared conformance folder is absent";
  auto skip = kSkipped.find(GetParam());
  if (skip != kSkipped.end()) GTEST_SKIP() << skip->second;
  std::string base = SharedDir() + "/conformance-next/" + GetParam();
  std::vector<std::string> args = {"trace", base + ".mdb"};
  for (const std::string &a : TraceArgs(base)) args.push_back(a);
  Result r = RunCli(args);
  EXPECT_EQ(r.code, 0) << r.err;
  ExpectSameLines(Compared(r.out), Compared(ReadFile(base + ".trace")));
}

// The trace printer itself: each expected trace, played back by the stand-in
// filter, is printed again exactly (this needs no real reader).
TEST_P(Conformance, PlayedBackTraceIsPrintedTheSame) {
  if (GetParam() == "absent") GTEST_SKIP() << "the shared conformance folder is absent";
  std::string base = SharedDir() + "/conformance-next/" + GetParam();
  Scratch scratch;
  std::string expected = ReadFile(base + ".trace");
  WriteReplayDatabase(scratch.Path("played.mdb"), expected);
  std::vector<std::string> args = {"trace", scratch.Path("played.mdb")};
  for (const std::string &a : TraceArgs(base)) args.push_back(a);
  Result r = RunReplay(args);
  EXPECT_EQ(r.code, 0) << r.err;
  ExpectSameLines(Lines(r.out), Lines(expected));
}

INSTANTIATE_TEST_SUITE_P(Databases, Conformance, ::testing::ValuesIn(ConformanceNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                           return info.param;
                         });

}  // namespace

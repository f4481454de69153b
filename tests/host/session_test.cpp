// The session that drives a loaded filter, here the stand-in that replays a
// script: it reads every section to the end whatever a record break is
// answered, stops at a bail or at the read limit, and raises an event
// handler's exception again once it has left the filter.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "io/file_stream.h"
#include "reading/filter_library.h"
#include "reading/filter_session.h"
#include "rig/cli_harness.h"
#include "rig/script.h"

namespace {

using namespace mdbhost;
using clitest::Script;

// The breaks and the bail as lines; throws at the record break `throwAt`
// (counted from 1) when it is set.
class Events : public FilterEvents {
 public:
  std::vector<std::string> lines;
  int throwAt = 0;

  void SectionStarted(const SectionColumns &) override { lines.push_back("section"); }
  void Break(int32_t kind, uint32_t) override {
    lines.push_back("break " + std::to_string(kind));
    if (kind == MDB_BREAK_RECORD && ++records_ == throwAt) throw std::runtime_error("handler");
  }
  void Bail(int32_t code) override { lines.push_back("bail " + std::to_string(code)); }

 private:
  int records_ = 0;
};

// Two tables of two records each, then the script's ending.
std::string TwoTables(const char *ending) {
  Script s;
  s.Open(0);
  for (const char *table : {"A", "B"}) {
    s.Section(table, {clitest::IntegerField("N")});
    s.Int(1).Record().Int(2).Record();
    if (table[0] == 'A') s.SectionEnd();
  }
  return s.text() + ending;
}

struct SessionRun {
  FilterSession::Outcome outcome = FilterSession::Outcome::kFinished;
  std::vector<std::string> lines;
  std::string thrown;
  int32_t bailCode = 0;
  int sections = 0;
};

SessionRun Drive(const std::string &script, uint32_t recordAnswer, long readLimit,
                 int throwAt = 0) {
  clitest::Scratch scratch;
  clitest::WriteReplayDatabase(scratch.Path("db"), script);
  FilterLibrary library(MDBREPLAY_FILTER);
  FileStream stream(scratch.Path("db"));
  Events events;
  events.throwAt = throwAt;
  FilterSession session(library, events);
  session.set_recordBreakAnswer(recordAnswer);
  EXPECT_EQ(session.Open(stream, 0), 0);
  SessionRun run;
  try {
    run.outcome = session.Run(readLimit);
  } catch (const std::runtime_error &e) {
    run.thrown = e.what();
  }
  run.lines = events.lines;
  run.bailCode = session.bailCode();
  run.sections = session.sectionsStarted();
  return run;
}

TEST(FilterSession, ReadsToTheEndWhateverARecordBreakIsAnswered) {
  const std::vector<std::string> all = {"section", "break 5", "break 5", "break 3",
                                        "section", "break 5", "break 5", "break 2"};
  for (uint32_t answer : {0u, 1u}) {
    SCOPED_TRACE(answer);
    SessionRun run = Drive(TwoTables("Break 2 0\nend\n"), answer, FilterSession::kDefaultReadLimit);
    EXPECT_EQ(run.outcome, FilterSession::Outcome::kFinished);
    EXPECT_EQ(run.lines, all);
    EXPECT_EQ(run.sections, 2);
  }
}

TEST(FilterSession, EndsAtABailTheReadLimitOrAThrowingHandler) {
  struct Case {
    const char *what;
    const char *ending;
    uint32_t answer;
    long readLimit;
    int throwAt;
    FilterSession::Outcome outcome;
    std::vector<std::string> lines;
    const char *thrown;
  } cases[] = {
      {"a bail",
       "Bail 9\nbailed\n",
       0,
       FilterSession::kDefaultReadLimit,
       0,
       FilterSession::Outcome::kBailed,
       {"section", "break 5", "break 5", "break 3", "section", "break 5", "break 5", "bail 9"},
       ""},
      // Each record break answered 1 ends a VwStreamRead: three of them
      // reach the first table's end.
      {"the read limit",
       "Break 2 0\nend\n",
       1,
       3,
       0,
       FilterSession::Outcome::kReadLimit,
       {"section", "break 5", "break 5", "break 3"},
       ""},
      {"a handler that throws",
       "Break 2 0\nend\n",
       0,
       FilterSession::kDefaultReadLimit,
       3,
       FilterSession::Outcome::kFinished,
       {"section", "break 5", "break 5", "break 3", "section", "break 5"},
       "handler"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SessionRun run = Drive(TwoTables(c.ending), c.answer, c.readLimit, c.throwAt);
    if (c.thrown[0] == '\0') {
      EXPECT_EQ(run.outcome, c.outcome);
    }
    EXPECT_EQ(run.thrown, c.thrown);
    EXPECT_EQ(run.lines, c.lines);
    EXPECT_EQ(run.bailCode, c.outcome == FilterSession::Outcome::kBailed ? 9 : 0);
  }
}

}  // namespace

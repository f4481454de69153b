// The host's side of the later-layout reader against a stand-in child that
// misbehaves on request: whatever the child does (crash, hang, exit early,
// send what the protocol does not allow), only that file fails, with its one
// line and status, within the silence limit; with keepGoing the tables that
// came whole are kept and a new child goes on after the table it stopped in.
#include "reading/later/later_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "system/host_error.h"

namespace {

using namespace mdbhost;
using namespace mdbhost::later;

constexpr int kShortSilenceMs = 700;
constexpr size_t kInputSize = 16 * 4096;

// Every table as "Name:rows", with "*" for a partial one and "~" for one
// passed over; the values of the first row of each table.
class Recorder : public TableConsumer {
 public:
  bool BeginTable(const TableInfo &) override { return values; }
  void Row(const TableInfo &table, Span<const Value> row) override {
    if (table.rows != 1) return;
    for (const Value &v : row) {
      firstRows += v.type == Value::Type::kNull ? std::string("null") : std::string(v.text);
      if (v.type == Value::Type::kInteger || v.type == Value::Type::kCurrency ||
          v.type == Value::Type::kBoolean) {
        firstRows += std::to_string(v.integer);
      }
      firstRows += "|";
    }
    firstRows += "\n";
  }
  void EndTable(const TableInfo &table) override {
    if (!tables.empty()) tables += " ";
    tables += table.name + ":" + std::to_string(table.rows) + (table.partial ? "*" : "") +
              (table.passedOver ? "~" : "");
  }
  bool PassOverRest(const TableInfo &table) override {
    return limit >= 0 && table.rows >= static_cast<uint64_t>(limit);
  }
  bool values = true;
  int64_t limit = -1;
  std::string tables;
  std::string firstRows;
};

struct Outcome {
  ExitCode code = ExitCode::kOk;
  std::string line;
  std::string tables;
  int readers = 0;
  double seconds = 0;
};

// A file of sixteen 4096-byte pages for the stand-in to be handed.
class Input {
 public:
  Input() {
    char name[] = "/tmp/mdbfilter-later-XXXXXX";
    fd_ = mkstemp(name);
    unlink(name);
    std::string pages(kInputSize, '\0');
    EXPECT_EQ(write(fd_, pages.data(), pages.size()), static_cast<ssize_t>(kInputSize));
  }
  ~Input() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

Outcome Read(const char *behaviour, bool keepGoing, Recorder &recorder,
             const FactsSink &facts = nullptr) {
  setenv("STANDIN_BEHAVIOUR", behaviour, 1);
  LaterOptions options;
  options.facts = facts;
  options.program = STANDIN_READER;
  options.silenceLimitMs = kShortSilenceMs;
  options.keepGoing = keepGoing;
  options.binary = BinaryForm::kHex;
  Input input;
  Outcome out;
  const auto start = std::chrono::steady_clock::now();
  try {
    LaterSummary s = ReadLaterDatabase(input.fd(), kInputSize, "db.mdb", options, recorder);
    out.code = s.problem;
    out.line = s.problemLine;
    out.readers = s.readersStarted;
  } catch (const HostError &e) {
    out.code = e.code();
    out.line = e.what();
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.tables = recorder.tables;
  unsetenv("STANDIN_BEHAVIOUR");
  return out;
}

Outcome Read(const char *behaviour, bool keepGoing = false) {
  Recorder recorder;
  return Read(behaviour, keepGoing, recorder);
}

TEST(LaterReader, ReadsEveryTableWithItsValues) {
  Recorder recorder;
  Outcome out = Read("sound", false, recorder);
  EXPECT_EQ(out.code, ExitCode::kOk) << out.line;
  EXPECT_EQ(out.tables, "Alpha:3 Beta:3 Gamma:3");
  EXPECT_EQ(recorder.firstRows,
            "0|Alpha 0|12345|2000-01-01 12:00:00|0|null|\n"
            "100|Beta 0|12345|2000-01-01 12:00:00|0|null|\n"
            "200|Gamma 0|12345|2000-01-01 12:00:00|0|null|\n");
  EXPECT_EQ(out.readers, 1);
}

TEST(LaterReader, RecordsNotWantedAreCountedOrNotReadAtAll) {
  Recorder counting;
  counting.values = false;
  EXPECT_EQ(Read("sound", false, counting).tables, "Alpha:3 Beta:3 Gamma:3");
  Recorder names;
  names.limit = 0;
  EXPECT_EQ(Read("sound", false, names).tables, "Alpha:0~ Beta:0~ Gamma:0~");
  // Passed over after a record: the reader is told to stop, and whatever it
  // sent on is dropped.
  Recorder first;
  first.limit = 1;
  EXPECT_EQ(Read("sound", false, first).tables, "Alpha:1~ Beta:1~ Gamma:1~");
  // Damage in a table never read is never met.
  Recorder passing;
  passing.limit = 0;
  EXPECT_EQ(Read("crash-in-beta", false, passing).code, ExitCode::kOk);
}

// Each way the child fails: the status and the line, without and with
// keepGoing (then what is kept).
TEST(LaterReader, EveryFailureOfTheChildFailsOnlyItsFile) {
  const struct {
    const char *behaviour;
    ExitCode code;
    const char *line;
    const char *keptGoing;  // tables with keepGoing
    int readers;
  } cases[] = {
      {"crash-in-beta", ExitCode::kDamaged,
       "db.mdb: the later-layout reader stopped: it was killed by signal 11 (Segmentation fault) "
       "before its end in table \"Beta\" after 1 records",
       "Alpha:3 Beta:1* Gamma:3", 2},
      // A reader that stops before its catalog is not followed by another.
      {"crash-then-exit", ExitCode::kDamaged, "killed by signal 11", "Alpha:3 Beta:1*", 2},
      {"hang-in-beta", ExitCode::kDamaged,
       "the later-layout reader stopped: it did not answer for 0.7 seconds, and was killed in "
       "table "
       "\"Beta\" after 1 records",
       "Alpha:3 Beta:1* Gamma:3", 2},
      {"exit-in-beta", ExitCode::kDamaged,
       "stopped: it exited with status 0 before its end in table \"Beta\"",
       "Alpha:3 Beta:1* Gamma:3", 2},
      {"zero-length-frame", ExitCode::kDamaged,
       "stopped: it sent a malformed message (a frame of a length no message has) in table "
       "\"Beta\"",
       "Alpha:3 Beta:1* Gamma:3", 2},
      {"long-frame", ExitCode::kDamaged, "(a frame of a length no message has)",
       "Alpha:3 Beta:1* Gamma:3", 2},
      {"wrong-form", ExitCode::kDamaged,
       "(a value of the wrong form for its column) in table \"Beta\" after 1 records",
       "Alpha:3 Beta:0* Gamma:3", 2},
      {"exit-1-at-end", ExitCode::kDamaged, "stopped: it exited with status 1 at its end",
       "Alpha:3 Beta:3 Gamma:3", 1},
      // Between tables it may have been reading the next table's definition:
      // the new child goes on after that one.
      {"unknown-message", ExitCode::kDamaged, "(message 99 between tables)", "Beta:3 Gamma:3", 2},
      {"index-out-of-range", ExitCode::kDamaged, "(table 7 where 0 or later, below 3, may come)",
       "Beta:3 Gamma:3", 2},
      {"hang-at-start", ExitCode::kDamaged, "it did not answer", "", 1},
      {"gave-up-beta", ExitCode::kDamaged,
       "db.mdb: damaged file: table \"Beta\": the library gave 1 of the 3 records the table holds",
       "Alpha:3 Beta:1* Gamma:3", 1},
      {"cannot-open", ExitCode::kNotThisFormat,
       "db.mdb: a database of a later Access layout that the later-layout reader cannot open", "",
       1},
      {"no-tables", ExitCode::kNoUserTables, "db.mdb: the database has no user tables", "", 1},
      {"beyond-end", ExitCode::kIncomplete,
       "db.mdb: incomplete: the file ends at byte 65536, and page 257 that it names lies beyond",
       "Alpha:3 Beta:3 Gamma:3", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.behaviour);
    Outcome alone = Read(c.behaviour);
    EXPECT_EQ(alone.code, c.code);
    EXPECT_NE(alone.line.find(c.line), std::string::npos) << alone.line;
    EXPECT_LT(alone.seconds, 5.0);
    Outcome going = Read(c.behaviour, true);
    EXPECT_EQ(going.code, c.code) << going.line;
    EXPECT_EQ(going.tables, c.keptGoing);
    if (c.code == ExitCode::kDamaged || c.code == ExitCode::kIncomplete) {
      EXPECT_EQ(going.readers, c.readers);
    }
  }
}

TEST(LaterReader, AChildThatSaysMuchOnStandardErrorIsReadAllTheSame) {
  Outcome out = Read("noisy");
  EXPECT_EQ(out.code, ExitCode::kOk) << out.line;
  EXPECT_EQ(out.tables, "Alpha:3 Beta:3 Gamma:3");
}

TEST(LaterReader, AReaderThatCannotBeStartedIsTheHostsFailure) {
  Recorder recorder;
  LaterOptions options;
  options.program = "/nonexistent/mdbfilter-later-reader";
  Input input;
  try {
    ReadLaterDatabase(input.fd(), kInputSize, "db.mdb", options, recorder);
    FAIL() << "read without a reader";
  } catch (const HostError &e) {
    EXPECT_EQ(e.code(), ExitCode::kFailure);
    EXPECT_NE(std::string(e.what()).find("cannot start the later-layout reader"), std::string::npos)
        << e.what();
  }
}

}  // namespace

// Asked for, each table's Facts come before its Table and are checked
// against it: Facts that were not asked for, that name another table, give
// another number of columns or an index key past the columns, or are not
// followed by their table, are the reader's failure as any malformed
// message is (the table they came with is lost).
TEST(LaterReader, FactsComeBeforeTheirTablesAndAreChecked) {
  const struct {
    const char *behaviour;
    bool asked;
    const char *line;
    const char *keptGoing;
  } cases[] = {
      {"sound", true, "", "Alpha:3 Beta:3 Gamma:3"},
      {"facts-unasked", false, "(a Facts message that was not asked for)", "Beta:3 Gamma:3"},
      {"facts-wrong-columns", true, "(Facts of 2 columns for a table of 6)", "Alpha:3 Gamma:3"},
      {"facts-bad-key", true, "(an index key on column 6 of a table of 6)", "Alpha:3 Gamma:3"},
      {"facts-then-failed", true, "(Facts not followed by their table's Table)", "Alpha:3 Gamma:3"},
      {"facts-other-table", true, "(a Table message for another table than the Facts before it)",
       "Alpha:3 Gamma:3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.behaviour);
    std::string given;
    const FactsSink sink = [&given](const TableInfo &table, const TableStart &start,
                                    const TableFacts &facts) {
      given += table.name + "/" + start.name + ":" + std::to_string(facts.columns.size()) + "," +
               std::to_string(facts.indexes.size()) + " ";
    };
    Recorder alone;
    Outcome out = Read(c.behaviour, false, alone, c.asked ? sink : FactsSink());
    EXPECT_EQ(out.code, *c.line == '\0' ? ExitCode::kOk : ExitCode::kDamaged) << out.line;
    EXPECT_NE(out.line.find(c.line), std::string::npos) << out.line;
    if (*c.line == '\0') {
      EXPECT_EQ(given, "Alpha/Alpha:6,3 Beta/Beta:6,3 Gamma/Gamma:6,3 ");
    }
    Recorder going;
    EXPECT_EQ(Read(c.behaviour, true, going, c.asked ? sink : FactsSink()).tables, c.keptGoing);
  }
}

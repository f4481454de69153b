// An in-process test host: a HostStream over a byte buffer whose results a
// test controls, a recording routine table, and a driver for the lifecycle.
//
// Every output routine records its call as a trace line (the same lines as
// `mdbfilter trace`). SoBail records and then leaves the filter for good: it
// jumps back to the driver and never returns into the filter, unless the test
// asks for a SoBail that returns.
#ifndef MDBFILTER_TESTS_TEST_HOST_H
#define MDBFILTER_TESTS_TEST_HOST_H

#include <csetjmp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/proc_data.h"
#include "formats/trace_format.h"
#include "mdbfilter/mdbfilter.h"

namespace testhost {

using Lines = std::vector<std::string>;

// The host's stream over a byte buffer.
struct MemoryStream {
  HostStreamIo io{};  // first, so the io pointer leads back to the stream
  HostStream handle{};
  std::vector<uint8_t> bytes;
  uint32_t position = 0;

  // Controls. A read fails (answers 1) when failRead says so for the read's
  // starting position; a read is cut to shortReadLimit bytes when that is
  // set; seeks and tells fail when told to.
  std::function<bool(uint32_t position, uint32_t count)> failRead;
  int64_t shortReadLimit = -1;
  bool failSeek = false;
  bool failTell = false;

  // What the filter asked of the stream.
  int reads = 0;
  int seeks = 0;
  int tells = 0;
  std::vector<uint32_t> readPositions;

  explicit MemoryStream(std::vector<uint8_t> file);
  MemoryStream(const MemoryStream &) = delete;
  MemoryStream &operator=(const MemoryStream &) = delete;
};

struct Options {
  uint32_t charSet = 0;
  uint16_t type = MDB_FILTER_TYPE;
  uint32_t recordBreakAnswer = 0;  // section and end breaks are answered 1
  bool bailReturns = false;        // SoBail records and returns into the filter
  bool registerRoutines = true;    // false: every slot stays SODummy
  int maxReads = 100000;           // bound on VwStreamRead calls
  // The host utility library's options, answered while the file is opened.
  bool keepControls = false;
  bool binaryValues = false;
  bool wholeValues = false;
  bool systemTables = false;
};

// The options of a trace's NAME.args (--charset N, --break-answer N,
// --keep-controls, --binary-values, --whole-values, --system-tables), as the
// test host takes them.
Options OptionsFromArgs(const std::string &args);

// Sets (non-zero) or forgets (0) an option of the stand-in host utility
// library as a 32-bit word.
void SetHostOption(uint32_t option, uint32_t word);

class TestHost {
 public:
  explicit TestHost(std::vector<uint8_t> file, Options options = Options());
  ~TestHost();
  TestHost(const TestHost &) = delete;
  TestHost &operator=(const TestHost &) = delete;

  // VwStreamOpen; records "open R".
  int32_t Open();
  // Runs VwStreamSection / VwStreamRead from the present position until the
  // end-of-file break, a bail, or maxReads; records every call. Answers the
  // lines recorded by this call.
  Lines RunToEnd();
  // Open, then RunToEnd when the open answered 0. Answers all lines.
  Lines RunAll();

  // Single steps, each inside the bail guard; false when the step bailed.
  bool Section();
  bool Read();
  bool ReadRecord(uint32_t breakWord, int32_t *result = nullptr);

  VwProcData *proc() { return proc_; }
  MemoryStream &stream() { return stream_; }
  OpenInfoRecord &openInfo() { return openInfo_; }
  const Lines &lines() const { return lines_; }
  void ClearLines() { lines_.clear(); }
  bool bailed() const { return bailed_; }
  int bails() const { return bails_; }
  // The last break sent (kind), 0 when none since the last check.
  int32_t TakeLastBreak();
  Options &options() { return options_; }

 private:
  // The recording routines (rig/trace_routines.h).
  template <typename>
  friend struct TraceRoutines;
  void Record(std::string_view line) { lines_.emplace_back(line); }
  mdbtrace::TraceWriter &trace() { return trace_; }
  int32_t AnswerBreak(int32_t kind);
  void AfterBail(int32_t code);

  Options options_;
  MemoryStream stream_;
  OpenInfoRecord openInfo_{};
  VwProcData *proc_ = nullptr;
  VwLocalData *local_ = nullptr;
  mdbtrace::TraceWriter trace_;
  Lines lines_;
  std::jmp_buf bailJump_;
  bool bailed_ = false;
  int bails_ = 0;
  int32_t lastBreak_ = 0;
};

// Reads a whole file (for the conformance and corpus databases).
std::vector<uint8_t> ReadFileBytes(const std::string &path);
// Splits text into lines (without their newlines).
Lines SplitLines(const std::string &text);
// The shared/ folder beside the repository, or "" when it is absent.
std::string SharedDir();

}  // namespace testhost

#endif

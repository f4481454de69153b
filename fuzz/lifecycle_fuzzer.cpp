// Fuzzes the filter's whole lifecycle: the input is a database file behind a
// five-byte control header that says how the host behaves.
//
// Offset | Size | Field
//      0 |    1 | bits 0-1 mode: 0 read everything, 1 saved positions,
//        |      |          2 a SoBail that returns, 3 read everything twice,
//        |      |          a table per step and a record per step
//        |      | bits 2-4 character set: 0, Shift-JIS, GB 2312, KS C 5601,
//        |      |          Big5 (value modulo 5)
//        |      | bit 5    record breaks answered 1 (a step per record)
//        |      | bit 6    section breaks answered 0
//        |      | bit 7    some steps through VwStreamReadRecord
//      1 |    1 | mode 1: bits 0-3 steps before the position is saved
//        |      |         (modulo 16)
//        |      | mode 2: bit 0 set leaves SODummy in SoBail's slot
//        |      | bit 4    the host asks for whole values (0x4D460003)
//        |      | bit 5    the host passes over the rest of tables, before
//        |      |          about one step in eight (points from the seed)
//        |      | bit 6    the host keeps control characters (option
//        |      |          0x4D460001 answered 1 at open)
//        |      | bit 7    the host asks for binary values (0x4D460002)
//      2 |    1 | bits 0-2 host stream fault: 0 none, 1 short reads, 2 one
//        |      |          failing read, 3 failing reads from then on,
//        |      |          4 failing seek to the end, 5 failing tell,
//        |      |          6 and 7 none
//        |      | bit 3    failing reads leave junk in the buffer
//        |      | bit 4    the handle's buffer holds the end of the file
//        |      | bits 5-7 the length the stream claims: 0 and 7 the input's,
//        |      |          1 the input's and 1 MB, 2 2^31 - 1, 3 2^32 - 2049
//        |      |          (the last below which page 0 is refused),
//        |      |          4 2^32 - 2048, 5 2^32 - 1, 6 0xFC000000 (pages
//        |      |          from 32768 on no longer refused); the bytes
//        |      |          after the input read as zeros
//      3 |    1 | the fault's parameter (read number, or short-read bytes / 8)
//      4 |    1 | bit 0    the host asks for the system tables (0x4D460004)
//        |      | bits 1-7 not read
//      5 |  ... | the database file
//
// The environment variable MDBFUZZ_MODE (0 to 3) overrides the mode bits,
// so that a run can spend its time on one mode. MDBFUZZ_ECHO (set to
// anything) prints every output call on stderr, for looking into a finding.
//
// What counts as a finding, besides a sanitizer report or a hang: a broken
// rule of the lean host (see tests/rig/lean_host.h), an open result other than
// 0, 9 or 10, more records in one table than the file has room for (a data
// chain walked without end), one catalog position starting a section again
// and again (a catalog walk without end, or a table taken twice), and, in
// mode 1, other output after going back to a saved position than the first
// time from there, and, in mode 3, other output when the host takes the
// records one per step than when it takes a table per step; and a step
// after the host passed over the rest of a table that delivers a record, or
// that leaves the table neither ended at a section break nor the last.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mdbfilter/mdbfilter.h"
#include "rig/lean_host.h"

namespace {

constexpr size_t kControlBytes = 5;
constexpr uint32_t kCharSets[] = {0, MDB_CHARSET_SHIFT_JIS, MDB_CHARSET_GB2312, MDB_CHARSET_KSC5601,
                                  MDB_CHARSET_BIG5};

// Bounds of one pass over the file, so that every input ends quickly.
constexpr uint32_t kStepsPerPass = 4096;
constexpr uint32_t kStepsInBailMode = 512;
constexpr uint64_t kOutputCallsPerPass = 2000000;
constexpr uint32_t kRecordsPerStep = 64;
constexpr uint32_t kBailsBeforeGivingUp = 16;
constexpr uint32_t kEntriesPerPage = (MDB_PAGE_SIZE - 20) / 2;
// A catalog walk that comes round a circle may pass a table a few times
// before its bound ends the walk; more often than this is a walk without end.
constexpr uint32_t kSameTableStarts = 4;

enum Mode { kWhole = 0, kPositions = 1, kBailReturns = 2, kDifferential = 3 };

int g_forcedMode = -1;
bool g_echo = false;

struct Control {
  int mode;
  uint32_t charSet;
  bool recordPerStep;
  bool sectionAnsweredZero;
  bool useReadRecord;
  uint8_t arg;
  uint8_t fault;
  bool scribble;
  bool bufferTheEnd;
  uint8_t claimedSize;
  uint8_t faultArg;
  bool keepControls;
  bool binaryValues;
  bool wholeValues;
  bool passOver;
  bool systemTables;
};

Control ParseControl(const uint8_t *c) {
  Control k{};
  k.mode = c[0] & 3;
  if (g_forcedMode >= 0) k.mode = g_forcedMode;
  k.charSet = kCharSets[((c[0] >> 2) & 7) % 5];
  k.recordPerStep = (c[0] & 0x20) != 0;
  k.sectionAnsweredZero = (c[0] & 0x40) != 0;
  k.useReadRecord = (c[0] & 0x80) != 0;
  k.arg = c[1];
  k.fault = c[2] & 7;
  k.scribble = (c[2] & 8) != 0;
  k.bufferTheEnd = (c[2] & 0x10) != 0;
  k.claimedSize = c[2] >> 5;
  k.faultArg = c[3];
  k.keepControls = (c[1] & 0x40) != 0;
  k.binaryValues = (c[1] & 0x80) != 0;
  k.wholeValues = (c[1] & 0x10) != 0;
  k.passOver = (c[1] & 0x20) != 0;
  k.systemTables = (c[4] & 1) != 0;
  return k;
}

[[noreturn]] void Finding(const char *what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

void OnViolation(leanhost::Host *, const char *what) {
  Finding(what);
}

// The host's own state of a pass, saved together with the filter's blocks.
struct DriverState {
  bool needSection = true;
  uint32_t rng = 1;
  uint32_t records = 0;
};

// How often each catalog position has started a section in this pass.
class TableStarts {
 public:
  // Counts a start at this position; answers how many there have been.
  uint32_t Count(uint32_t position) {
    uint32_t key = position + 1;  // 0 marks a free slot
    for (uint32_t i = Hash(key);; i = (i + 1) % kSlots) {
      if (keys_[i] == key) return ++counts_[i];
      if (keys_[i] == 0) {
        if (used_ + 1 >= kSlots) return 0;  // full: stop counting
        ++used_;
        keys_[i] = key;
        return counts_[i] = 1;
      }
    }
  }

 private:
  static constexpr uint32_t kSlots = 8192;
  static uint32_t Hash(uint32_t k) { return (k * 2654435761u) % kSlots; }
  uint32_t keys_[kSlots] = {};
  uint32_t counts_[kSlots] = {};
  uint32_t used_ = 0;
};

struct PassResult {
  bool ended = false;      // end of file, or SoBail left the filter
  bool truncated = false;  // a bound of the pass was reached first
};

uint32_t NextRandom(uint32_t *x) {
  *x ^= *x << 13;
  *x ^= *x >> 17;
  *x ^= *x << 5;
  return *x;
}

class Driver {
 public:
  Driver(leanhost::Host &host, const Control &control, uint32_t fileSize)
      : host_(host), control_(control) {
    // Page numbers are 16-bit: no chain has more pages than that.
    uint64_t pages = fileSize / MDB_PAGE_SIZE + 2;
    if (pages > 0x10000) pages = 0x10000;
    roomForRows_ = pages * kEntriesPerPage;
  }

  // Runs steps until the end of the file, a SoBail that leaves, or a bound;
  // maxSteps 0 means the pass's own bound.
  PassResult Run(DriverState *state, uint32_t maxSteps) {
    PassResult result;
    uint32_t steps = 0;
    uint32_t bound = control_.mode == kBailReturns ? kStepsInBailMode : kStepsPerPass;
    if (maxSteps != 0 && maxSteps < bound) bound = maxSteps;
    uint64_t callsAtStart = host_.outputCalls;
    TableStarts starts;
    for (;;) {
      if (host_.endOfFile) {
        result.ended = true;
        return result;
      }
      if (steps >= bound || host_.outputCalls - callsAtStart > kOutputCallsPerPass ||
          host_.bails > kBailsBeforeGivingUp) {
        result.truncated = true;
        return result;
      }
      ++steps;
      bool stayed;
      if (state->needSection) {
        CheckTableStart(&starts);
        stayed = host_.Section();
        state->needSection = false;
        state->records = 0;
      } else {
        uint32_t before = host_.records;
        const bool passing = control_.passOver && (NextRandom(&state->rng) & 7) == 0 && PassOver();
        bool record = control_.useReadRecord && (NextRandom(&state->rng) & 3) == 0;
        stayed = record ? host_.ReadRecord(NextRandom(&state->rng)) : host_.Read();
        state->records += host_.records - before;
        if (host_.sectionBreakInStep) state->needSection = true;
        CheckRoom(state);
        if (passing && stayed) CheckPassedOver(before);
      }
      if (!stayed) {
        // SoBail jumped back here: the filter is left for good.
        result.ended = true;
        return result;
      }
    }
  }

 private:
  // The catalog position a section starts from moves on with every table.
  void CheckTableStart(TableStarts *starts) {
    VwSaveData save;
    VwGetData(&save, host_.proc);
    uint32_t position = static_cast<uint32_t>(save.catalogPage) << 16 | save.catalogRow;
    if (starts->Count(position) > kSameTableStarts) {
      Finding("the same table starts a section again and again");
    }
  }

  // Between steps, the one change a host may make to the save block: the
  // rest of a table with rows left is passed over.
  bool PassOver() {
    VwSaveData save;
    VwGetData(&save, host_.proc);
    if (save.endOfTable != MDB_END_OF_TABLE_NO) return false;
    save.endOfTable = MDB_END_OF_TABLE_PASS_OVER;
    VwSetData(&save, host_.proc);
    return true;
  }

  // The step after it reads none of the table's rows and ends it: at the
  // next table's section break, or as the last table.
  void CheckPassedOver(uint32_t recordsBefore) {
    if (host_.records != recordsBefore) Finding("a record of a table passed over");
    VwSaveData save;
    VwGetData(&save, host_.proc);
    const bool ended = host_.sectionBreakInStep ? save.endOfTable == MDB_END_OF_TABLE_NO
                                                : save.endOfTable == MDB_END_OF_TABLE_DONE;
    if (!ended) Finding("a table passed over that does not end");
  }

  void CheckRoom(const DriverState *state) {
    if (control_.sectionAnsweredZero) return;  // tables then run into each other
    if (state->records > roomForRows_) Finding("more records in one table than the file holds");
  }

  leanhost::Host &host_;
  const Control &control_;
  uint64_t roomForRows_;
};

uint32_t ClaimedSize(uint32_t size, uint8_t choice) {
  switch (choice) {
    case 1:
      return size + (1u << 20);
    case 2:
      return 0x7FFFFFFFu;
    case 3:
      return 0xFFFFF7FFu;
    case 4:
      return 0xFFFFF800u;
    case 5:
      return 0xFFFFFFFFu;
    case 6:
      return 0xFC000000u;
    default:
      return size;
  }
}

void ApplyFaults(leanhost::Stream &s, const Control &c) {
  s.claimedSize = ClaimedSize(s.size, c.claimedSize);
  if (s.claimedSize < s.size) s.claimedSize = s.size;
  s.scribbleOnFailure = c.scribble;
  switch (c.fault) {
    case 1:
      s.shortReadLimit = static_cast<int64_t>(c.faultArg) * 8;
      break;
    case 2:
      s.failReadOnly = c.faultArg;
      break;
    case 3:
      s.failReadFrom = c.faultArg;
      break;
    case 4:
      s.failSeekToEnd = true;
      break;
    case 5:
      s.failTell = true;
      break;
    default:
      break;
  }
  if (c.bufferTheEnd) s.BufferTheEnd(4096);
}

void CheckOpen(const leanhost::Host &host, int32_t result, const Control &c) {
  if (result != MDB_OPEN_OK && result != MDB_OPEN_NOT_THIS_TYPE && result != MDB_OPEN_NO_TABLES) {
    Finding("an open result other than 0, 9 and 10");
  }
  if (result == MDB_OPEN_OK && (host.info.fileId != MDB_FILE_ID ||
                                std::memcmp(host.info.typeName, "Microsoft Access", 17) != 0)) {
    Finding("an open that succeeds without naming the file type");
  }
  // The host consumes the buffer at the cursor the open leaves behind.
  const HostStream &h = host.stream.handle;
  if (c.bufferTheEnd && h.bufferFill > 0 &&
      (h.bufferLeft < 0 || h.bufferLeft > h.bufferFill ||
       h.bufferCursor != h.bufferBase + (h.bufferFill - h.bufferLeft))) {
    Finding("the open leaves the handle's cursor outside its buffer");
  }
}

void RunPositions(leanhost::Host &host, Driver &driver, const Control &c, uint32_t seed) {
  DriverState state;
  state.rng = seed;
  PassResult first = driver.Run(&state, (c.arg & 0x0F) + 1);
  if (first.ended) return;

  leanhost::Host::Position at;
  host.Save(&at);
  const DriverState saved = state;

  host.digest = 0;
  if (host.echo != nullptr) std::fprintf(host.echo, "\n== saved; reading on");
  PassResult onward = driver.Run(&state, 0);
  uint64_t onwardDigest = host.digest;

  host.endOfFile = false;
  host.bails = 0;
  state = saved;
  if (!host.Restore(at)) return;
  host.digest = 0;
  if (host.echo != nullptr) std::fprintf(host.echo, "\n== restored; reading again");
  PassResult again = driver.Run(&state, 0);

  // A failed read or seek may leave other bytes in the page buffer than its
  // number says, so the passes may differ then; so they may at a bound.
  bool comparable = !onward.truncated && !again.truncated && host.stream.faults == 0 &&
                    host.stream.failedSeeks == 0;
  if (comparable && host.digest != onwardDigest) {
    Finding("reading again from a saved position gives other output");
  }
}

leanhost::Options OptionsFor(const Control &c) {
  leanhost::Options options;
  options.charSet = c.charSet;
  options.recordAnswer = c.recordPerStep ? 1 : 0;
  options.sectionAnswer = c.sectionAnsweredZero ? 0 : 1;
  options.recordsPerStep = kRecordsPerStep;
  options.keepControls = c.keepControls;
  options.binaryValues = c.binaryValues;
  options.systemTables = c.systemTables;
  options.wholeValues = c.wholeValues;
  if (c.mode == kBailReturns) {
    options.registerBail = (c.arg & 1) == 0;
    options.bailReturns = true;
  }
  return options;
}

// What one reading of the file gave, for comparing two readings.
struct Reading {
  bool opened = false;
  bool comparable = false;  // ended within the bounds, without host faults
  uint64_t digest = 0;
  bool endOfFile = false;
  uint32_t bails = 0;
};

Reading ReadFile(const uint8_t *file, uint32_t fileSize, const Control &c,
                 const leanhost::Options &options, uint32_t seed) {
  Reading reading;
  leanhost::Host host;
  host.violation = &OnViolation;
  if (g_echo) host.echo = stderr;
  if (!host.Start(file, fileSize, options)) return reading;
  ApplyFaults(host.stream, c);

  int32_t opened = host.Open();
  CheckOpen(host, opened, c);
  if (opened == MDB_OPEN_OK) {
    reading.opened = true;
    Driver driver(host, c, host.stream.claimedSize);
    if (c.mode == kPositions) {
      RunPositions(host, driver, c, seed);
    } else {
      DriverState state;
      state.rng = seed;
      PassResult pass = driver.Run(&state, 0);
      reading.comparable =
          !pass.truncated && host.stream.faults == 0 && host.stream.failedSeeks == 0;
    }
  }
  reading.digest = host.digest;
  reading.endOfFile = host.endOfFile;
  reading.bails = host.bails;
  host.Finish();
  return reading;
}

// Reads the file a table per step and again a record per step: a host may
// take its breaks either way, and the records must be the same.
void RunDifferential(const uint8_t *file, uint32_t fileSize, Control c, uint32_t seed) {
  c.useReadRecord = false;  // its steps would fall differently in the two readings
  c.passOver = false;       // and so would the points where tables are passed over
  leanhost::Options options = OptionsFor(c);
  options.recordAnswer = 0;
  if (g_echo) std::fprintf(stderr, "\n== a table per step");
  const Reading whole = ReadFile(file, fileSize, c, options, seed);
  options.recordAnswer = 1;
  if (g_echo) std::fprintf(stderr, "\n== a record per step");
  const Reading single = ReadFile(file, fileSize, c, options, seed);
  if (whole.comparable && single.comparable &&
      (whole.digest != single.digest || whole.endOfFile != single.endOfFile ||
       whole.bails != single.bails)) {
    Finding("reading a record per step gives other output than a table per step");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *mode = std::getenv("MDBFUZZ_MODE");
  if (mode != nullptr && mode[0] >= '0' && mode[0] <= '3' && mode[1] == '\0') {
    g_forcedMode = mode[0] - '0';
  }
  g_echo = std::getenv("MDBFUZZ_ECHO") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < kControlBytes || size - kControlBytes > 0x7FFFFFFF) return 0;
  const Control c = ParseControl(data);
  const uint8_t *file = data + kControlBytes;
  const uint32_t fileSize = static_cast<uint32_t>(size - kControlBytes);
  const uint32_t seed = 0x9E3779B9u ^ (static_cast<uint32_t>(data[1]) << 8) ^ data[3];
  if (c.mode == kDifferential) {
    RunDifferential(file, fileSize, c, seed);
  } else {
    ReadFile(file, fileSize, c, OptionsFor(c), seed);
  }
  return 0;
}

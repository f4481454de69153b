/*
 * Runs the filter in-process against a byte buffer and keeps what it sends as trace lines. The
 * constructor ties things together: the stream's callbacks find their MemoryStream through
 * hostReserved0, and the output routines find the TestHost through user word 1. Open comes first,
 * then section and read steps, which RunToEnd chooses by the last break recorded in lastBreak_. A
 * bail normally leaves the filter by longjmp to the setjmp of the step in progress, so a step
 * reports it as false.
 */
#include "rig/test_host.h"

#include "mdbfilter/hostutil.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "rig/routine_adapter.h"
#include "rig/trace_routines.h"

namespace testhost {

namespace {

MemoryStream *StreamOf(HostStreamIo *io) {
  return static_cast<MemoryStream *>(io->hostReserved0);
}

// A short read is still a success: with 10 bytes, position 8 and count 4, it copies 2 and answers
// 0, and at the end it reports 0 bytes. A forced failure leaves the position and countRead
// untouched.
int32_t StreamRead(HostStreamIo *io, void *dest, uint32_t count, uint32_t *countRead) {
  MemoryStream *s = StreamOf(io);
  ++s->reads;
  s->readPositions.push_back(s->position);
  if (s->failRead && s->failRead(s->position, count)) return 1;
  // A seek may leave the position beyond the end, where the unsigned subtraction would wrap.
  uint64_t left = s->position < s->bytes.size() ? s->bytes.size() - s->position : 0;
  uint64_t n = count < left ? count : left;
  if (s->shortReadLimit >= 0 && n > static_cast<uint64_t>(s->shortReadLimit)) {
    n = static_cast<uint64_t>(s->shortReadLimit);
  }
  if (n > 0) std::memcpy(dest, s->bytes.data() + s->position, n);
  s->position += static_cast<uint32_t>(n);
  *countRead = static_cast<uint32_t>(n);
  return 0;
}

// Any origin but MDB_SEEK_FROM_END counts from the start. With 100 bytes, offset -4 from the end
// gives 96; a target that is negative or over 32 bits fails and keeps the old position.
int32_t StreamSeek(HostStreamIo *io, int32_t origin, int32_t offset) {
  MemoryStream *s = StreamOf(io);
  ++s->seeks;
  if (s->failSeek) return 1;
  int64_t base = origin == MDB_SEEK_FROM_END ? static_cast<int64_t>(s->bytes.size()) : 0;
  int64_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFll) return 1;
  s->position = static_cast<uint32_t>(target);
  return 0;
}

int32_t StreamTell(HostStreamIo *io, uint32_t *position) {
  MemoryStream *s = StreamOf(io);
  ++s->tells;
  if (s->failTell) return 1;
  *position = s->position;
  return 0;
}

}  // namespace

// The object stores its own address and that of io, so it must stay where it was built.
MemoryStream::MemoryStream(std::vector<uint8_t> file) : bytes(std::move(file)) {
  io.hostReserved0 = this;
  io.Read = &StreamRead;
  io.Seek = &StreamSeek;
  io.Tell = &StreamTell;
  handle.io = &io;
}

int32_t TestHost::AnswerBreak(int32_t kind) {
  lastBreak_ = kind;
  return kind == MDB_BREAK_RECORD ? static_cast<int32_t>(options_.recordBreakAnswer) : 1;
}

// The bail is noted before the jump, since nothing after longjmp runs.
void TestHost::AfterBail(int32_t) {
  ++bails_;
  bailed_ = true;
  if (!options_.bailReturns) std::longjmp(bailJump_, 1);
}

TestHost::TestHost(std::vector<uint8_t> file, Options options)
    : options_(options),
      stream_(std::move(file)),
      trace_([this](std::string_view line) { Record(line); }) {
  proc_ = VwAllocProc();
  VwLocalUp(0, &local_, proc_);
  if (options_.registerRoutines) {
    // Must follow VwLocalUp, which would otherwise clear the routines again.
    routinetable::RegisterRoutines(routinetable::RoutinesOf<TraceRoutines<TestHost>>(), proc_);
  }
  VwSetUser(reinterpret_cast<uint64_t>(this), 0, proc_);
  openInfo_.charSet = options_.charSet;
}

TestHost::~TestHost() {
  uint64_t value = 0;
  VwLocalDown(local_, &value);
  VwFreeProc(proc_);
}

Options OptionsFromArgs(const std::string &args) {
  Options o;
  std::istringstream in(args);
  std::string word;
  while (in >> word) {
    if (word == "--keep-controls") o.keepControls = true;
    if (word == "--binary-values") o.binaryValues = true;
    if (word == "--whole-values") o.wholeValues = true;
    if (word == "--system-tables") o.systemTables = true;
    if (word != "--charset" && word != "--break-answer") continue;
    std::string value;
    in >> value;
    // Base 0 accepts hex as well as decimal, so 0x10 gives 16; a missing or non-numeric value
    // makes stoul throw.
    if (word == "--charset") o.charSet = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
    if (word == "--break-answer") o.recordBreakAnswer = static_cast<uint32_t>(std::stoul(value));
  }
  return o;
}

void SetHostOption(uint32_t option, uint32_t word) {
  UTSetGlobalOption(option, &word, word != 0 ? sizeof word : 0);
}

int32_t TestHost::Open() {
  // The filter asks for its options at open; they are forgotten afterwards so
  // that they reach no other host.
  SetHostOption(MDB_OPTION_KEEP_CONTROLS, options_.keepControls ? 1 : 0);
  SetHostOption(MDB_OPTION_BINARY_VALUES, options_.binaryValues ? 1 : 0);
  SetHostOption(MDB_OPTION_WHOLE_VALUES, options_.wholeValues ? 1 : 0);
  SetHostOption(MDB_OPTION_SYSTEM_TABLES, options_.systemTables ? 1 : 0);
  int32_t r = VwStreamOpen(&stream_.handle, options_.type, nullptr, &openInfo_, proc_);
  SetHostOption(MDB_OPTION_KEEP_CONTROLS, 0);
  SetHostOption(MDB_OPTION_BINARY_VALUES, 0);
  SetHostOption(MDB_OPTION_WHOLE_VALUES, 0);
  SetHostOption(MDB_OPTION_SYSTEM_TABLES, 0);
  trace_.Open(r);
  return r;
}

// Each step calls setjmp itself because longjmp may only return to a function that is still
// active.
bool TestHost::Section() {
  if (setjmp(bailJump_) != 0) return false;
  VwStreamSection(&stream_.handle, proc_);
  return true;
}

bool TestHost::Read() {
  if (setjmp(bailJump_) != 0) return false;
  VwStreamRead(&stream_.handle, proc_);
  return true;
}

// After a bail, result is left unwritten.
bool TestHost::ReadRecord(uint32_t breakWord, int32_t *result) {
  if (setjmp(bailJump_) != 0) return false;
  int32_t r = VwStreamReadRecord(&stream_.handle, breakWord, proc_);
  if (result != nullptr) *result = r;
  return true;
}

int32_t TestHost::TakeLastBreak() {
  int32_t k = lastBreak_;
  lastBreak_ = 0;
  return k;
}

// Every call begins with a section step, and a section break asks for another before the next
// read.
Lines TestHost::RunToEnd() {
  size_t first = lines_.size();
  bool needSection = true;
  for (int reads = 0; reads < options_.maxReads;) {
    if (needSection) {
      // When SoBail is set to return, the step answers true, so bailed_ must be checked too.
      if (!Section() || bailed_) break;
      needSection = false;
    }
    // Cleared so that a read sending no break isn't judged by an earlier one.
    lastBreak_ = 0;
    if (!Read() || bailed_) break;
    ++reads;
    if (lastBreak_ == MDB_BREAK_EOF) {
      trace_.End();
      break;
    }
    if (lastBreak_ == MDB_BREAK_SECTION) needSection = true;
  }
  return Lines(lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.end());
}

Lines TestHost::RunAll() {
  if (Open() == 0) RunToEnd();
  return lines_;
}

// A file that can't be opened gives an empty vector.
std::vector<uint8_t> ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Lines SplitLines(const std::string &text) {
  Lines out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// The folder counts as present only if the conformance README in it can be opened.
std::string SharedDir() {
#ifdef MDBFILTER_SHARED_DIR
  std::ifstream probe(std::string(MDBFILTER_SHARED_DIR) + "/conformance-next/README.md");
  if (probe) return MDBFILTER_SHARED_DIR;
#endif
  return std::string();
}

}  // namespace testhost

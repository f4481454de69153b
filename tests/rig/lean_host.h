// A lean in-process host: a stream over bytes held by the caller, a routine
// table that records nothing but a running digest of every output call, and
// single steps of the lifecycle. It allocates nothing after Start(), so it
// serves where the host's own work must not be counted (the allocation test)
// or must cost little (the fuzz target).
//
// Besides driving the filter it checks what any input must leave true: every
// output call comes from inside a step, no call follows a SoBail that
// returned, characters come between SoTextBegin and SoSpecial(13), memo
// chunks hold at most 128 bytes (no control byte among them unless the
// host's options let them through) and follow one
// another with a correct more flag, field descriptions come between their
// begin and end calls, the table name is at most 16 characters, and every
// pointer handed over can be read for the size its routine promises.
// A broken rule goes to `violation`, which by default prints it and aborts.
#ifndef MDBFILTER_TESTS_LEAN_HOST_H
#define MDBFILTER_TESTS_LEAN_HOST_H

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mdbfilter/hostutil.h"
#include "mdbfilter/mdbfilter.h"
#include "rig/routine_adapter.h"

namespace leanhost {

// The host's stream over bytes that the caller keeps alive.
struct Stream {
  HostStreamIo io{};  // first, so that the io pointer leads back here
  HostStream handle{};
  const uint8_t *data = nullptr;
  uint32_t size = 0;
  // The length the stream claims; bytes from `size` up to it read as zeros,
  // so that a small input can stand for a file of up to 4 GB.
  uint32_t claimedSize = 0;
  uint32_t position = 0;

  // Faults a host may show. Reads are numbered from 0.
  int64_t failReadFrom = -1;       // reads with this number or later fail
  int64_t failReadOnly = -1;       // only the read with this number fails
  int64_t shortReadLimit = -1;     // reads deliver at most this many bytes
  bool scribbleOnFailure = false;  // a failing read leaves junk in the buffer
  bool failSeekToEnd = false;
  bool failTell = false;

  // What the filter asked for.
  uint32_t reads = 0;
  uint32_t seeks = 0;
  uint32_t failedSeeks = 0;
  uint32_t faults = 0;  // reads or seeks that failed on purpose

  static Stream *Of(HostStreamIo *io) { return static_cast<Stream *>(io->hostReserved0); }

  static int32_t Read(HostStreamIo *io, void *dest, uint32_t count, uint32_t *countRead) {
    Stream *s = Of(io);
    int64_t number = s->reads++;
    if ((s->failReadFrom >= 0 && number >= s->failReadFrom) || number == s->failReadOnly) {
      ++s->faults;
      if (s->scribbleOnFailure) std::memset(dest, 0xA5, count);
      return 1;
    }
    uint64_t left = s->position < s->claimedSize ? s->claimedSize - s->position : 0;
    uint64_t n = count < left ? count : left;
    if (s->shortReadLimit >= 0 && n > static_cast<uint64_t>(s->shortReadLimit)) {
      n = static_cast<uint64_t>(s->shortReadLimit);
    }
    uint64_t held = s->position < s->size ? s->size - s->position : 0;
    if (held > n) held = n;
    if (held > 0) std::memcpy(dest, s->data + s->position, held);
    if (n > held) std::memset(static_cast<uint8_t *>(dest) + held, 0, n - held);
    s->position += static_cast<uint32_t>(n);
    *countRead = static_cast<uint32_t>(n);
    return 0;
  }

  static int32_t Seek(HostStreamIo *io, int32_t origin, int32_t offset) {
    Stream *s = Of(io);
    ++s->seeks;
    if (origin == MDB_SEEK_FROM_END && s->failSeekToEnd) {
      ++s->faults;
      return 1;
    }
    int64_t base = origin == MDB_SEEK_FROM_END ? static_cast<int64_t>(s->claimedSize) : 0;
    int64_t target = base + offset;
    if ((origin != MDB_SEEK_FROM_START && origin != MDB_SEEK_FROM_END) || target < 0 ||
        target > 0xFFFFFFFFll) {
      ++s->failedSeeks;
      return 1;
    }
    s->position = static_cast<uint32_t>(target);
    return 0;
  }

  static int32_t Tell(HostStreamIo *io, uint32_t *position) {
    Stream *s = Of(io);
    if (s->failTell) {
      ++s->faults;
      return 1;
    }
    *position = s->position;
    return 0;
  }

  void Attach(const uint8_t *bytes, uint32_t length) {
    data = bytes;
    size = length;
    claimedSize = length;
    io.hostReserved0 = this;
    io.Read = &Read;
    io.Seek = &Seek;
    io.Tell = &Tell;
    handle.io = &io;
  }

  // Makes the handle's own buffer hold the last `window` bytes of the file
  // and one byte beyond, as a host does whose buffer reaches past the end;
  // the open then measures the file without leaving the buffer.
  void BufferTheEnd(uint32_t window) {
    if (window > size) window = size;
    handle.bufferStart = size - window;
    handle.bufferFill = static_cast<int32_t>(window + 1);
    handle.bufferLeft = handle.bufferFill;
    handle.bufferBase = const_cast<uint8_t *>(data) + (size - window);
    handle.bufferCursor = handle.bufferBase;
  }
};

struct Options {
  uint32_t charSet = 0;
  uint16_t type = MDB_FILTER_TYPE;
  int32_t recordAnswer = 0;   // answer to record breaks
  int32_t sectionAnswer = 1;  // answer to section breaks
  int32_t eofAnswer = 1;      // answer to the end-of-file break
  bool registerBail = true;   // false: SODummy stays in SoBail's slot
  bool bailReturns = false;   // a registered SoBail returns into the filter
  // Record breaks answered with recordAnswer within one step before the host
  // answers 1 all the same, so that a step returns after that many records.
  uint32_t recordsPerStep = 1u << 16;
  // The host utility library's options, answered at the open: with either,
  // bytes below 32 may arrive (kept in text and memos, or in OLE values).
  bool keepControls = false;
  bool binaryValues = false;
  bool wholeValues = false;   // currency and dates sent as stored
  bool systemTables = false;  // the system tables come as sections too
};

class Host;
using ViolationFn = void (*)(Host *host, const char *what);
using BreakHookFn = void (*)(Host *host, int32_t kind);

inline void AbortOnViolation(Host *, const char *what) {
  std::fprintf(stderr, "lean host: %s\n", what);
  std::abort();
}

class Host {
 public:
  Stream stream;
  Options options;
  OpenInfoRecord info{};
  VwProcData *proc = nullptr;
  VwLocalData *local = nullptr;
  ViolationFn violation = &AbortOnViolation;
  BreakHookFn breakHook = nullptr;
  void *context = nullptr;  // the caller's, for the hooks
  // When set, every output call is printed here as it is mixed into the
  // digest (routine number, then its values), for looking into a finding.
  std::FILE *echo = nullptr;

  // Observations.
  uint64_t digest = 1469598103934665603ull;  // FNV-1a over every output call
  uint64_t outputCalls = 0;
  uint32_t bails = 0;
  uint32_t records = 0;   // record breaks since the last section start
  uint32_t sections = 0;  // VwStreamSection calls
  uint32_t recordsInStep = 0;
  int32_t lastBreak = 0;  // kind of the last break of the last step
  bool sectionBreakInStep = false;
  bool endOfFile = false;  // the end-of-file break has come
  bool bailedInStep = false;

  Host() = default;
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;
  ~Host() { Finish(); }

  // Makes the record and the local object and registers the routines.
  bool Start(const uint8_t *bytes, uint32_t length, const Options &opts) {
    options = opts;
    stream.Attach(bytes, length);
    proc = VwAllocProc();
    if (proc == nullptr) return false;
    VwLocalUp(0, &local, proc);
    routinetable::RoutineTable routines = routinetable::RoutinesOf<Host>();
    if (!options.registerBail) routines.soBail = nullptr;
    routinetable::RegisterRoutines(routines, proc);
    VwSetUser(reinterpret_cast<uint64_t>(this), 0x5EC0D, proc);
    info.charSet = options.charSet;
    return true;
  }

  void Finish() {
    if (proc == nullptr) return;
    VwStreamClose();
    uint64_t value = 0;
    VwLocalDown(local, &value);
    VwFreeProc(proc);
    proc = nullptr;
    local = nullptr;
  }

  static void SetOption(uint32_t option, bool on) {
    const uint32_t word = 1;
    UTSetGlobalOption(option, &word, on ? sizeof word : 0);
  }

  // The steps. Each answers false when SoBail left the filter by jumping
  // back here; the filter must not be called again after that.
  int32_t Open() {
    BeginStep();
    inOpen_ = true;
    volatile int32_t r = MDB_OPEN_NOT_THIS_TYPE;
    SetOption(MDB_OPTION_KEEP_CONTROLS, options.keepControls);
    SetOption(MDB_OPTION_BINARY_VALUES, options.binaryValues);
    SetOption(MDB_OPTION_WHOLE_VALUES, options.wholeValues);
    SetOption(MDB_OPTION_SYSTEM_TABLES, options.systemTables);
    if (setjmp(bailJump_) == 0) {
      r = VwStreamOpen(&stream.handle, options.type, nullptr, &info, proc);
    }
    // Forgotten again, so that they reach no other host.
    SetOption(MDB_OPTION_KEEP_CONTROLS, false);
    SetOption(MDB_OPTION_BINARY_VALUES, false);
    SetOption(MDB_OPTION_WHOLE_VALUES, false);
    SetOption(MDB_OPTION_SYSTEM_TABLES, false);
    inOpen_ = false;
    EndStep();
    return r;
  }

  bool Section() {
    BeginStep();
    ++sections;
    records = 0;
    if (setjmp(bailJump_) != 0) return EndStep(), false;
    VwStreamSection(&stream.handle, proc);
    return EndStep(), true;
  }

  bool Read() {
    BeginStep();
    breakWord_ = 0;
    if (setjmp(bailJump_) != 0) return EndStep(), false;
    VwStreamRead(&stream.handle, proc);
    return EndStep(), true;
  }

  bool ReadRecord(uint32_t breakWord) {
    BeginStep();
    breakWord_ = breakWord;
    if (setjmp(bailJump_) != 0) return EndStep(), false;
    VwStreamReadRecord(&stream.handle, breakWord, proc);
    return EndStep(), true;
  }

  // A saved position: what a host keeps to come back to a place.
  struct Position {
    uint8_t save[MDB_SAVE_BLOCK_SIZE];
    uint8_t section[MDB_SECTION_BLOCK_SIZE];
  };

  void Save(Position *at) {
    BeginStep();
    VwStreamTell(&stream.handle, proc);
    VwGetData(at->save, proc);
    VwGetSectionData(at->section, proc);
    EndStep();
  }

  bool Restore(const Position &at) {
    BeginStep();
    VwSetData(at.save, proc);
    VwSetSectionData(at.section, proc);
    if (setjmp(bailJump_) != 0) return EndStep(), false;
    VwStreamSeek(&stream.handle, proc);
    return EndStep(), true;
  }

 private:
  friend constexpr routinetable::RoutineTable routinetable::RoutinesOf<Host>();

  void BeginStep() {
    if (echo != nullptr) std::fprintf(echo, "\n-- step");
    if (!options.registerBail) {
      // A bail the host cannot see (SODummy in its slot) may have cut the
      // last step short inside a text, a memo or the field descriptions.
      inText_ = false;
      inFieldInfo_ = false;
      memoPending_ = false;
    }
    inStep_ = true;
    bailedInStep = false;
    recordsInStep = 0;
    lastBreak = 0;
    sectionBreakInStep = false;
  }
  void EndStep() { inStep_ = false; }

  static Host *Of(uint64_t user1) { return reinterpret_cast<Host *>(user1); }

  // Every routine starts here: the call must come from inside a step, and
  // not after a SoBail that returned.
  static Host *Enter(uint64_t user1, uint64_t user2, uint32_t routine) {
    Host *h = Of(user1);
    if (user2 != 0x5EC0D) h->violation(h, "an output call without the second user word");
    if (!h->inStep_) h->violation(h, "an output call outside every step");
    if (h->bailedInStep) h->violation(h, "an output call after SoBail returned");
    if (h->inOpen_) h->violation(h, "an output call during the open");
    if (h->memoPending_ && routine != SO_VAR_FIELD_MORE && routine != SO_BAIL) {
      h->violation(h, "a memo value ended without its last chunk");
    }
    ++h->outputCalls;
    if (h->echo != nullptr) std::fprintf(h->echo, "\n%u:", routine);
    h->Mix(routine);
    return h;
  }

  void Mix(uint64_t v) {
    if (echo != nullptr) std::fprintf(echo, " %llx", static_cast<unsigned long long>(v));
    for (int i = 0; i < 8; ++i) {
      digest ^= (v >> (8 * i)) & 0xFF;
      digest *= 1099511628211ull;
    }
  }
  void MixBytes(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    if (echo != nullptr) std::fprintf(echo, " [%zu bytes]", n);
    for (size_t i = 0; i < n; ++i) {
      if (echo != nullptr) std::fprintf(echo, " %02x", b[i]);
      digest ^= b[i];
      digest *= 1099511628211ull;
    }
  }

  static void Char(uint32_t c, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_CHAR);
    if (!h->inText_) h->violation(h, "SoChar outside a text value");
    if (c > 0xFFFF) h->violation(h, "SoChar with more than 16 bits");
    // Bytes up to 32 arrive as blanks, alone or as the second of a pair.
    if (!h->options.keepControls && (c < 32 || (c > 0xFF && (c & 0xFF) < 32))) {
      h->violation(h, "SoChar with a control byte");
    }
    h->Mix(c);
  }
  static void Special(int32_t code, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_SPECIAL);
    if (!h->inText_ || code != 13) h->violation(h, "SoSpecial other than the end of a text");
    h->inText_ = false;
  }
  static void TextBegin(uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_TEXT_BEGIN);
    if (h->inText_) h->violation(h, "SoTextBegin inside a text value");
    h->inText_ = true;
  }
  static int32_t Break(int32_t kind, uint32_t word, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_BREAK);
    if (h->inText_) h->violation(h, "a break inside a text value");
    if (word != h->breakWord_) h->violation(h, "a break with another break word");
    h->Mix(static_cast<uint32_t>(kind));
    h->lastBreak = kind;
    if (h->breakHook != nullptr) h->breakHook(h, kind);
    switch (kind) {
      case MDB_BREAK_RECORD:
        ++h->records;
        if (++h->recordsInStep >= h->options.recordsPerStep) return 1;
        return h->options.recordAnswer;
      case MDB_BREAK_SECTION:
        h->sectionBreakInStep = true;
        return h->options.sectionAnswer;
      case MDB_BREAK_EOF:
        h->endOfFile = true;
        return h->options.eofAnswer;
      default:
        h->violation(h, "a break of an unknown kind");
        return 1;
    }
  }
  static void Field(const void *v, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_FIELD);
    if (h->inText_) h->violation(h, "SoField inside a text value");
    // Every value is at least a 32-bit word.
    if (v != nullptr) h->MixBytes(v, 4);
  }
  static void VarField(const void *p, uint32_t n, uint32_t more, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_VAR_FIELD);
    h->Chunk(p, n, more);
  }
  static void VarFieldMore(const void *p, uint32_t n, uint32_t more, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_VAR_FIELD_MORE);
    if (!h->memoPending_) h->violation(h, "SoVarFieldMore without a chunk before it");
    h->Chunk(p, n, more);
  }
  void Chunk(const void *p, uint32_t n, uint32_t more) {
    if (n > 128) violation(this, "a memo chunk of more than 128 bytes");
    if (more > 1) violation(this, "a memo chunk with a more flag other than 0 or 1");
    if (n > 0 && p == nullptr) violation(this, "a memo chunk without bytes");
    const uint8_t *b = static_cast<const uint8_t *>(p);
    const bool controlsMayCome = options.keepControls || options.binaryValues;
    for (uint32_t i = 0; i < n && i < 128 && !controlsMayCome; ++i) {
      if (b[i] < 32) violation(this, "a control byte in a memo chunk");
    }
    if (n > 0 && n <= 128) MixBytes(p, n);
    Mix(n | (more << 16));
    memoPending_ = more != 0;
  }
  static void FieldInfoBegin(uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_FIELD_INFO_BEGIN);
    if (h->inFieldInfo_) h->violation(h, "SoFieldInfoBegin twice");
    h->inFieldInfo_ = true;
  }
  static void FieldInfo(const FieldInfoRecord *info, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_FIELD_INFO);
    if (!h->inFieldInfo_) h->violation(h, "SoFieldInfo outside the field descriptions");
    if (info == nullptr || info->structSize != MDB_FIELD_INFO_SIZE) {
      h->violation(h, "a field description of the wrong size");
      return;
    }
    switch (info->dataType) {
      case MDB_DATA_INTEGER:
      case MDB_DATA_SINGLE:
      case MDB_DATA_DOUBLE:
      case MDB_DATA_EMPTY:
        break;
      case MDB_DATA_CURRENCY64:
        if (!h->options.wholeValues) h->violation(h, "a whole currency without whole values");
      case MDB_DATA_TEXT:
      case MDB_DATA_MEMO:
        break;
      default:
        h->violation(h, "a field description with an unknown data type");
    }
    h->MixBytes(info, sizeof *info);
  }
  static void FieldInfoEnd(uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_FIELD_INFO_END);
    if (!h->inFieldInfo_) h->violation(h, "SoFieldInfoEnd without its begin");
    h->inFieldInfo_ = false;
  }
  static void SectionType(int32_t k, int32_t a, int32_t b, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_SECTION_TYPE);
    h->Mix(static_cast<uint32_t>(k) ^ (static_cast<uint64_t>(a) << 32) ^ static_cast<uint32_t>(b));
  }
  static void SectionName(const char *name, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_SECTION_NAME);
    size_t n = 0;
    while (n < 17 && name[n] != '\0') ++n;
    if (n > 16) h->violation(h, "a table name of more than 16 characters");
    h->MixBytes(name, n);
  }
  static void Bail(int32_t code, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_BAIL);
    if (code != MDB_BAIL_DAMAGED) h->violation(h, "SoBail with a code other than 9");
    ++h->bails;
    h->inText_ = false;
    h->inFieldInfo_ = false;
    h->memoPending_ = false;
    if (!h->options.bailReturns) {
      h->inStep_ = false;
      std::longjmp(h->bailJump_, 1);
    }
    h->bailedInStep = true;
  }
  static void CharSet(uint32_t cs, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_CHAR_SET);
    if (cs != h->options.charSet) h->violation(h, "SoCharSet with another character set");
  }
  static void DateBase(int32_t a, int32_t j, int32_t c, int32_t d, uint64_t u1, uint64_t u2) {
    Host *h = Enter(u1, u2, SO_DATE_BASE);
    h->Mix(static_cast<uint32_t>(a) ^ (static_cast<uint64_t>(j) << 32) ^
           static_cast<uint32_t>(c + d));
  }

  std::jmp_buf bailJump_;
  uint32_t breakWord_ = 0;
  bool inStep_ = false;
  bool inOpen_ = false;
  bool inText_ = false;
  bool inFieldInfo_ = false;
  bool memoPending_ = false;
};

}  // namespace leanhost

#endif  // MDBFILTER_TESTS_LEAN_HOST_H

/*
 * Drives the filter over one open file and turns its callbacks into calls on an events object. A
 * session is built, opened, and then run from the start or resumed at a position another session
 * kept. Calls that may be left early go through Call, which sets a jump target; a callback that
 * fails or bails jumps back there, and a handler's exception waits in pending_ until the filter's
 * frames are gone. GoOnAfterTable builds on this: it replaces a session that gave up with a fresh
 * one on the same stream.
 */
#include "reading/filter_session.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "mdbfilter/hostutil.h"

#include "io/file_stream.h"
#include "reading/file_layout.h"
#include "system/host_error.h"

namespace mdbhost {

namespace {

constexpr int32_t kBreakAnswerStop = 1;  // section and end-of-file breaks

// Opens run one at a time, each with the options it was given.
std::mutex &OpenLock() {
  // One lock for all sessions, because OptionScope changes words that are global. Two overlapping
  // opens could each save the other's words and put the wrong ones back.
  static std::mutex lock;
  return lock;
}

// A session's own options for the length of its open: the host's words
// set for all are put back afterwards.
class OptionScope {
 public:
  explicit OptionScope(const std::optional<OpenOptions> &options) {
    if (!options) return;
    Set(0, MDB_OPTION_KEEP_CONTROLS, options->keepControls);
    Set(1, MDB_OPTION_BINARY_VALUES, options->binaryValues);
    Set(2, MDB_OPTION_WHOLE_VALUES, options->wholeValues);
    Set(3, MDB_OPTION_SYSTEM_TABLES, options->systemTables);
    active_ = true;
  }
  ~OptionScope() {
    if (!active_) return;
    for (const Saved &s : saved_) {
      // A word that had no answer before is set with size 0, the same form Set uses for an option
      // that is off.
      UTSetGlobalOption(s.option, &s.word, s.answered ? sizeof s.word : 0);
    }
  }
  OptionScope(const OptionScope &) = delete;
  OptionScope &operator=(const OptionScope &) = delete;

 private:
  struct Saved {
    uint32_t option = 0;
    uint32_t word = 0;
    bool answered = false;
  };
  // The old word is saved before the new one is written. On is the word 1 with its size, off is
  // size 0; a return of 0 from UTGetGlobalOption counts as an answer.
  void Set(size_t i, uint32_t option, bool on) {
    Saved &s = saved_[i];
    s.option = option;
    uint32_t size = sizeof s.word;
    s.answered = UTGetGlobalOption(option, &s.word, &size) == 0;
    const uint32_t word = 1;
    UTSetGlobalOption(option, &word, on ? sizeof word : 0);
  }
  Saved saved_[4];
  bool active_ = false;
};

template <typename Fn>
SoRoutine AsRoutine(Fn fn) {
  // The routines differ in their parameters but are registered through one type, so the filter has
  // to call each with the signature that belongs to its code.
  return reinterpret_cast<SoRoutine>(fn);
}

}  // namespace

// The routines the filter calls; user1 is the session. Each hands the call to
// the events object, and leaves the filter for the driver when the handler
// failed, so that no exception ever crosses the filter's frames.
struct FilterSession::Routines {
  static FilterSession *Of(uint64_t user1) { return reinterpret_cast<FilterSession *>(user1); }

  template <typename Handler>
  static void Deliver(uint64_t user1, const Handler &handler) {
    // Once an exception is pending no further handler runs; the call only tries to leave again.
    // The jump is made after the catch block has ended, and the handlers capture plain words and
    // pointers, so it skips no destructor. Outside Call, Escape returns and the exception waits.
    FilterSession *s = Of(user1);
    if (!s->pending_) {
      try {
        handler(s->events_);
      } catch (...) {
        s->pending_ = std::current_exception();
      }
    }
    if (s->pending_) s->Escape();
  }

  static void Char(uint32_t c, uint64_t u1, uint64_t) {
    Deliver(u1, [c](FilterEvents &e) { e.Char(c); });
  }
  static void Special(int32_t code, uint64_t u1, uint64_t) {
    Deliver(u1, [code](FilterEvents &e) { e.Special(code); });
  }
  static int32_t Break(int32_t kind, uint32_t word, uint64_t u1, uint64_t) {
    Deliver(u1, [kind, word](FilterEvents &e) { e.Break(kind, word); });
    FilterSession *s = Of(u1);
    // Drive reads this after the call to tell whether a new section must be started or the file
    // has ended.
    s->lastBreak_ = kind;
    // When the events want the table passed over, a record break stops the filter too. That brings
    // control back to Drive, which marks the save block between two calls.
    if (kind != MDB_BREAK_RECORD || s->events_.PassOverTable()) return kBreakAnswerStop;
    return static_cast<int32_t>(s->recordBreakAnswer_);
  }
  static void Field(const void *value, uint64_t u1, uint64_t) {
    Deliver(u1, [value](FilterEvents &e) { e.Field(value); });
  }
  static void VarField(const void *chunk, uint32_t count, uint32_t more, uint64_t u1, uint64_t) {
    Deliver(u1, [=](FilterEvents &e) { e.VarField(chunk, count, more); });
  }
  static void VarFieldMore(const void *chunk, uint32_t count, uint32_t more, uint64_t u1,
                           uint64_t) {
    Deliver(u1, [=](FilterEvents &e) { e.VarFieldMore(chunk, count, more); });
  }
  static void FieldInfoBegin(uint64_t u1, uint64_t) {
    Deliver(u1, [](FilterEvents &e) { e.FieldInfoBegin(); });
  }
  static void FieldInfo(const FieldInfoRecord *info, uint64_t u1, uint64_t) {
    Deliver(u1, [info](FilterEvents &e) { e.FieldInfo(*info); });
  }
  static void FieldInfoEnd(uint64_t u1, uint64_t) {
    Deliver(u1, [](FilterEvents &e) { e.FieldInfoEnd(); });
  }
  static void SectionType(int32_t kind, int32_t a, int32_t b, uint64_t u1, uint64_t) {
    Deliver(u1, [=](FilterEvents &e) { e.SectionType(kind, a, b); });
  }
  static void SectionName(const char *name, uint64_t u1, uint64_t) {
    Deliver(u1, [name](FilterEvents &e) { e.SectionName(name); });
  }
  static void Bail(int32_t code, uint64_t u1, uint64_t) {
    FilterSession *s = Of(u1);
    // Set before the event is delivered, since Deliver may not come back. The Escape at the end
    // leaves the filter even when the handler was content.
    s->bailed_ = true;
    s->bailCode_ = code;
    Deliver(u1, [code](FilterEvents &e) { e.Bail(code); });
    s->Escape();
  }
  static void CharSet(uint32_t charSet, uint64_t u1, uint64_t) {
    Deliver(u1, [charSet](FilterEvents &e) { e.CharSet(charSet); });
  }
  static void DateBase(int32_t a, int32_t julianDay, int32_t c, int32_t d, uint64_t u1, uint64_t) {
    Deliver(u1, [=](FilterEvents &e) { e.DateBase(a, julianDay, c, d); });
  }
  static void TextBegin(uint64_t u1, uint64_t) {
    Deliver(u1, [](FilterEvents &e) { e.TextBegin(); });
  }
};

FilterSession::FilterSession(const FilterLibrary &library, FilterEvents &events)
    : entries_(library.entries()), typeNumber_(library.typeNumber()), events_(events) {
  proc_ = entries_.allocProc();
  if (proc_ == nullptr) throw HostError(ExitCode::kFailure, "the filter has no memory for a file");
  // VwLocalUp resets every routine slot, so the registrations follow it.
  entries_.localUp(0, &local_, proc_);
  const FilterEntries &e = entries_;
  e.setSoRtn(SO_CHAR, AsRoutine(&Routines::Char), proc_);
  e.setSoRtn(SO_SPECIAL, AsRoutine(&Routines::Special), proc_);
  e.setSoRtn(SO_BREAK, AsRoutine(&Routines::Break), proc_);
  e.setSoRtn(SO_FIELD, AsRoutine(&Routines::Field), proc_);
  e.setSoRtn(SO_VAR_FIELD, AsRoutine(&Routines::VarField), proc_);
  e.setSoRtn(SO_VAR_FIELD_MORE, AsRoutine(&Routines::VarFieldMore), proc_);
  e.setSoRtn(SO_FIELD_INFO_BEGIN, AsRoutine(&Routines::FieldInfoBegin), proc_);
  e.setSoRtn(SO_FIELD_INFO, AsRoutine(&Routines::FieldInfo), proc_);
  e.setSoRtn(SO_FIELD_INFO_END, AsRoutine(&Routines::FieldInfoEnd), proc_);
  e.setSoRtn(SO_SECTION_TYPE, AsRoutine(&Routines::SectionType), proc_);
  e.setSoRtn(SO_SECTION_NAME, AsRoutine(&Routines::SectionName), proc_);
  e.setSoRtn(SO_BAIL, AsRoutine(&Routines::Bail), proc_);
  e.setSoRtn(SO_CHAR_SET, AsRoutine(&Routines::CharSet), proc_);
  e.setSoRtn(SO_DATE_BASE, AsRoutine(&Routines::DateBase), proc_);
  e.setSoRtn(SO_TEXT_BEGIN, AsRoutine(&Routines::TextBegin), proc_);
  // The filter gets the session's address as its user word, so the session must stay where it is
  // for as long as routines can be called.
  e.setUser(reinterpret_cast<uint64_t>(this), 0, proc_);
}

FilterSession::~FilterSession() {
  // VwStreamClose is the do-nothing routine (SODummy under a second name),
  // which takes any arguments: it is called as the function of none that it
  // is, not through the two-argument type of its table slot.
  if (stream_ != nullptr) reinterpret_cast<void (*)()>(entries_.streamClose)();
  uint64_t hostValue = 0;
  // What VwLocalUp made is taken down while its proc still exists; the proc is freed last. The
  // word handed back is not used.
  if (local_ != nullptr) entries_.localDown(local_, &hostValue);
  entries_.freeProc(proc_);
}

void FilterSession::Escape() {
  // jump_ is valid only while the Call that set it is still running; a jump after that would land
  // in a dead frame.
  if (inCall_) std::longjmp(jump_, 1);
}

// Returns true when the filter came back by itself and false when a routine jumped out. False does
// not say why: pending_ holds a handler's exception, bailed_ marks a bail, and callers look at
// them in that order.
bool FilterSession::Call(Step step) {
  // Nothing with a destructor lives in this frame: the jump back may skip the
  // filter's frames and the routine that jumped, never ours.
  if (setjmp(jump_) != 0) {
    inCall_ = false;
    return false;
  }
  inCall_ = true;
  HostStream *handle = stream_->handle();
  switch (step) {
    case Step::kOpen:
      openResult_ = entries_.streamOpen(handle, typeNumber_, nullptr, &openInfo_, proc_);
      break;
    case Step::kSection:
      entries_.streamSection(handle, proc_);
      break;
    case Step::kRead:
      entries_.streamRead(handle, proc_);
      break;
    case Step::kSeek:
      entries_.streamSeek(handle, proc_);
      break;
  }
  inCall_ = false;
  return true;
}

void FilterSession::RethrowPending() {
  if (pending_) {
    // Cleared before the throw, or Deliver would skip every later handler of this session.
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    std::rethrow_exception(e);
  }
}

int32_t FilterSession::Open(FileStream &stream, uint32_t charSet) {
  std::lock_guard<std::mutex> lock(OpenLock());
  // Declared after the lock and so destroyed before it: the global words are put back while other
  // opens still wait.
  OptionScope options(openOptions_);
  stream_ = &stream;
  openInfo_ = OpenInfoRecord{};
  openInfo_.charSet = charSet;
  stream.BeginOpening(layout::kVariantTestPage);
  bool called = Call(Step::kOpen);
  // Stands outside Call, so it runs also when the open was left by a jump.
  stream.EndOpening();
  if (!called) {
    RethrowPending();
    // The open calls no routine; a bail here still means a damaged file.
    return MDB_OPEN_NOT_THIS_TYPE;
  }
  return openResult_;
}

FilterSession::Outcome FilterSession::Run(long readLimit) {
  return Drive(true, readLimit);
}

bool FilterSession::PositionBeforeSection(Position *at) const {
  // False until Drive has begun a section in this session. A resumed session that bails before its
  // next section has no position of its own, which ends GoOnAfterTable's attempts.
  if (!havePosition_) return false;
  *at = beforeSection_;
  return true;
}

FilterSession::Outcome FilterSession::ResumeAfter(const Position &at, long readLimit) {
  // Works on a copy, so the caller's position keeps its data page. The blocks go in first and the
  // seek follows, the reverse of the tell and copy in Drive. Driving then begins with a read; a
  // section is started only after a section break.
  Position restored = at;
  restored.save.dataPage = 0;
  entries_.setData(&restored.save, proc_);
  entries_.setSectionData(&restored.section, proc_);
  if (!Call(Step::kSeek)) {
    RethrowPending();
    return Outcome::kBailed;
  }
  return Drive(false, readLimit);
}

// Only reads count against the limit, not section starts. A file of two tables may go section,
// read (record break), read (section break), section, read (end of file): three reads, so a limit
// of 3 finishes it and a limit of 2 gives kReadLimit.
FilterSession::Outcome FilterSession::Drive(bool needSection, long readLimit) {
  for (long reads = 0; reads < readLimit;) {
    if (needSection) {
      // Kept for a salvage: where the walk stands before this section.
      entries_.streamTell(stream_->handle(), proc_);
      entries_.getData(&beforeSection_.save, proc_);
      entries_.getSectionData(&beforeSection_.section, proc_);
      havePosition_ = true;
      // Position and count are taken before the call, so a section whose start fails is counted
      // and can still be gone on from.
      ++sectionsStarted_;
      if (!Call(Step::kSection)) break;
      needSection = false;
      // Called with no filter frame on the stack, so an exception from it goes straight to the
      // caller.
      events_.SectionStarted(sectionColumns());
    }
    if (events_.PassOverTable()) PassOver();
    // Without this, a read that makes no break would be taken for a repeat of the last one.
    lastBreak_ = 0;
    if (!Call(Step::kRead)) break;
    ++reads;
    if (lastBreak_ == MDB_BREAK_EOF) return Outcome::kFinished;
    if (lastBreak_ == MDB_BREAK_SECTION) needSection = true;
  }
  RethrowPending();
  return bailed_ ? Outcome::kBailed : Outcome::kReadLimit;
}

void FilterSession::PassOver() {
  // Between calls, the one change a host may make to the save block.
  VwSaveData save{};
  entries_.getData(&save, proc_);
  // Writes only over the plain state, so an end the filter has already noted, or an earlier mark
  // of this method, stays. The other fields go back as they were read.
  if (save.endOfTable != MDB_END_OF_TABLE_NO) return;
  save.endOfTable = MDB_END_OF_TABLE_PASS_OVER;
  entries_.setData(&save, proc_);
}

SavedPosition FilterSession::savedPosition() const {
  VwSaveData save{};
  entries_.getData(&save, proc_);
  SavedPosition p;
  p.dbFormat = save.dbFormat;
  p.fileSize = save.fileSize;
  return p;
}

SectionColumns FilterSession::sectionColumns() const {
  SectionColumns c;
  entries_.getSectionData(&c.block, proc_);
  c.dbFormat = savedPosition().dbFormat;
  return c;
}

// Returns true when the new session ran, with its outcome, which may be kBailed again; the caller
// can then call once more. It returns false when no section was begun, the position was tried
// before, or the file does not open again.
bool GoOnAfterTable(std::unique_ptr<FilterSession> &session, const FilterLibrary &library,
                    FilterEvents &events, FileStream &stream, uint32_t charSet,
                    std::vector<FilterSession::Position> &tried, FilterSession::Outcome *outcome) {
  FilterSession::Position at;
  if (!session->PositionBeforeSection(&at)) return false;
  for (const FilterSession::Position &p : tried) {
    // A position met a second time means the last attempt got no further. Stopping here keeps a
    // damaged file from being resumed at the same place without end.
    if (std::memcmp(&p, &at, sizeof at) == 0) return false;
  }
  tried.push_back(at);
  // Copied out first, because the assignment below destroys the old session and its options with
  // it.
  const std::optional<OpenOptions> options = session->openOptions();
  session = std::make_unique<FilterSession>(library, events);
  if (options) session->set_openOptions(*options);
  // The old session is gone by now, so after a failed open the caller holds the new one, which has
  // read nothing.
  if (session->Open(stream, charSet) != MDB_OPEN_OK) return false;
  *outcome = session->ResumeAfter(at);
  return true;
}

}  // namespace mdbhost

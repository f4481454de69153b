// One file read through the filter: the instance record and its local
// object, the output routines registered by number, and the driver that runs
// the lifecycle (open, then per section VwStreamSection and VwStreamRead) and
// turns every output call into a call of a FilterEvents object.
//
// Break answers: record breaks get the session's record answer (0 unless
// told; 1 once the events pass over the rest of the table), section and
// end-of-file breaks 1, so VwStreamRead returns at each of
// them and the driver starts the next section with VwStreamSection. Whenever
// VwStreamRead returns without a section or end break it is called again, up
// to a bound.
//
// SoBail never returns into the filter: it jumps back to the driver. So does
// any output routine whose handler throws; the exception is raised again
// once the driver is back in ordinary C++ code.
#ifndef MDBFILTER_HOST_FILTER_SESSION_H
#define MDBFILTER_HOST_FILTER_SESSION_H

#include <csetjmp>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "mdbfilter/mdbfilter.h"
#include "reading/filter_library.h"

namespace mdbhost {

class FileStream;

// The section block (copied out with VwGetSectionData), whose column table
// gives each column's Access type, with the variant that tells which of its
// entries hold a field (MdbColumnEntryFrom).
struct SectionColumns {
  uint16_t dbFormat = 0;  // of the save block, at the same moment
  VwSectionData block = {};
};

// The output routines as a host sees them, one method per routine.
class FilterEvents {
 public:
  virtual ~FilterEvents() = default;
  // Not a routine: called when VwStreamSection has returned, with the
  // section's column table.
  virtual void SectionStarted(const SectionColumns &) {}
  virtual void SectionType(int32_t, int32_t, int32_t) {}
  virtual void CharSet(uint32_t) {}
  virtual void SectionName(const char *) {}
  virtual void FieldInfoBegin() {}
  virtual void FieldInfo(const FieldInfoRecord &) {}
  virtual void FieldInfoEnd() {}
  virtual void DateBase(int32_t, int32_t, int32_t, int32_t) {}
  virtual void Field(const void *) {}
  virtual void TextBegin() {}
  virtual void Char(uint32_t) {}
  virtual void Special(int32_t) {}
  virtual void VarField(const void *, uint32_t, uint32_t) {}
  virtual void VarFieldMore(const void *, uint32_t, uint32_t) {}
  virtual void Break(int32_t, uint32_t) {}
  virtual void Bail(int32_t) {}
  // Not a routine: asked at each record break and before each VwStreamRead.
  // True passes over the rest of the current table: the record break is
  // answered 1 so that VwStreamRead returns, and before the next one the
  // save block's endOfTable is set to MDB_END_OF_TABLE_PASS_OVER, after which
  // the filter reads none of the table's rows and sends the section break
  // (or the end-of-file break). Stays true until that break has come.
  virtual bool PassOverTable() { return false; }
};

// The options the filter asks of the host utility library when it opens a
// file (MDB_OPTION_...). A session given them opens with these instead of
// those the host set for every file (SetReaderOptions); the filter reads them
// during the open alone, and opens run one at a time, so sessions of
// several threads may open with different ones.
struct OpenOptions {
  bool keepControls = false;
  bool binaryValues = false;
  bool wholeValues = false;
  bool systemTables = false;
};

// The save block's fields a host may look at (copied out with VwGetData).
struct SavedPosition {
  uint16_t dbFormat = 0;
  uint32_t fileSize = 0;
};

class FilterSession {
 public:
  enum class Outcome {
    kFinished,   // the end-of-file break was sent and answered
    kBailed,     // the filter called SoBail
    kReadLimit,  // VwStreamRead was called the maximum number of times
  };
  static constexpr long kDefaultReadLimit = 1000000;

  FilterSession(const FilterLibrary &library, FilterEvents &events);
  ~FilterSession();
  FilterSession(const FilterSession &) = delete;
  FilterSession &operator=(const FilterSession &) = delete;

  void set_recordBreakAnswer(uint32_t answer) { recordBreakAnswer_ = answer; }
  void set_openOptions(const OpenOptions &options) { openOptions_ = options; }
  const std::optional<OpenOptions> &openOptions() const { return openOptions_; }

  // VwStreamOpen with the charSet word in the open info; answers its result.
  int32_t Open(FileStream &stream, uint32_t charSet);
  // Reads every section to the end of the file, a bail or the read limit.
  // Rethrows what an event handler threw.
  Outcome Run(long readLimit = kDefaultReadLimit);

  // A reading position as a host keeps it (VwGetData, VwGetSectionData).
  struct Position {
    VwSaveData save;
    VwSectionData section;
  };
  // The position just before the last section was started: the catalog
  // walk already stands behind that table's row. False before any section.
  bool PositionBeforeSection(Position *at) const;
  // Salvage after the filter gave up inside a table: from a position saved
  // before that table's section, on a freshly opened file, the reading goes
  // on with the table after it. The position is restored with no data page
  // in hand (page 0 is never one), so the first VwStreamRead finds that the
  // table is over and the catalog walk moves on to the next table.
  Outcome ResumeAfter(const Position &at, long readLimit = kDefaultReadLimit);
  // Sections started by Run or ResumeAfter.
  int sectionsStarted() const { return sectionsStarted_; }

  int32_t bailCode() const { return bailCode_; }
  SavedPosition savedPosition() const;
  SectionColumns sectionColumns() const;
  const OpenInfoRecord &openInfo() const { return openInfo_; }

 private:
  struct Routines;
  enum class Step { kOpen, kSection, kRead, kSeek };

  Outcome Drive(bool needSection, long readLimit);
  // Marks the rest of the current table to be passed over, when it has rows
  // left (endOfTable 0; a table already ended is left as it is).
  void PassOver();

  // Calls one entry point with the jump back armed; false when the call was
  // left through SoBail or a failed event handler.
  bool Call(Step step);
  // Leaves the filter for the driver, when a call is running.
  void Escape();
  void RethrowPending();

  const FilterEntries &entries_;
  uint16_t typeNumber_;
  FilterEvents &events_;
  VwProcData *proc_ = nullptr;
  VwLocalData *local_ = nullptr;
  FileStream *stream_ = nullptr;
  OpenInfoRecord openInfo_{};
  int32_t openResult_ = 0;
  uint32_t recordBreakAnswer_ = 0;
  std::optional<OpenOptions> openOptions_;

  std::jmp_buf jump_;
  bool inCall_ = false;
  bool bailed_ = false;
  int32_t bailCode_ = 0;
  std::exception_ptr pending_;
  int32_t lastBreak_ = 0;  // kind of the last break of the running read
  bool havePosition_ = false;
  Position beforeSection_{};
  int sectionsStarted_ = 0;
};

// Goes on past a table the filter gave up in, as a salvage does: from the
// position saved before that table's section, in a new session on the file
// opened again (with the same open options), with the table after it. `tried` keeps the positions
// gone on from, since one tried before would lead round in a circle. False when there is no
// position to go on from, it was tried before, or the file does not open again; else `*outcome` is
// the new session's.
bool GoOnAfterTable(std::unique_ptr<FilterSession> &session, const FilterLibrary &library,
                    FilterEvents &events, FileStream &stream, uint32_t charSet,
                    std::vector<FilterSession::Position> &tried, FilterSession::Outcome *outcome);

}  // namespace mdbhost

#endif

// The built library, loaded as a host loads it, on databases damaged where
// the field pass and the record reader look: the damage path runs inside
// the loaded module, through its own entry points. Whatever the host's
// SoBail does (jump back to the host, return into the filter, or not be
// registered at all), the entry point that met the damage makes no further
// output call and reads nothing more, and the host can go on using the
// library.
#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "fixture/database_writer.h"
#include "fixture/description.h"
#include "formats/trace_format.h"
#include "mdbfilter/mdbfilter.h"
#include "rig/loaded_library.h"
#include "rig/routine_adapter.h"
#include "rig/test_host.h"
#include "rig/trace_routines.h"

namespace {

using testhost::Lines;

enum class HostBail { kJumpsOut, kReturns, kNotRegistered };

// The entry points, from the table VwGetRtns fills.
struct Entries {
  VwAllocProcFn allocProc = nullptr;
  VwFreeProcFn freeProc = nullptr;
  VwLocalUpFn localUp = nullptr;
  VwLocalDownFn localDown = nullptr;
  VwSetSoRtnFn setSoRtn = nullptr;
  VwSetUserFn setUser = nullptr;
  VwStreamOpenFn open = nullptr;
  VwStreamFn section = nullptr;
  VwStreamFn read = nullptr;
  VwStreamCloseFn close = nullptr;

  explicit Entries(const testhost::LoadedLibrary &lib) {
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(lib.Find("VwGetRtns"));
    if (getRtns == nullptr) return;
    void *table[MDB_RTN_TABLE_MIN_ENTRIES] = {};
    getRtns(table, MDB_RTN_TABLE_MIN_ENTRIES);
    allocProc = reinterpret_cast<VwAllocProcFn>(table[VW_RTN_ALLOC_PROC]);
    freeProc = reinterpret_cast<VwFreeProcFn>(table[VW_RTN_FREE_PROC]);
    localUp = reinterpret_cast<VwLocalUpFn>(table[VW_RTN_LOCAL_UP]);
    localDown = reinterpret_cast<VwLocalDownFn>(table[VW_RTN_LOCAL_DOWN]);
    setSoRtn = reinterpret_cast<VwSetSoRtnFn>(table[VW_RTN_SET_SO_RTN]);
    setUser = reinterpret_cast<VwSetUserFn>(table[VW_RTN_SET_USER]);
    open = reinterpret_cast<VwStreamOpenFn>(table[VW_RTN_STREAM_OPEN]);
    section = reinterpret_cast<VwStreamFn>(table[VW_RTN_STREAM_SECTION]);
    read = reinterpret_cast<VwStreamFn>(table[VW_RTN_STREAM_READ]);
    close = reinterpret_cast<VwStreamCloseFn>(table[VW_RTN_STREAM_CLOSE]);
  }
  bool complete() const {
    return allocProc && freeProc && localUp && localDown && setSoRtn && setUser && open &&
           section && read && close;
  }
};

// A host of the loaded library: every output call becomes a trace line.
struct RecordingHost {
  explicit RecordingHost(HostBail bailMode)
      : bail(bailMode), traceWriter([this](std::string_view line) { lines.emplace_back(line); }) {}

  HostBail bail;
  mdbtrace::TraceWriter traceWriter;
  Lines lines;
  std::jmp_buf driver;
  bool inCall = false;
  int bails = 0;
  bool endOfFile = false;

  // The recording routines (rig/trace_routines.h).
  mdbtrace::TraceWriter &trace() { return traceWriter; }
  int32_t AnswerBreak(int32_t kind) {
    if (kind == MDB_BREAK_EOF) endOfFile = true;
    return kind == MDB_BREAK_RECORD ? 0 : 1;
  }
  void AfterBail(int32_t) {
    ++bails;
    if (bail == HostBail::kJumpsOut && inCall) std::longjmp(driver, 1);
  }

  void Register(const Entries &e, VwProcData *proc) {
    routinetable::RoutineTable routines =
        routinetable::RoutinesOf<testhost::TraceRoutines<RecordingHost>>();
    if (bail == HostBail::kNotRegistered) routines.soBail = nullptr;
    routinetable::RegisterRoutines(routines, proc, e.setSoRtn);
    e.setUser(reinterpret_cast<uint64_t>(this), 0, proc);
  }

  // Calls a stream entry point; true when SoBail jumped back here.
  bool Drive(VwStreamFn entry, HostStream *stream, VwProcData *proc, int32_t *result) {
    inCall = true;
    if (setjmp(driver) != 0) {
      inCall = false;
      return true;
    }
    *result = entry(stream, proc);
    inCall = false;
    return false;
  }
};

// What a host saw of one run: the lines, how the run ended, how much of the
// file was read.
struct HostRun {
  Lines lines;
  bool jumpedOut = false;
  bool returned = false;  // the entry point that met the damage returned
  int bails = 0;
  int reads = 0;
  Lines afterwards;  // a returning bail: what the next VwStreamRead sent
};

// Opens the file and reads sections and records until the end-of-file
// break, a jump out of SoBail, or the first entry point whose call met the
// damage (seen from a returning SoBail or, with none, from the lines
// stopping short of that entry point's usual end).
HostRun RunLoaded(const Entries &e, const fixture::Bytes &image, HostBail bail, size_t damageAt) {
  HostRun run;
  RecordingHost host(bail);
  testhost::MemoryStream stream(image);
  VwProcData *proc = e.allocProc();
  if (proc == nullptr) return run;
  VwLocalData *local = nullptr;
  e.localUp(0, &local, proc);
  host.Register(e, proc);
  OpenInfoRecord info{};
  int32_t opened = e.open(&stream.handle, MDB_FILTER_TYPE, nullptr, &info, proc);
  host.trace().Open(opened);
  bool sectionNext = true;
  for (int call = 0; opened == MDB_OPEN_OK && call < 50 && !host.endOfFile; ++call) {
    int32_t result = 0;
    VwStreamFn entry = sectionNext ? e.section : e.read;
    const size_t before = host.lines.size();
    if (host.Drive(entry, &stream.handle, proc, &result)) {
      run.jumpedOut = true;
      break;
    }
    // The damage lies in the call whose lines reach damageAt.
    if (host.lines.size() >= damageAt && before < damageAt) {
      run.returned = true;
      if (!sectionNext) {
        const size_t end = host.lines.size();
        host.Drive(e.read, &stream.handle, proc, &result);
        run.afterwards.assign(host.lines.begin() + static_cast<std::ptrdiff_t>(end),
                              host.lines.end());
        host.lines.resize(end);
      }
      break;
    }
    sectionNext = !sectionNext;
  }
  e.close(&stream.handle, proc);
  uint64_t hostValue = 1;
  e.localDown(local, &hostValue);
  e.freeProc(proc);
  run.lines = host.lines;
  run.bails = host.bails;
  run.reads = stream.reads;
  return run;
}

struct DamageCase {
  const char *what;
  const char *description;
  void (*damage)(fixture::Database &db);  // may be null
  Lines ending;                           // the last lines: the bail's two
  Lines next;  // after a returning bail in a record: what the next read sends
};

const DamageCase kCases[] = {
    {"a column name of 41 bytes",
     R"(
table Names41
column ok long
column XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX long
row 1 2
)",
     nullptr,
     {"SectionName \"Names41\"", "FieldInfoBegin",
      "FieldInfo width=12 name=\"ok\" dataType=0 displayKind=0 displayFlags=0x0 displayArg=0 "
      "storage=2",
      "Bail 9", "bailed"},
     {}},
    {"a data row that starts two bytes before the end of its page",
     R"(
table Rows
column N long
row 1
row 2
row 3
)",
     [](fixture::Database &db) {
       db.SetEntry(db.layout.Table("Rows").rows[1].entry,
                   static_cast<uint16_t>(fixture::kFlagRow | (fixture::kPage - 2)));
     },
     {"Field 01000000", "Break 5 0", "Bail 9", "bailed"},
     {"Break 2 0"}},
};

TEST(LoadedFilterBail, TheDamagedCallEndsAtOnceWhateverSoBailDoes) {
  testhost::LoadedLibrary lib;
  ASSERT_NE(lib.handle, nullptr);
  const Entries entries(lib);
  ASSERT_TRUE(entries.complete());

  for (const DamageCase &c : kCases) {
    SCOPED_TRACE(c.what);
    fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(c.description));
    if (c.damage) c.damage(db);

    // The host that jumps out of SoBail shows where the damage lies.
    const HostRun jump = RunLoaded(entries, db.image, HostBail::kJumpsOut, 0);
    ASSERT_TRUE(jump.jumpedOut);
    EXPECT_EQ(jump.bails, 1);
    ASSERT_GE(jump.lines.size(), c.ending.size());
    EXPECT_EQ(
        Lines(jump.lines.end() - static_cast<std::ptrdiff_t>(c.ending.size()), jump.lines.end()),
        c.ending);

    // Without a SoBail the host sees the same calls but the bail's lines.
    const Lines withoutBail(jump.lines.begin(), jump.lines.end() - 2);
    for (HostBail bail : {HostBail::kReturns, HostBail::kNotRegistered}) {
      SCOPED_TRACE(bail == HostBail::kReturns ? "SoBail returns" : "no SoBail");
      // Several rounds: a jump that left the stack or the heap in a bad
      // state fails or crashes a later one.
      for (int round = 0; round < 20; ++round) {
        const HostRun run = RunLoaded(entries, db.image, bail, withoutBail.size());
        EXPECT_FALSE(run.jumpedOut);
        EXPECT_TRUE(run.returned);
        EXPECT_EQ(run.lines, bail == HostBail::kReturns ? jump.lines : withoutBail);
        EXPECT_EQ(run.bails, bail == HostBail::kReturns ? 1 : 0);
        EXPECT_EQ(run.reads, jump.reads) << "the filter read on after the damage";
        EXPECT_EQ(run.afterwards, c.next);
        if (::testing::Test::HasFailure()) break;
      }
    }
  }
}

}  // namespace

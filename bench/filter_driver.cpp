/*
 * Runs one complete pass of the filter over a stream in memory. RunFilter sets up the record and
 * routines and opens the file, ReadSections loops over sections and reads, and the breaks the
 * routines note in DriverState steer that loop.
 */
#include "filter_driver.h"

namespace bench {
namespace {

// The sections after a successful open, up to the end-of-file break. Kept
// apart from RunFilter so that nothing it changes lives across the setjmp.
void ReadSections(MemoryStream &stream, VwProcData *proc, DriverState &state,
                  FilterResult &result) {
  for (;;) {
    VwStreamSection(&stream.handle, proc);
    if (++result.sections == 1) result.firstSection = StreamCounts::Of(stream);
    for (;;) {
      // Cleared before each read, so that a read ending without a break shows as 0 and stops the
      // loop instead of repeating forever.
      state.lastBreak = 0;
      VwStreamRead(&stream.handle, proc);
      if (state.lastBreak == MDB_BREAK_EOF) return;
      if (state.lastBreak == MDB_BREAK_SECTION) break;
      if (state.lastBreak == 0) {
        result.stalled = true;
        return;
      }
    }
  }
}

}  // namespace

FilterResult RunFilter(MemoryStream &stream, const RoutineSet &routines, void *user1) {
  FilterResult result;
  DriverState state;
  VwProcData *proc = VwAllocProc();
  if (!proc) return result;
  VwLocalData *local = nullptr;
  VwLocalUp(0, &local, proc);
  routinetable::RegisterRoutines(routines, proc);
  VwSetUser(reinterpret_cast<uint64_t>(user1), reinterpret_cast<uint64_t>(&state), proc);
  stream.Rewind();
  OpenInfoRecord info{};
  result.openResult = VwStreamOpen(&stream.handle, MDB_FILTER_TYPE, nullptr, &info, proc);
  result.open = StreamCounts::Of(stream);
  if (result.openResult == 0) {
    // LeaveFilter lands here with 1; both paths then go on to the same counts and teardown.
    if (setjmp(state.bail) == 0) {
      ReadSections(stream, proc, state, result);
    } else {
      result.bailed = true;
    }
  }
  result.whole = StreamCounts::Of(stream);
  uint64_t hostValue = 0;
  VwStreamClose();
  VwLocalDown(local, &hostValue);
  VwFreeProc(proc);
  return result;
}

}  // namespace bench

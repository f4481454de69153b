// Drives the filter through the whole lifecycle as a host does, with a set of
// output routines of the caller's choosing: the counting routines of the null
// host, or the recorder whose log the call replay plays back.
#ifndef MDBFILTER_BENCH_FILTER_DRIVER_H
#define MDBFILTER_BENCH_FILTER_DRIVER_H

#include <csetjmp>
#include <cstdint>

#include "bench_stream.h"
#include "mdbfilter/mdbfilter.h"
#include "rig/routine_adapter.h"

namespace bench {

// The routines a host registers, one per routine number the filter calls.
using RoutineSet = routinetable::RoutineTable;

// What the driver keeps while the filter runs; the routines find it through
// the second user word.
struct DriverState {
  int32_t lastBreak = 0;
  std::jmp_buf bail;
};

// The host's answer to a break: go on after a record break, return to the
// host after a section or end-of-file break. Also notes the kind.
inline int32_t AnswerBreak(int32_t kind, uint64_t user2) {
  reinterpret_cast<DriverState *>(user2)->lastBreak = kind;
  return kind == MDB_BREAK_RECORD ? 0 : 1;
}

// Leaves the filter for good, back to the driver.
[[noreturn]] inline void LeaveFilter(uint64_t user2) {
  std::longjmp(reinterpret_cast<DriverState *>(user2)->bail, 1);
}

struct FilterResult {
  int32_t openResult = -1;
  bool bailed = false;
  bool stalled = false;  // VwStreamRead returned without any break
  uint64_t sections = 0;
  StreamCounts open;          // what VwStreamOpen read
  StreamCounts firstSection;  // from the open to the end of the first VwStreamSection
  StreamCounts whole;         // from the open to the end-of-file break
  bool Ok() const { return openResult == 0 && !bailed && !stalled; }
};

// Allocates a record, registers the routines, opens the file and reads every
// section up to the end-of-file break; user1 goes to the routines as the first
// user word.
FilterResult RunFilter(MemoryStream &stream, const RoutineSet &routines, void *user1);

}  // namespace bench

#endif

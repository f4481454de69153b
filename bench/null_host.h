// The null host: output routines that only count their calls (and answer
// breaks as a host does), so that the filter's own cost can be measured.
#ifndef MDBFILTER_BENCH_NULL_HOST_H
#define MDBFILTER_BENCH_NULL_HOST_H

#include <cstdint>

#include "call_kinds.h"
#include "filter_driver.h"

namespace bench {

struct CallCounts {
  uint64_t calls[kCallKinds] = {};
  uint64_t records = 0;  // record breaks

  uint64_t Total() const;
};

// The counting routines; they take a CallCounts as the first user word and the
// driver's state as the second.
const RoutineSet &NullRoutines();

}  // namespace bench

#endif

// A stand-in entry point that reaches the damage path, for the tests of how a
// bail leaves the filter. It is built into the test executable and into a
// module of its own (bail_probe_module.cpp), so that a host's SoBail can also
// jump out across a module boundary, as it does with the loaded filter.
#ifndef MDBFILTER_TESTS_BAIL_PROBE_H
#define MDBFILTER_TESTS_BAIL_PROBE_H

#include <cstdint>

#include "pages/page_read.h"

namespace bailprobe {

struct ProbeRun {
  int32_t depth;        // frames between the entry point and the page read
  int32_t readAt;       // position read in the page buffer; kPageSize is damage
  int32_t afterDamage;  // counts every step taken after that read
};

constexpr int32_t kEndedByDamage = -9;
constexpr int32_t kFinished = 1;
// Bigger than a page of stack, so that every frame is probed page by page on
// Windows and the jump crosses frames of that kind too.
constexpr int kFrameBytes = 5000;

typedef int32_t (*ProbeEntryFn)(VwProcData *proc, ProbeRun *run);

__attribute__((noinline)) inline int32_t Descend(VwProcData *proc, ProbeRun *run, int32_t depth) {
  volatile uint8_t frame[kFrameBytes];
  frame[depth % kFrameBytes] = static_cast<uint8_t>(depth);
  int32_t r = 0;
  if (depth == 0) {
    r = PageU8OrDamage(proc, run->readAt, MDB_HERE);
  } else {
    r = Descend(proc, run, depth - 1);
  }
  ++run->afterDamage;
  return r + frame[depth % kFrameBytes];
}

// Guarded like every exported entry point of the filter.
inline int32_t ProbeEntry(VwProcData *proc, ProbeRun *run) {
  MDB_ENTRY_GUARD(proc, kEndedByDamage);
  Descend(proc, run, run->depth);
  ++run->afterDamage;
  return kFinished;
}

}  // namespace bailprobe

#endif  // MDBFILTER_TESTS_BAIL_PROBE_H

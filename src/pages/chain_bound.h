// The bound on a walk along a chain of pages.
//
// A chain names its next page in each page; a damaged file can make it lead
// back to a page already visited. Two tests end such a walk:
//   - a mark: one page of the walk is remembered, and moved on to the page
//     just reached after the 1st, 2nd, 4th, 8th ... move. Once the walk goes
//     round a circle it comes back to the marked page within about two rounds,
//     so a chain that leads back ends without scanning its pages many times.
//   - a limit: only the pages that ReadPage accepts can be visited (page n
//     needs n * 2048 - 2048 <= fileSize), so a walk that has moved on more
//     often than the file has such pages has gone round a circle.
// The page marked has always been visited already, and a sound chain visits
// each page once, so neither test ever ends a sound chain early.
#ifndef MDBFILTER_PAGES_CHAIN_BOUND_H
#define MDBFILTER_PAGES_CHAIN_BOUND_H

#include <cstdint>

#include "base/proc_data.h"

// Page numbers are 16-bit and 0 ends every chain, so no chain has more
// distinct pages than this.
constexpr uint32_t kMaxChainMoves = 0xFFFF;

// How many moves to a next page a walk may make.
inline uint32_t ChainMoveLimit(const VwProcData *proc) {
  uint32_t readable = proc->save.fileSize / static_cast<uint32_t>(kPageSize) + 1;
  return readable < kMaxChainMoves ? readable : kMaxChainMoves;
}

// The state of one walk: moves made so far and the page marked.
struct ChainWalk {
  uint16_t moves;
  uint16_t mark;
};

// True when moving on to page `next` would go round a circle.
inline bool ChainLeadsBack(const ChainWalk &walk, uint16_t next, const VwProcData *proc) {
  return next == walk.mark || walk.moves >= ChainMoveLimit(proc);
}

// Counts a move to page `next` and moves the mark on when the count is a
// power of two.
inline void ChainMoved(ChainWalk *walk, uint16_t next) {
  if (walk->moves < kMaxChainMoves) ++walk->moves;
  if ((walk->moves & (walk->moves - 1)) == 0) walk->mark = next;
}

#endif  // MDBFILTER_PAGES_CHAIN_BOUND_H

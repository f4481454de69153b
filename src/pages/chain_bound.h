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
// each page once, so neither test ever ends a sound chain early. The walks
// whose pages come once in a sound file also keep every page they moved from
// in a PageSet (below), which finds a chain that leads back at its first
// step back.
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

// The same bound for a walk whose links name a row of a page (the parts of
// a long value, which may share pages): the mark is a link, page * 256 +
// row, and the limit the pages the file has, since each sound part fills a
// page of its own.
struct LinkWalk {
  uint32_t moves;
  uint32_t mark;
};

inline uint32_t LinkKey(uint32_t page, uint8_t row) {
  return page * 256u + row;
}

inline bool LinkLeadsBack(const LinkWalk &walk, uint32_t next, const VwProcData *proc) {
  return next == walk.mark || walk.moves >= ChainMoveLimit(proc);
}

inline void LinkMoved(LinkWalk *walk, uint32_t next) {
  ++walk->moves;  // below the limit, which is at most 0xFFFF
  if ((walk->moves & (walk->moves - 1)) == 0) walk->mark = next;
}

// The pages a walk has met, for the walks whose every page belongs to one
// owner and comes once in a sound file (a table's data pages, the object
// catalog's pages): a move to a page of the set leads back. Pages that can
// never be read (32768 and above) are never in it.
inline void PageSetClear(PageSet *set) {
  for (uint8_t &b : set->bits) b = 0;
}

inline bool PageSetHas(const PageSet &set, uint16_t n) {
  return n < kReadablePages && (set.bits[n >> 3] & (1u << (n & 7))) != 0;
}

inline void PageSetAdd(PageSet *set, uint16_t n) {
  if (n < kReadablePages)
    set->bits[n >> 3] = static_cast<uint8_t>(set->bits[n >> 3] | (1u << (n & 7)));
}

// The set a walk had when it stood on page `at`, given back after the host
// set the save block: emptied, then every page of the chain from `first` up
// to `at` (not included), following the next-page fields alone (the head of
// each page read straight through the host stream, the page buffer left as
// it is). Stops, with what it has, at the end of the chain, at a page that
// cannot be read and where the chain leads back.
void RecallPagesBefore(PageSet *set, uint16_t first, uint16_t at, VwProcData *proc);

#endif  // MDBFILTER_PAGES_CHAIN_BOUND_H

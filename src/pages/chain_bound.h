// How many further pages a walk along a page chain may move to.
//
// A chain of distinct pages cannot be longer than the file has pages, and page
// numbers are 16-bit, so a walk that moves on more often than this has come
// round to a page it has already seen: the chain runs in a circle.
#ifndef MDBFILTER_PAGES_CHAIN_BOUND_H
#define MDBFILTER_PAGES_CHAIN_BOUND_H

#include <cstdint>

#include "interface/proc_data.h"

constexpr uint32_t kPageNumberCount = 0x10000;

inline uint32_t ChainPageBound(uint32_t fileSize) {
  uint32_t pages = fileSize / kPageSize + (fileSize % kPageSize != 0 ? 1 : 0);
  return pages < kPageNumberCount ? pages : kPageNumberCount;
}

#endif  // MDBFILTER_PAGES_CHAIN_BOUND_H

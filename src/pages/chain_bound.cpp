/*
 * Rebuilds a walk's page set by following the next-page links again from the chain's start,
 * reading only page heads.
 */
#include "pages/chain_bound.h"

#include "pages/page_read.h"

void RecallPagesBefore(PageSet *set, uint16_t first, uint16_t at, VwProcData *proc) {
  PageSetClear(set);
  constexpr int32_t kHead = kNextPageOffset + 2;
  ChainWalk walk{0, first};
  for (uint16_t n = first; n != 0 && n != at && !PageSetHas(*set, n);) {
    uint8_t head[kHead] = {};
    if (!PageWithinFile(n, proc) || !ReadPagePart(n, head, kHead, proc)) return;
    PageSetAdd(set, n);
    uint16_t next = 0;
    SpanU16(ByteSpan{head, kHead}, kNextPageOffset, &next);
    // Must come before ChainMoved, which may make next the mark, so that a sound chain would seem
    // to lead back.
    if (ChainLeadsBack(walk, next, proc)) return;
    ChainMoved(&walk, next);
    n = next;
  }
}

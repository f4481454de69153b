// The variant test: a database of the newer variant holds, on page 23 or a
// page chained from it, a row that carries the marker texts below.
//
// A marker row, positions from the row's start s:
// Offset | Size | Content
//     10 |    3 | "KKD"
//     22 |    3 | "Acc"
//     56 |    3 | "2.0"
// Only rows whose offset-table entry carries a flag bit count, and only rows
// whose last marker byte s + 58 lies inside the page.
//
// Real files of the newer variant have no such row; when this test finds
// none, the catalog asks a table's property value (catalog/
// variant_by_reference.h).
#include "pages/variant_detect.h"

#include "pages/chain_bound.h"
#include "pages/page_read.h"

namespace {

constexpr uint16_t kVariantPage = 23;
// The first page's row count must lie in 1..256; later pages' only below
// 2048 (a larger count marks the chain as damaged).
constexpr int32_t kFirstPageMaxRows = 256;
constexpr int32_t kChainedPageDamagedRows = 2048;

constexpr int32_t kMarkerKkdOffset = 10;
constexpr int32_t kMarkerAccOffset = 22;
constexpr int32_t kMarkerVersionOffset = 56;
constexpr int32_t kMarkerLength = 3;
constexpr int32_t kMarkerLastByte = kMarkerVersionOffset + kMarkerLength - 1;  // 58

bool IsMarkerRow(ByteSpan page, int32_t s) {
  if (s + kMarkerLastByte >= kPageSize) return false;
  return SpanEquals(page, s + kMarkerKkdOffset, "KKD", kMarkerLength) &&
         SpanEquals(page, s + kMarkerAccOffset, "Acc", kMarkerLength) &&
         SpanEquals(page, s + kMarkerVersionOffset, "2.0", kMarkerLength);
}

// Scans the rows of the page in the buffer. A row count whose offset table
// would run past the page stops after the last entry that lies wholly inside
// it; a negative count scans nothing.
bool PageHasMarkerRow(const VwProcData *proc, int16_t count) {
  const ByteSpan page = PageSpan(proc);
  for (int32_t i = 0; i < count; ++i) {
    uint16_t entry = 0;
    if (!SpanU16(page, kRowTableOffset + 2 * i, &entry)) break;
    if ((entry & kRowFlagsMask) == 0) continue;
    if (IsMarkerRow(page, entry & kRowPositionMask)) return true;
  }
  return false;
}

}  // namespace

uint16_t DetectDbFormat(VwProcData *proc) {
  if (!ReadPage(kVariantPage, proc)) return kDbFormatOlder;
  uint16_t count = PageU16(proc, kRowCountOffset);
  if (count == 0 || count > kFirstPageMaxRows) return kDbFormatOlder;

  ChainWalk walk{0, kVariantPage};
  for (;;) {
    if (PageHasMarkerRow(proc, static_cast<int16_t>(count))) return kDbFormatNewer;
    // A chain that leads back to a page already scanned holds no further
    // marker row.
    uint16_t next = PageU16(proc, kNextPageOffset);
    if (ChainLeadsBack(walk, next, proc)) return kDbFormatOlder;
    if (!ReadPage(next, proc)) return kDbFormatOlder;
    ChainMoved(&walk, next);
    count = PageU16(proc, kRowCountOffset);
    if (count == 0) return kDbFormatOlder;
    if (static_cast<int16_t>(count) >= kChainedPageDamagedRows) return kDetectDamaged;
  }
}

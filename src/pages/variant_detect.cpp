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
// Real files of the newer variant have no such row; they are known by their
// property values instead, which stand in the long-value rows on the chain
// that page 2's next-page field begins. A property value's row:
// Offset | Size | Content
//     10 |    4 | "KKD" and a zero byte
//     14 |    4 | the name table's block length
//     18 |    2 | its block type, 80 00
// Rows whose entry has a flag bit count.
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

constexpr uint16_t kLongValueChainPage = 2;
constexpr int32_t kPropertySignatureOffset = 10;
constexpr int32_t kPropertySignatureLength = 4;
constexpr int32_t kNameBlockTypeOffset = 18;
constexpr int32_t kNameBlockTypeLength = 2;
constexpr char kPropertySignature[] = {'K', 'K', 'D', '\0'};
constexpr char kNameBlockType[] = {'\x80', '\0'};

bool PageHasPropertyRow(const VwProcData *proc) {
  const ByteSpan page = PageSpan(proc);
  const uint16_t count = PageU16(proc, kRowCountOffset);
  for (int32_t i = 0; i < count; ++i) {
    uint16_t entry = 0;
    if (!SpanU16(page, kRowTableOffset + 2 * i, &entry)) break;
    if ((entry & kRowFlagsMask) == 0) continue;
    const int32_t s = entry & kRowPositionMask;
    if (SpanEquals(page, s + kPropertySignatureOffset, kPropertySignature,
                   kPropertySignatureLength) &&
        SpanEquals(page, s + kNameBlockTypeOffset, kNameBlockType, kNameBlockTypeLength)) {
      return true;
    }
  }
  return false;
}

// The pages of the long-value chain, from page 2's next page; the walk ends
// at the end of the chain, at a page that cannot be read, and where the
// chain leads back.
bool LongValueChainHasPropertyRow(VwProcData *proc) {
  if (!ReadPage(kLongValueChainPage, proc)) return false;
  ChainWalk walk{0, kLongValueChainPage};
  for (;;) {
    const uint16_t next = PageU16(proc, kNextPageOffset);
    if (next == 0 || ChainLeadsBack(walk, next, proc)) return false;
    if (!ReadPage(next, proc)) return false;
    ChainMoved(&walk, next);
    if (PageHasPropertyRow(proc)) return true;
  }
}

// The page-23 test.
uint16_t DetectByMarkerRow(VwProcData *proc) {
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

}  // namespace

uint16_t DetectDbFormat(VwProcData *proc) {
  const uint16_t format = DetectByMarkerRow(proc);
  if (format != kDbFormatOlder) return format;
  return LongValueChainHasPropertyRow(proc) ? kDbFormatNewer : kDbFormatOlder;
}

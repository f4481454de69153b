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
// that page 2's next-page field begins (read in parts, below). A property
// value's row:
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

// A page of the long-value chain is read in parts straight through the host
// stream: its envelope, its row offset table and bytes 10..19 of each
// flagged row, a few dozen bytes instead of the whole page; the page buffer
// stays as it is.
enum class ChainScan { kNotThere, kFound, kUnreadable };

constexpr int32_t kWholeEntries = (kPageSize - kRowTableOffset) / 2;  // 1014
constexpr int32_t kPropertyHeadLength =
    kNameBlockTypeOffset + kNameBlockTypeLength - kPropertySignatureOffset;  // bytes 10..19

ChainScan PageHasPropertyRow(uint16_t n, uint16_t rows, VwProcData *proc) {
  // Entries that lie wholly within the page; a larger count stops there.
  const int32_t entries = rows < kWholeEntries ? rows : kWholeEntries;
  if (entries == 0) return ChainScan::kNotThere;
  uint8_t table[2 * kWholeEntries];
  if (!ReadPageBytes(n, kRowTableOffset, table, 2 * entries, proc)) return ChainScan::kUnreadable;
  const ByteSpan tableSpan{table, 2 * entries};
  for (int32_t i = 0; i < entries; ++i) {
    uint16_t entry = 0;
    SpanU16(tableSpan, 2 * i, &entry);  // i < entries: in the table
    if ((entry & kRowFlagsMask) == 0) continue;
    const int32_t s = entry & kRowPositionMask;
    // Both texts must lie within the page.
    if (s + kPropertySignatureOffset + kPropertyHeadLength > kPageSize) continue;
    uint8_t head[kPropertyHeadLength];
    if (!ReadPageBytes(n, s + kPropertySignatureOffset, head, kPropertyHeadLength, proc)) {
      return ChainScan::kUnreadable;
    }
    const ByteSpan headSpan{head, kPropertyHeadLength};
    if (SpanEquals(headSpan, 0, kPropertySignature, kPropertySignatureLength) &&
        SpanEquals(headSpan, kNameBlockTypeOffset - kPropertySignatureOffset, kNameBlockType,
                   kNameBlockTypeLength)) {
      return ChainScan::kFound;
    }
  }
  return ChainScan::kNotThere;
}

// The row count and the next page of page n; false when the page lies
// beyond the file or cannot be read.
bool ReadEnvelope(uint16_t n, uint16_t *rows, uint16_t *next, VwProcData *proc) {
  uint8_t envelope[kRowTableOffset];
  if (!PageWithinFile(n, proc) || !ReadPageBytes(n, 0, envelope, kRowTableOffset, proc)) {
    return false;
  }
  const ByteSpan span{envelope, kRowTableOffset};
  SpanU16(span, kRowCountOffset, rows);  // both inside the envelope
  SpanU16(span, kNextPageOffset, next);
  return true;
}

// The pages of the long-value chain, from page 2's next page; the walk ends
// at the end of the chain, at a page that cannot be read, and where the
// chain leads back.
bool LongValueChainHasPropertyRow(VwProcData *proc) {
  uint16_t rows = 0, next = 0;
  if (!ReadEnvelope(kLongValueChainPage, &rows, &next, proc)) return false;
  ChainWalk walk{0, kLongValueChainPage};
  for (;;) {
    if (next == 0 || ChainLeadsBack(walk, next, proc)) return false;
    const uint16_t page = next;
    if (!ReadEnvelope(page, &rows, &next, proc)) return false;
    ChainMoved(&walk, page);
    switch (PageHasPropertyRow(page, rows, proc)) {
      case ChainScan::kFound:
        return true;
      case ChainScan::kUnreadable:
        return false;
      case ChainScan::kNotThere:
        break;
    }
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

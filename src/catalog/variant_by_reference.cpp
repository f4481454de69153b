// The variant by a property reference. Real files of the newer variant hold
// no marker row on page 23: each table's display properties are a long value
// that its catalog row refers to, in rows that begin as below. The first user
// table whose row refers to a property value decides, so the open reads one
// value, however many long values the file holds.
//
// The row a reference names, positions from its start:
// Offset | Size | Content
//     10 |    4 | "KKD" and a zero byte
//     14 |    4 | the name table's block length
//     18 |    2 | its block type, 80 00
// The row's offset entry must lie below its page's row count and carry a
// flag bit.
//
// The walk over the catalog is the catalog walk's, read only: rows with a
// flag bit, entries below the row count, pages along the chain, ending at the
// chain's end, at a page that cannot be read, where the chain leads back
// (pages/chain_bound.h) and at an offset table that runs past its page.
#include "catalog/variant_by_reference.h"

#include "base/byte_reader.h"
#include "catalog/catalog_row.h"
#include "pages/chain_bound.h"
#include "pages/page_read.h"

namespace {

constexpr int32_t kSignatureOffset = 10;
constexpr int32_t kSignatureLength = 4;
constexpr int32_t kBlockTypeOffset = 18;
constexpr int32_t kBlockTypeLength = 2;
constexpr char kSignature[] = {'K', 'K', 'D', '\0'};
constexpr char kNameBlockType[] = {'\x80', '\0'};

// True when the row the reference names has the head of a newer property
// value.
bool NamesPropertyValue(const PropertyReference &reference, VwProcData *proc) {
  if (!ReadPage(reference.page, proc)) return false;
  const ByteSpan page = PageSpan(proc);
  if (reference.row >= PageU16(proc, kRowCountOffset)) return false;
  const uint16_t entry = PageU16(proc, kRowTableOffset + 2 * reference.row);  // row <= 255
  if ((entry & kRowFlagsMask) == 0) return false;
  const int32_t s = entry & kRowPositionMask;
  return SpanEquals(page, s + kSignatureOffset, kSignature, kSignatureLength) &&
         SpanEquals(page, s + kBlockTypeOffset, kNameBlockType, kBlockTypeLength);
}

enum class PageAnswer { kReference, kNone, kDamaged };

// The first user table row of the page in the buffer that holds a property
// reference.
PageAnswer FirstReferenceOnPage(const VwProcData *proc, PropertyReference *reference) {
  const ByteSpan page = PageSpan(proc);
  const uint16_t count = PageU16(proc, kRowCountOffset);
  for (int32_t i = 0; i < count; ++i) {
    uint16_t entry = 0;
    if (!SpanU16(page, kRowTableOffset + 2 * i, &entry)) return PageAnswer::kDamaged;
    if ((entry & kRowFlagsMask) == 0) continue;
    const int32_t s = entry & kRowPositionMask;
    TableRowFacts facts{};
    if (!ReadTableRowName(page, s, &facts) || IsSystemTableName(page, facts) ||
        !ReadDefinitionPage(page, s, kFirstTableDefinitionPage, &facts)) {
      continue;
    }
    if (FindPropertyReference(page, s, facts, reference) == ReferenceSearch::kFound) {
      return PageAnswer::kReference;
    }
  }
  return PageAnswer::kNone;
}

}  // namespace

uint16_t VariantByPropertyReference(VwProcData *proc) {
  uint16_t n = proc->save.catalogPage;
  ChainWalk walk{0, n};
  for (;;) {
    if (!EnsurePage(n, proc)) return kDbFormatOlder;
    PropertyReference reference{};
    switch (FirstReferenceOnPage(proc, &reference)) {
      case PageAnswer::kReference:
        return NamesPropertyValue(reference, proc) ? kDbFormatNewer : kDbFormatOlder;
      case PageAnswer::kDamaged:
        return kDbFormatOlder;
      case PageAnswer::kNone:
        break;
    }
    const uint16_t next = PageU16(proc, kNextPageOffset);
    if (next == 0 || ChainLeadsBack(walk, next, proc)) return kDbFormatOlder;
    ChainMoved(&walk, next);
    n = next;
  }
}

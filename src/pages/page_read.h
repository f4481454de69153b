// Page access: the one room through which the filter reads the file. Pages
// come into the single page buffer whole (ReadPage, ReadPageDirect), or a
// page's first bytes into a caller's buffer (ReadPagePart); the bytes of the
// buffer are read through the bounded reader (PageSpan and the Page...
// readers below).
#ifndef MDBFILTER_PAGES_PAGE_READ_H
#define MDBFILTER_PAGES_PAGE_READ_H

#include <cstdint>

#include "base/byte_reader.h"
#include "base/damage.h"
#include "base/proc_data.h"

// The page envelope, common to every page the filter reads.
// Offset | Size | Field
//      0 |    2 | page kind (6 on the column catalog's further pages)
//      8 |    2 | row count: entries in the row offset table
//      4 |    4 | on a data page: its table's definition page (the owner)
//     12 |    2 | next page of the chain (0 ends it); on a definition page
//               | the table's first data page
//     20 |  2*n | row offset table: entry i at 20 + 2i; low 12 bits the
//               | row's position, top 4 bits flags
constexpr int kPageKindOffset = 0;
constexpr int kOwnerOffset = 4;
constexpr int kRowCountOffset = 8;
constexpr int kNextPageOffset = 12;
constexpr int kRowTableOffset = 20;
constexpr uint16_t kRowPositionMask = 0x0FFF;
constexpr uint16_t kRowFlagsMask = 0xF000;
constexpr uint16_t kRowInPlace = 0x1000;
constexpr uint16_t kRowForwarded = 0x2000;

// Origins of the host stream's Seek.
constexpr int32_t kSeekFromStart = MDB_SEEK_FROM_START;
constexpr int32_t kSeekFromEnd = MDB_SEEK_FROM_END;

// The file-size test of ReadPage: page n lies beyond the file when
// n * 2048 - 2048 (32-bit, the page number taken as signed) exceeds the
// file's size.
bool PageWithinFile(uint16_t n, const VwProcData *proc);

// Reads page n (taken as signed 16-bit) into the page buffer. True with
// pageNumber = n; false when the page lies beyond the file (no host call) or
// the host's read failed (pageNumber unchanged). A short read that the host
// reports as success leaves the rest of the buffer zero.
bool ReadPage(uint16_t n, VwProcData *proc);

// Reads page n unless the buffer holds it already.
inline bool EnsurePage(uint16_t n, VwProcData *proc) {
  return proc->pageNumber == n || ReadPage(n, proc);
}

// The long-value page buffer holding page n, read with ReadPage's tests and
// short-read rule unless it holds that page already; null when the page
// cannot be read. The page buffer and pageNumber stay as they are.
const uint8_t *LongValuePage(uint16_t n, VwProcData *proc);

// Reads the first count bytes of page n straight through the host stream
// into dest, leaving the page buffer as it is; no file-size test. True when
// the seek and the read succeeded and gave all count bytes.
bool ReadPagePart(uint16_t n, uint8_t *dest, int32_t count, VwProcData *proc);

// Reads a whole page straight through the host stream into the buffer, with
// the same short-read rule, but without the file-size test and without
// setting pageNumber (the caller decides). Answers the host Read's result
// (0 success).
int32_t ReadPageDirect(uint16_t n, VwProcData *proc);

// The page buffer as a span.
inline ByteSpan PageSpan(const VwProcData *proc) {
  return ByteSpan{proc->page, kPageSize};
}

// A 16-bit word of the page buffer, 0 when it does not lie in the page (the
// envelope's fields always do).
inline uint16_t PageU16(const VwProcData *proc, int32_t pos) {
  uint16_t v = 0;
  SpanU16(PageSpan(proc), pos, &v);
  return v;
}

// Reads from the page buffer where a byte outside the page means damage.
inline uint8_t PageU8OrDamage(VwProcData *proc, int32_t pos, DamageSite site) {
  uint8_t v = 0;
  if (!SpanU8(PageSpan(proc), pos, &v)) Damage(proc, site);
  return v;
}

inline uint16_t PageU16OrDamage(VwProcData *proc, int32_t pos, DamageSite site) {
  uint16_t v = 0;
  if (!SpanU16(PageSpan(proc), pos, &v)) Damage(proc, site);
  return v;
}

#endif  // MDBFILTER_PAGES_PAGE_READ_H

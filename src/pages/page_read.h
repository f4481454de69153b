// Page access: the one way of reading a whole page into the page buffer.
#ifndef MDBFILTER_PAGES_PAGE_READ_H
#define MDBFILTER_PAGES_PAGE_READ_H

#include <cstdint>

#include "interface/proc_data.h"

// The page envelope, common to every page the filter reads.
// Offset | Size | Field
//      0 |    2 | page kind (6 on the column catalog's further pages)
//      8 |    2 | row count: entries in the row offset table
//     12 |    2 | next page of the chain (0 ends it); on a definition page
//               | the table's first data page
//     20 |  2*n | row offset table: entry i at 20 + 2i; low 12 bits the
//               | row's position, top 4 bits flags
constexpr int kPageKindOffset = 0;
constexpr int kRowCountOffset = 8;
constexpr int kNextPageOffset = 12;
constexpr int kRowTableOffset = 20;
constexpr uint16_t kRowPositionMask = 0x0FFF;
constexpr uint16_t kRowFlagsMask = 0xF000;
constexpr uint16_t kRowInPlace = 0x1000;
constexpr uint16_t kRowForwarded = 0x2000;

// Origins of the host stream's Seek.
constexpr int32_t kSeekFromStart = 0;
constexpr int32_t kSeekFromEnd = 2;

// Reads page n (taken as signed 16-bit) into the page buffer. Answers 1 with
// pageNumber = n, or 0 when the page lies beyond the file (no host call) or
// the host's read failed (pageNumber unchanged). A short read that the host
// reports as success leaves the rest of the buffer zero.
uint16_t ReadPage(uint16_t n, VwProcData *proc);

// Reads page n unless the buffer holds it already.
inline uint16_t EnsurePage(uint16_t n, VwProcData *proc) {
  return proc->pageNumber == n ? 1 : ReadPage(n, proc);
}

// Reads page n, with ReadPage's tests and short-read rule, into a buffer of
// kPageSize bytes of the caller's own: the page buffer and pageNumber stay as
// they are. Answers 1, or 0 as ReadPage does.
uint16_t ReadPageAside(uint16_t n, uint8_t *buffer, VwProcData *proc);

// Reads a whole page straight through the host stream into the buffer, with
// the same short-read rule, but without the file-size test and without
// setting pageNumber (the caller decides). Answers the host Read's result
// (0 success).
int32_t ReadPageDirect(uint16_t n, VwProcData *proc);

#endif  // MDBFILTER_PAGES_PAGE_READ_H

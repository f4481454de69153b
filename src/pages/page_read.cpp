#include "pages/page_read.h"

#include <cstring>

namespace {

// Where page n begins: the page number taken as signed, 32-bit arithmetic.
uint32_t PagePosition(uint16_t n) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(n)) * kPageSize);
}

// Seek and Read of page n into buffer (kPageSize bytes); a short read that
// the host reports as success leaves the rest zero. Answers the host Read's
// result (0 success).
int32_t ReadWholePage(uint16_t n, uint8_t *buffer, VwProcData *proc) {
  HostStreamIo *io = proc->stream->io;
  io->Seek(io, kSeekFromStart, static_cast<int32_t>(PagePosition(n)));
  uint32_t count = 0;
  int32_t rc = io->Read(io, buffer, kPageSize, &count);
  if (rc == 0 && count < static_cast<uint32_t>(kPageSize)) {
    // Nothing of the previous page may stay under the new number.
    std::memset(buffer + count, 0, kPageSize - count);
  }
  return rc;
}

}  // namespace

bool PageWithinFile(uint16_t n, const VwProcData *proc) {
  // Wraps below zero on purpose: page 0 is refused for every sane file size.
  return PagePosition(n) - static_cast<uint32_t>(kPageSize) <= proc->save.fileSize;
}

int32_t ReadPageDirect(uint16_t n, VwProcData *proc) {
  return ReadWholePage(n, proc->page, proc);
}

bool ReadPage(uint16_t n, VwProcData *proc) {
  if (!PageWithinFile(n, proc)) return false;
  if (ReadPageDirect(n, proc) != 0) return false;
  proc->pageNumber = n;
  return true;
}

const uint8_t *LongValuePage(uint16_t n, VwProcData *proc) {
  if (proc->longValuePageHeld && proc->longValuePageNumber == n) return proc->longValuePage;
  proc->longValuePageHeld = false;
  if (!PageWithinFile(n, proc) || ReadWholePage(n, proc->longValuePage, proc) != 0) return nullptr;
  proc->longValuePageNumber = n;
  proc->longValuePageHeld = true;
  return proc->longValuePage;
}

bool ReadPagePart(uint16_t n, uint8_t *dest, int32_t count, VwProcData *proc) {
  HostStreamIo *io = proc->stream->io;
  if (io->Seek(io, kSeekFromStart, static_cast<int32_t>(PagePosition(n))) != 0) return false;
  uint32_t got = 0;
  if (io->Read(io, dest, static_cast<uint32_t>(count), &got) != 0) return false;
  return got == static_cast<uint32_t>(count);
}

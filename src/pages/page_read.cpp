#include "pages/page_read.h"

#include <cstring>

namespace {

// Where page n begins: the page number taken as signed, 32-bit arithmetic.
uint32_t PagePosition(uint16_t n) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(n)) * kPageSize);
}

}  // namespace

bool PageWithinFile(uint16_t n, const VwProcData *proc) {
  // Wraps below zero on purpose: page 0 is refused for every sane file size.
  return PagePosition(n) - static_cast<uint32_t>(kPageSize) <= proc->save.fileSize;
}

int32_t ReadPageDirect(uint16_t n, VwProcData *proc) {
  HostStreamIo *io = proc->stream->io;
  io->Seek(io, kSeekFromStart, static_cast<int32_t>(PagePosition(n)));
  uint32_t count = 0;
  int32_t rc = io->Read(io, proc->page, kPageSize, &count);
  if (rc == 0 && count < static_cast<uint32_t>(kPageSize)) {
    // Nothing of the previous page may stay under the new number.
    std::memset(proc->page + count, 0, kPageSize - count);
  }
  return rc;
}

bool ReadPage(uint16_t n, VwProcData *proc) {
  if (!PageWithinFile(n, proc)) return false;
  if (ReadPageDirect(n, proc) != 0) return false;
  proc->pageNumber = n;
  return true;
}

bool ReadPagePart(uint16_t n, uint8_t *dest, int32_t count, VwProcData *proc) {
  HostStreamIo *io = proc->stream->io;
  if (io->Seek(io, kSeekFromStart, static_cast<int32_t>(PagePosition(n))) != 0) return false;
  uint32_t got = 0;
  if (io->Read(io, dest, static_cast<uint32_t>(count), &got) != 0) return false;
  return got == static_cast<uint32_t>(count);
}

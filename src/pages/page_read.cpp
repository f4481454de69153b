#include "pages/page_read.h"

#include <cstring>

namespace {

uint32_t PagePosition(uint16_t n) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(n)) * kPageSize);
}

}  // namespace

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

uint16_t ReadPage(uint16_t n, VwProcData *proc) {
  uint32_t p = PagePosition(n);
  // Wraps below zero on purpose: page 0 is refused for every sane file size.
  if (p - static_cast<uint32_t>(kPageSize) > proc->save.fileSize) return 0;
  if (ReadPageDirect(n, proc) != 0) return 0;
  proc->pageNumber = n;
  return 1;
}

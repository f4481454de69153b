#include "pages/page_read.h"

#include <cstring>

namespace {

uint32_t PagePosition(uint16_t n) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(n)) * kPageSize);
}

// Seek and Read of page n into buffer; a short read leaves the rest zero.
int32_t ReadInto(uint16_t n, uint8_t *buffer, VwProcData *proc) {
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

bool WithinFile(uint16_t n, const VwProcData *proc) {
  // Wraps below zero on purpose: page 0 is refused for every sane file size.
  return PagePosition(n) - static_cast<uint32_t>(kPageSize) <= proc->save.fileSize;
}

}  // namespace

int32_t ReadPageDirect(uint16_t n, VwProcData *proc) {
  return ReadInto(n, proc->page, proc);
}

uint16_t ReadPage(uint16_t n, VwProcData *proc) {
  if (!WithinFile(n, proc)) return 0;
  if (ReadPageDirect(n, proc) != 0) return 0;
  proc->pageNumber = n;
  return 1;
}

uint16_t ReadPageAside(uint16_t n, uint8_t *buffer, VwProcData *proc) {
  if (!WithinFile(n, proc)) return 0;
  return ReadInto(n, buffer, proc) == 0 ? 1 : 0;
}

extern "C" int32_t VwStreamSeek(HostStream *stream, VwProcData *proc) {
  proc->stream = stream;
  if (proc->pageNumber == proc->save.dataPage) return 1;
  return ReadPage(proc->save.dataPage, proc);
}

extern "C" int32_t VwStreamTell(HostStream *stream, VwProcData *proc) {
  proc->stream = stream;
  return 0;
}

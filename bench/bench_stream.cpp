/*
 * Serves the host stream's routines from a memory image that is pointed to, not copied, so the
 * bytes must outlive the stream. The constructor puts Read, Seek and Tell into the table and ties
 * it to the handle; callers then reach them through that table, and all three work on the stream's
 * one position.
 */
#include "bench_stream.h"

#include <cstdio>
#include <cstring>

namespace bench {
namespace {

MemoryStream *StreamOf(HostStreamIo *io) {
  return reinterpret_cast<MemoryStream *>(io);
}

int32_t Read(HostStreamIo *io, void *dest, uint32_t count, uint32_t *countRead) {
  MemoryStream *s = StreamOf(io);
  // At or past the end this is 0. Near it a read comes back short and still returns 0: 20 bytes
  // asked for at position 90 of 100 give 10.
  uint32_t left = s->position < s->size ? s->size - s->position : 0;
  uint32_t n = count < left ? count : left;
  std::memcpy(dest, s->data + s->position, n);
  s->position += n;
  ++s->reads;
  s->bytesRead += n;
  *countRead = n;
  return 0;
}

int32_t Seek(HostStreamIo *io, int32_t origin, int32_t offset) {
  MemoryStream *s = StreamOf(io);
  ++s->seeks;
  int64_t base = origin == MDB_SEEK_FROM_END ? s->size : 0;
  if (origin != MDB_SEEK_FROM_START && origin != MDB_SEEK_FROM_END) return 1;
  int64_t to = base + offset;
  if (to < 0) return 1;
  s->position = static_cast<uint32_t>(to);
  return 0;
}

int32_t Tell(HostStreamIo *io, uint32_t *position) {
  *position = StreamOf(io)->position;
  return 0;
}

}  // namespace

MemoryStream::MemoryStream(const uint8_t *bytes, uint32_t count) : data(bytes), size(count) {
  io.Read = &Read;
  io.Seek = &Seek;
  io.Tell = &Tell;
  handle.io = &io;
  Rewind();
}

void MemoryStream::Rewind() {
  HostStreamIo *keep = handle.io;
  // This clears the io pointer too, hence the copy kept above.
  handle = HostStream{};
  handle.io = keep;
  position = 0;
  reads = bytesRead = seeks = 0;
}

std::vector<uint8_t> ReadWholeFile(const std::string &path) {
  std::vector<uint8_t> bytes;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

}  // namespace bench

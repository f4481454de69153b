// A host stream over a database held in memory, for the benchmarks: every
// Read is a copy out of the image, so what is measured is the work on either
// side of the stream, not the disk.
#ifndef MDBFILTER_BENCH_BENCH_STREAM_H
#define MDBFILTER_BENCH_BENCH_STREAM_H

#include <cstdint>
#include <string>
#include <vector>

#include "mdbfilter/mdbfilter.h"

namespace bench {

struct MemoryStream {
  HostStreamIo io{};  // first, so the io pointer leads back to the stream
  HostStream handle{};
  const uint8_t *data = nullptr;
  uint32_t size = 0;
  uint32_t position = 0;
  // What the filter asked of the stream so far: reads, the bytes they gave,
  // and seeks. Counting costs an increment per call, for every benchmark
  // alike.
  uint64_t reads = 0;
  uint64_t bytesRead = 0;
  uint64_t seeks = 0;

  MemoryStream(const uint8_t *bytes, uint32_t count);
  MemoryStream(const MemoryStream &) = delete;
  MemoryStream &operator=(const MemoryStream &) = delete;

  // Empties the handle's buffer and goes back to the start of the file, as a
  // host does before it opens a file; the counts start again from 0.
  void Rewind();
};

// A stream's counts at one point of a run.
struct StreamCounts {
  uint64_t reads = 0;
  uint64_t bytesRead = 0;
  uint64_t seeks = 0;
  static StreamCounts Of(const MemoryStream &s) { return {s.reads, s.bytesRead, s.seeks}; }
};

// The whole file, or an empty vector when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string &path);

}  // namespace bench

#endif

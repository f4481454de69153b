// The host's buffered stream over a database file, as the filter sees it: a
// HostStream handle whose buffer fields the filter may read and move (at
// open it measures the file and repositions the handle), and an I/O object
// whose Read, Seek and Tell give honest results.
//
// The handle's fields are the stream's whole state: its position is always
// bufferStart + bufferFill - bufferLeft, and the buffer holds bufferFill bytes
// of the file from bufferStart, of which the last bufferLeft are still ahead.
// Read serves from the buffer and refills it at the position (the whole buffer
// when the reading goes on where the last system read ended, a page when it
// jumps); Seek moves inside the buffer when it can and otherwise empties it. A read at the end of
// the file is short and still a success; a failed system read is a failure.
#ifndef MDBFILTER_HOST_FILE_STREAM_H
#define MDBFILTER_HOST_FILE_STREAM_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "mdbfilter/mdbfilter.h"

namespace mdbhost {

// How far a read has come, for a progress report on another thread: the
// file's size and the furthest byte reached.
struct ReadProgress {
  std::atomic<uint64_t> size{0};
  std::atomic<uint64_t> reached{0};
};

class FileStream {
 public:
  static constexpr uint32_t kDefaultBufferSize = 64 * 1024;

  // Opens the file for reading; throws HostError (kCannotRead) naming it.
  explicit FileStream(const std::string &path, uint32_t bufferSize = kDefaultBufferSize);
  ~FileStream();
  FileStream(const FileStream &) = delete;
  FileStream &operator=(const FileStream &) = delete;

  HostStream *handle() { return &handle_; }
  const std::string &path() const { return path_; }
  uint64_t size() const { return size_; }
  // Keeps progress up to date from now on (null: no more).
  void ReportTo(ReadProgress *progress);
  // The first failed system read, empty when none failed.
  const std::string &readError() const { return readError_; }

  // Reads bytes at a file position directly, outside the handle's state (the
  // host's own look at the file before the filter opens it). Answers the
  // count read, or -1 on failure.
  int64_t ReadAt(uint64_t position, void *dest, uint32_t count);

 private:
  static int32_t Read(HostStreamIo *io, void *dest, uint32_t count, uint32_t *countRead);
  static int32_t Seek(HostStreamIo *io, int32_t origin, int32_t offset);
  static int32_t Tell(HostStreamIo *io, uint32_t *position);
  static FileStream *Of(HostStreamIo *io) { return static_cast<FileStream *>(io->hostReserved0); }

  int64_t Position() const;
  void MoveTo(int64_t position);
  // Fills the buffer from the position for a read of `wanted` bytes; false
  // on a failed system read.
  bool Refill(int64_t position, uint32_t wanted);
  void NoteReach(uint64_t end);

  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  uint32_t bufferSize_;
  std::unique_ptr<uint8_t[]> buffer_;
  HostStreamIo io_{};
  HostStream handle_{};
  ReadProgress *progress_ = nullptr;
  int64_t lastEnd_ = -1;  // where the last system read ended
  std::string readError_;
};

}  // namespace mdbhost

#endif

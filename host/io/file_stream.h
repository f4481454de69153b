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
//
// A stream that claims the largest length (ClaimLargestLength) lets the host
// see what the filter would otherwise refuse without asking: the end of the
// file is reported as the largest length a database of this layout may have,
// and a read that the real file cannot satisfy in full fails and is noted,
// so that the host can say what is missing (a failed read changes nothing
// for the filter, exactly as a page refused at its own bound).
//
// The path "-" is standard input, read whole into memory first. Any other
// path must name a regular file: anything else is refused before it is read
// (a FIFO never blocks the open).
#ifndef MDBFILTER_HOST_FILE_STREAM_H
#define MDBFILTER_HOST_FILE_STREAM_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

  // The largest database of this layout: 32768 pages of 2048 bytes (page
  // numbers are 16-bit and signed).
  static constexpr uint64_t kLargestDatabase = 32768ull * MDB_PAGE_SIZE;

  // Opens the file for reading; throws HostError (kCannotRead) naming it.
  explicit FileStream(const std::string &path, uint32_t bufferSize = kDefaultBufferSize);
  // A database already in memory (a host that holds the file itself),
  // named in messages.
  FileStream(const std::string &name, std::vector<uint8_t> bytes,
             uint32_t bufferSize = kDefaultBufferSize);
  ~FileStream();
  FileStream(const FileStream &) = delete;
  FileStream &operator=(const FileStream &) = delete;

  HostStream *handle() { return &handle_; }
  const std::string &path() const { return path_; }
  uint64_t size() const { return size_; }
  // A descriptor of the file for another process to read from (read-only,
  // not inherited unless handed over): the file's own, or for standard input
  // a file in memory holding what was read. -1 (errno set) when there is
  // none; the stream keeps it.
  int SharedDescriptor();
  // Keeps progress up to date from now on (null: no more).
  void ReportTo(ReadProgress *progress);
  // The first failed system read, empty when none failed.
  const std::string &readError() const { return readError_; }

  void ClaimLargestLength() { claimLargest_ = true; }
  // While the filter opens the file: its variant test reads one page (the
  // reader names it) that a database of fewer pages does not have; that one
  // read of each open is not missing (see NoteBeyondEnd).
  void BeginOpening(uint32_t variantTestPage) {
    opening_ = true;
    variantTestPage_ = variantTestPage;
    variantProbeMissed_ = false;
  }
  void EndOpening() { opening_ = false; }
  // What the reading could not have, in words ("" when nothing): a size that
  // is not a whole number of pages, a read past the end, a file that
  // changed while it was read.
  std::string Missing() const;

  // Reads bytes at a file position directly, outside the handle's state (the
  // host's own look at the file before the filter opens it). Answers the
  // count read, or -1 on failure.
  int64_t ReadAt(uint64_t position, void *dest, uint32_t count);
  // Page number (2048 bytes) whole, straight from the file; false when the
  // file cannot give all of it.
  bool ReadWholePage(uint32_t number, uint8_t *page) {
    return ReadAt(static_cast<uint64_t>(number) * MDB_PAGE_SIZE, page, MDB_PAGE_SIZE) ==
           MDB_PAGE_SIZE;
  }

 private:
  static int32_t Read(HostStreamIo *io, void *dest, uint32_t count, uint32_t *countRead);
  static int32_t Seek(HostStreamIo *io, int32_t origin, int32_t offset);
  static int32_t Tell(HostStreamIo *io, uint32_t *position);
  static FileStream *Of(HostStreamIo *io) { return static_cast<FileStream *>(io->hostReserved0); }
  // The handle and the I/O object, once the file is there.
  void SetUpHandle();

  int64_t Position() const;
  void MoveTo(int64_t position);
  // Fills the buffer from the position for a read of `wanted` bytes; false
  // on a failed system read.
  bool Refill(int64_t position, uint32_t wanted);
  // The filter may have moved the handle; a buffer that no longer agrees
  // with itself is dropped (keeping the position) rather than trusted.
  void DropBufferIfMoved();
  void NoteReach(uint64_t end);

  // Notes a read of the filter that the file cannot satisfy.
  void NoteBeyondEnd(int64_t position);

  std::string path_;
  int fd_ = -1;
  std::vector<uint8_t> memory_;  // standard input, read whole, or the bytes given
  int memoryFd_ = -1;            // memory_ as a file, once shared
  bool inMemory_ = false;
  uint64_t size_ = 0;
  int64_t modifiedNs_ = 0;
  bool claimLargest_ = false;
  bool opening_ = false;
  uint32_t variantTestPage_ = 0;
  bool variantProbeMissed_ = false;  // the open's variant test, exempt once
  int64_t firstBeyondEnd_ = -1;      // the first read the file could not satisfy
  uint64_t readsBeyondEnd_ = 0;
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

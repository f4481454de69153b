/*
 * Serves a database, held in a descriptor or in a vector of bytes, through three static callbacks
 * that work on the buffer fields of one handle. Both constructors end in SetUpHandle, which stores
 * the stream in the I/O object so that a callback can find it again through Of. Read copies out of
 * the buffer and calls Refill when it runs dry; ReadAt below them is where file and memory part
 * ways. Seek only rearranges the handle's fields, so the bytes are fetched by the next Read. Reads
 * past the real end gather in NoteBeyondEnd, and Missing turns them into words afterwards.
 */
#include "io/file_stream.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include "system/host_error.h"
#include "system/platform.h"

namespace mdbhost {

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = 1;
// Tell answers in 32 bits, so a position above 4294967295 is refused there rather than cut short.
constexpr int64_t kMaxTellPosition = 0xFFFFFFFFll;
constexpr uint32_t kPageSize = MDB_PAGE_SIZE;
constexpr const char *kStandardInput = "-";
constexpr size_t kStdinChunk = 64 * 1024;

}  // namespace

namespace {

[[noreturn]] void Refuse(const std::string &path, const std::string &why) {
  throw HostError(ExitCode::kCannotRead, path + ": " + why);
}

void RequireRegular(const std::string &path, const platform::FileFacts &facts) {
  using Kind = platform::FileFacts::Kind;
  if (facts.kind == Kind::kDirectory) Refuse(path, "is a directory");
  if (facts.kind != Kind::kRegular) {
    Refuse(path,
           "not a regular file (a FIFO, a device or a socket); give a database file, or - "
           "for standard input");
  }
}

}  // namespace

FileStream::FileStream(const std::string &path, uint32_t bufferSize)
    : path_(path), bufferSize_(bufferSize), buffer_(new uint8_t[bufferSize]) {
  if (path == kStandardInput) {
    // Databases of this layout are at most kLargestDatabase bytes: standard
    // input is read whole, up to one byte more.
    inMemory_ = true;
    path_ = "standard input";
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kStdinChunk]);
    for (;;) {
      int64_t n = platform::ReadSome(0, chunk.get(), kStdinChunk);
      if (n < 0) Refuse(path_, std::strerror(errno));
      if (n == 0) break;
      memory_.insert(memory_.end(), chunk.get(), chunk.get() + n);
      // The limit is 32768 * 2048 = 67108864 bytes, which the shift below shows as 64. Testing
      // after each chunk means that an endless pipe puts at most one chunk more than that in
      // memory.
      if (memory_.size() > kLargestDatabase) {
        Refuse(path_, "more than " + std::to_string(kLargestDatabase >> 20) +
                          " MB, larger than any database of this layout");
      }
    }
    size_ = memory_.size();
  } else {
    // Looked at before it is opened, and again once open (the path may have
    // changed between the two); the open itself never waits.
    platform::FileFacts facts;
    if (!platform::FactsOfPath(path, true, &facts)) Refuse(path, std::strerror(errno));
    if (facts.kind == platform::FileFacts::Kind::kMissing) Refuse(path, std::strerror(ENOENT));
    RequireRegular(path, facts);
    fd_ = platform::OpenForReading(path);
    if (fd_ < 0) Refuse(path, std::strerror(errno));
    if (!platform::FactsOfFile(fd_, &facts)) Refuse(path, std::strerror(errno));
    RequireRegular(path, facts);
    // Size and time are taken from the open descriptor, not from the look at the path, so they
    // belong to the file that is read. Missing asks the same descriptor again and compares.
    size_ = facts.size;
    modifiedNs_ = facts.modifiedNs;
  }
  SetUpHandle();
}

FileStream::FileStream(const std::string &name, std::vector<uint8_t> bytes, uint32_t bufferSize)
    : path_(name),
      memory_(std::move(bytes)),
      inMemory_(true),
      bufferSize_(bufferSize),
      buffer_(new uint8_t[bufferSize]) {
  // The parameter has been moved from by now, so the size has to come from memory_.
  size_ = memory_.size();
  SetUpHandle();
}

// The I/O object keeps a plain pointer to this stream and the handle one to the I/O object, so the
// stream must not change its address while the handle is in use. The zeroed fields stand for
// position 0 with an empty buffer; the first Read fills it.
void FileStream::SetUpHandle() {
  io_.hostReserved0 = this;
  io_.Read = &FileStream::Read;
  io_.Seek = &FileStream::Seek;
  io_.Tell = &FileStream::Tell;
  handle_.io = &io_;
  handle_.bufferBase = buffer_.get();
  handle_.bufferCursor = buffer_.get();
}

// Both descriptors belong to the stream, so a number handed out by SharedDescriptor is no longer
// valid after this.
FileStream::~FileStream() {
  if (fd_ >= 0) platform::Close(fd_);
  if (memoryFd_ >= 0) platform::Close(memoryFd_);
}

// The file in memory is made on the first call and reused by later ones. When making it fails,
// memoryFd_ stays negative and the next call tries again.
int FileStream::SharedDescriptor() {
  if (!inMemory_) return fd_;
  if (memoryFd_ < 0) {
    memoryFd_ = platform::MemoryFileOf(
        std::string_view(reinterpret_cast<const char *>(memory_.data()), memory_.size()));
  }
  return memoryFd_;
}

int64_t FileStream::ReadAt(uint64_t position, void *dest, uint32_t count) {
  if (inMemory_) {
    // The comparison comes before the subtraction because both are unsigned and would wrap past
    // the end. With 5000 bytes, a read of 2048 at 4096 has 904 left and gets 904; one at 6000 gets
    // 0 and copies nothing.
    uint64_t left = position < size_ ? size_ - position : 0;
    uint64_t n = count < left ? count : left;
    if (n > 0) std::memcpy(dest, memory_.data() + position, n);
    return static_cast<int64_t>(n);
  }
  int64_t n = platform::ReadAt(fd_, position, dest, count);
  // Only the first failure is kept, as later ones may just follow from it.
  if (n < 0 && readError_.empty()) readError_ = std::strerror(errno);
  return n;
}

// With bufferStart 4096, bufferFill 2048 and bufferLeft 500 the position is 5644, and the cursor
// stands 1548 bytes into the buffer.
int64_t FileStream::Position() const {
  return handle_.bufferStart + handle_.bufferFill - handle_.bufferLeft;
}

void FileStream::MoveTo(int64_t position) {
  int64_t start = handle_.bufferStart;
  // The end of the buffer counts as inside: with 2048 bytes from 4096, moving to 6144 leaves
  // bufferLeft 0, and the next Read refills from there. Any other position empties the buffer,
  // without a check against the file's size.
  if (position >= start && position <= start + handle_.bufferFill) {
    handle_.bufferLeft = static_cast<int32_t>(start + handle_.bufferFill - position);
    handle_.bufferCursor = handle_.bufferBase + (position - start);
  } else {
    handle_.bufferStart = position;
    handle_.bufferFill = 0;
    handle_.bufferLeft = 0;
    handle_.bufferCursor = handle_.bufferBase;
  }
}

bool FileStream::Refill(int64_t position, uint32_t wanted) {
  // Reading on from where the last read ended fills the whole buffer; a read
  // elsewhere (a memo's page, a table's definition) takes one page, so that
  // going back to the page before costs no more.
  uint32_t size = bufferSize_;
  // lastEnd_ starts at -1, so the first refill counts as a jump. With a 65536-byte buffer, a jump
  // that wants 100 bytes reads 2048 and one that wants 5000 reads 5000, while reading on asks for
  // all 65536.
  if (position != lastEnd_) {
    size = wanted > kPageSize ? wanted : kPageSize;
    if (size > bufferSize_) size = bufferSize_;
  }
  int64_t n = ReadAt(static_cast<uint64_t>(position), buffer_.get(), size);
  // Leaving before the fields are set keeps the handle's position where it was.
  if (n < 0) return false;
  lastEnd_ = position + n;
  handle_.bufferBase = buffer_.get();
  handle_.bufferStart = position;
  handle_.bufferFill = static_cast<int32_t>(n);
  handle_.bufferLeft = static_cast<int32_t>(n);
  handle_.bufferCursor = buffer_.get();
  return true;
}

void FileStream::ReportTo(ReadProgress *progress) {
  progress_ = progress;
  if (progress_ != nullptr) progress_->size.store(size_, std::memory_order_relaxed);
}

// Going back in the file never lowers the mark. Test and store are two separate steps, which is
// enough only while a single thread does the reading.
void FileStream::NoteReach(uint64_t end) {
  if (progress_ != nullptr && end > progress_->reached.load(std::memory_order_relaxed)) {
    progress_->reached.store(end, std::memory_order_relaxed);
  }
}

void FileStream::NoteBeyondEnd(int64_t position) {
  // The open's variant test reads its page before anything else reads it; a
  // sound database of fewer pages has none. Any later read of it is missing.
  if (opening_ && !variantProbeMissed_ && position == int64_t{variantTestPage_} * kPageSize &&
      size_ <= static_cast<uint64_t>(position)) {
    variantProbeMissed_ = true;
    return;
  }
  if (firstBeyondEnd_ < 0) firstBeyondEnd_ = position;
  ++readsBeyondEnd_;
}

std::string FileStream::Missing() const {
  if (!inMemory_ && fd_ >= 0) {
    platform::FileFacts now;
    // A changed file is reported alone, since the other findings compare against a size that no
    // longer holds. If the facts cannot be had, the check is passed over.
    if (platform::FactsOfFile(fd_, &now) && (now.size != size_ || now.modifiedNs != modifiedNs_)) {
      return "the file changed while it was read (its size was " + std::to_string(size_) +
             " bytes, now " + std::to_string(now.size) + ")";
    }
  }
  std::string what;
  if (size_ % kPageSize != 0) {
    what = "the file's size, " + std::to_string(size_) +
           " bytes, is not a whole number of 2048-byte pages";
  }
  if (firstBeyondEnd_ >= 0) {
    // The page clause continues a sentence: after an odd size it follows directly, otherwise the
    // file's end is named first. A first miss at byte 6144 is given as page 3.
    what += what.empty() ? "the file ends at byte " + std::to_string(size_) + ", and" : ", and";
    what += " page " + std::to_string(firstBeyondEnd_ / kPageSize) + " that it names lies beyond";
    if (readsBeyondEnd_ > 1) what += " (" + std::to_string(readsBeyondEnd_) + " reads in all)";
  }
  return what;
}

void FileStream::DropBufferIfMoved() {
  HostStream &h = handle_;
  // When all of these hold, the cursor and the bufferLeft bytes after it lie within buffer_, which
  // the copy in Read relies on.
  if (h.bufferBase != buffer_.get() || h.bufferLeft < 0 || h.bufferLeft > h.bufferFill ||
      h.bufferFill > static_cast<int32_t>(bufferSize_) ||
      h.bufferCursor != h.bufferBase + (h.bufferFill - h.bufferLeft)) {
    // Position is computed from the fields cleared below, so it must be saved first.
    int64_t position = Position();
    h.bufferBase = buffer_.get();
    h.bufferStart = position;
    h.bufferFill = 0;
    h.bufferLeft = 0;
    h.bufferCursor = h.bufferBase;
  }
}

int32_t FileStream::Read(HostStreamIo *io, void *dest, uint32_t count, uint32_t *countRead) {
  FileStream *s = Of(io);
  HostStream &h = s->handle_;
  uint8_t *out = static_cast<uint8_t *>(dest);
  *countRead = 0;
  // The filter can set the fields so that they add up to less than zero; this is refused before
  // the casts to unsigned turn it into a huge offset.
  if (s->Position() < 0) return kFailed;
  // The whole request is tested before a byte is copied. With 5000 bytes, 2048 at 4096 would end
  // at 6144 and fails; without the claim the same read succeeds with 904.
  if (s->claimLargest_ && static_cast<uint64_t>(s->Position()) + count > s->size_) {
    // Bytes the file does not have: the read fails and changes nothing.
    s->NoteBeyondEnd(s->Position());
    return kFailed;
  }
  s->DropBufferIfMoved();
  uint32_t done = 0;
  // A read of 3000 with 1000 bytes buffered copies those, refills at the new position and copies
  // the other 2000 on the next round.
  while (done < count) {
    if (h.bufferLeft > 0) {
      uint32_t n = count - done;
      if (n > static_cast<uint32_t>(h.bufferLeft)) n = static_cast<uint32_t>(h.bufferLeft);
      std::memcpy(out + done, h.bufferCursor, n);
      h.bufferCursor += n;
      h.bufferLeft -= static_cast<int32_t>(n);
      done += n;
      continue;
    }
    int64_t position = s->Position();
    if (count - done >= s->bufferSize_) {
      // A read larger than the buffer goes straight into the destination.
      int64_t n = s->ReadAt(static_cast<uint64_t>(position), out + done, count - done);
      if (n < 0) return kFailed;
      // The test at the top compared with the size at opening, so coming up short here means that
      // the source gave less than that size promised.
      if (s->claimLargest_ && n < count - done) {
        s->NoteBeyondEnd(position + n);
        return kFailed;
      }
      done += static_cast<uint32_t>(n);
      // These bytes went past the buffer, so the handle and lastEnd_ are moved by hand; otherwise
      // the next refill would count as a jump. One direct read ends the loop even when it is
      // short.
      s->MoveTo(position + n);
      s->lastEnd_ = position + n;
      break;
    }
    if (!s->Refill(position, count - done)) return kFailed;
    if (h.bufferFill == 0) {
      // The end of the file: a short read, or a file that became shorter
      // than it was at the start.
      if (s->claimLargest_) {
        s->NoteBeyondEnd(position);
        return kFailed;
      }
      break;
    }
  }
  *countRead = done;
  s->NoteReach(static_cast<uint64_t>(s->Position()));
  return kOk;
}

int32_t FileStream::Seek(HostStreamIo *io, int32_t origin, int32_t offset) {
  FileStream *s = Of(io);
  int64_t base;
  switch (origin) {
    case MDB_SEEK_FROM_START:
      base = 0;
      break;
    case MDB_SEEK_FROM_CURRENT:
      base = s->Position();
      break;
    case MDB_SEEK_FROM_END:
      // With the claim, an offset of 0 from the end lands on 67108864 however small the file is.
      base = static_cast<int64_t>(s->claimLargest_ ? kLargestDatabase : s->size_);
      break;
    default:
      return kFailed;
  }
  // The sum is made in 64 bits, so a 32-bit offset cannot overflow it. A target past the end is
  // accepted; it is Read that finds nothing there.
  int64_t target = base + offset;
  if (target < 0) return kFailed;
  s->MoveTo(target);
  return kOk;
}

int32_t FileStream::Tell(HostStreamIo *io, uint32_t *position) {
  int64_t p = Of(io)->Position();
  if (p < 0 || p > kMaxTellPosition) return kFailed;
  *position = static_cast<uint32_t>(p);
  return kOk;
}

}  // namespace mdbhost

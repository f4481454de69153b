/*
 * Collects output in a buffer and gives a finished file its name by a rename. OutputFile has
 * PendingPath create the temporary file, opens that again and writes through an Output that
 * borrows the descriptor. Its Commit flushes, closes and renames, in that order; without it the
 * bytes still buffered are dropped and the temporary file is removed.
 */
#include "output.h"

#include <sys/stat.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_error.h"
#include "platform.h"

namespace mdbhost {

namespace {

std::atomic<unsigned> g_pendingCounter{0};

// In process 42, out/a.csv gives out/.a.csv.partial-42-0 first; the counter keeps names apart
// within the process.
std::string TemporaryNameFor(const std::string &finalPath) {
  size_t slash = finalPath.find_last_of("/\\");
  std::string dir = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  return dir + "." + base + ".partial-" + std::to_string(platform::ProcessId()) + "-" +
         std::to_string(g_pendingCounter.fetch_add(1));
}

}  // namespace

Output::Output(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), buffer_(new char[kBufferSize]) {}

Output::~Output() = default;

void Output::WriteAll(const char *p, size_t n) {
  while (n > 0) {
    int64_t w = platform::WriteSome(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw HostError(ExitCode::kFailure, "cannot write " + name_ + ": " + std::strerror(errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void Output::Flush() {
  if (used_ == 0) return;
  size_t n = used_;
  // Emptied before the write, so that a later Flush does not send the bytes of a failed write
  // again.
  used_ = 0;
  WriteAll(buffer_.get(), n);
}

// Reached when the bytes exceed the room left. Flushing first keeps the order; 65536 bytes or more
// then bypass the buffer.
void Output::WriteLarge(std::string_view bytes) {
  Flush();
  if (bytes.size() >= kBufferSize) {
    WriteAll(bytes.data(), bytes.size());
  } else {
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
  }
}

bool PathExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

PendingPath::PendingPath(const std::string &finalPath) : final_(finalPath) {
  for (int attempt = 0;; ++attempt) {
    temporary_ = TemporaryNameFor(finalPath);
    int fd = platform::CreateNew(temporary_, 0644);
    if (fd >= 0) {
      platform::Close(fd);
      return;
    }
    // A taken name is tried again with the next counter value; any other error ends the attempts
    // at once.
    if (errno != EEXIST || attempt > 100) {
      throw HostError(ExitCode::kFailure, "cannot create " + final_ + ": " + std::strerror(errno));
    }
  }
}

PendingPath::~PendingPath() {
  if (!committed_) std::remove(temporary_.c_str());
}

void PendingPath::Commit(bool overwrite) {
  if (!overwrite && PathExists(final_)) {
    throw HostError(ExitCode::kOutputExists, final_ + " exists (use --force to replace it)");
  }
  if (!platform::RenameOver(temporary_, final_)) {
    throw HostError(ExitCode::kFailure,
                    "cannot rename " + temporary_ + " to " + final_ + ": " + std::strerror(errno));
  }
  committed_ = true;
}

OutputFile::OutputFile(const std::string &path) : pending_(path) {
  fd_ = platform::OpenForWriting(pending_.temporary());
  if (fd_ < 0)
    throw HostError(ExitCode::kFailure, "cannot write " + path + ": " + std::strerror(errno));
  out_.reset(new Output(fd_, path));
}

// The descriptor is closed here, before pending_ is destroyed and removes the file: Windows may
// refuse to remove an open one.
OutputFile::~OutputFile() {
  out_.reset();
  if (fd_ >= 0) platform::Close(fd_);
}

void OutputFile::Commit() {
  out_->Flush();
  int fd = fd_;
  // Given up before the close, so that the destructor does not close it a second time when the
  // error is thrown.
  fd_ = -1;
  if (platform::Close(fd) != 0) {
    throw HostError(ExitCode::kFailure,
                    "cannot write " + pending_.final() + ": " + std::strerror(errno));
  }
  pending_.Commit();
}

}  // namespace mdbhost

// Buffered output, and files that appear under their name only when they are
// complete: each is written under a temporary name beside its final place
// and renamed at the end; a file that is not committed is removed. Outputs
// that are not regular files are written in place.
#ifndef MDBFILTER_HOST_OUTPUT_H
#define MDBFILTER_HOST_OUTPUT_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "system/platform.h"

namespace mdbhost {

class Output {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  // Writes to an open descriptor, named in error lines; does not own it.
  // When the descriptor is a terminal, control characters other than line
  // ends and tabs are written escaped.
  Output(int fd, std::string name);
  ~Output();
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  void Write(std::string_view bytes) {
    if (bytes.size() > kBufferSize - used_) {
      WriteLarge(bytes);
      return;
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void Put(char c) {
    if (used_ == kBufferSize) Flush();
    buffer_[used_++] = c;
  }
  // Room for n bytes (n at most 256) to be filled, then Advance to their end.
  char *Room(size_t n) {
    if (kBufferSize - used_ < n) Flush();
    return buffer_.get() + used_;
  }
  void Advance(char *end) { used_ = static_cast<size_t>(end - buffer_.get()); }

  // Throws HostError when the system refuses the bytes.
  void Flush();
  const std::string &name() const { return name_; }

 private:
  void WriteLarge(std::string_view bytes);
  void WriteAll(const char *p, size_t n);

  int fd_;
  std::string name_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  // A terminal gets control characters shown escaped (AppendForTerminal).
  bool terminal_ = false;
  bool afterC1Lead_ = false;
  std::string shown_;
};

// Where an output path leads. A path that names a regular file, or nothing
// yet, is written under a temporary name in the same folder and renamed into
// place, keeping the mode of a file it replaces; a symbolic link is followed
// and its target replaced so. Anything else (a device, a FIFO, /dev/stdout)
// is written in place, as a shell redirection writes it.
struct OutputTarget {
  std::string path;           // as given, for messages
  std::string file;           // the links followed: what is written or replaced
  bool inPlace = false;       // not a regular file
  int descriptor = -1;        // in place through an open descriptor (/dev/stdout)
  bool replaces = false;      // a regular file exists there
  platform::FileFacts facts;  // of the file replaced
};
// Throws HostError (kFailure) when the path leads nowhere it can be written.
OutputTarget ResolveOutput(const std::string &path);

// A path reserved under a temporary name while its content is made. The
// temporary file lies beside the final one, or, for an output written in
// place, in the system's temporary folder (its bytes are copied into the
// output at the end). Until committed or destroyed, the temporary path is
// on a list that SIGINT and SIGTERM empty (see RemovePendingOnInterrupt).
class PendingPath {
 public:
  // Creates an empty file under a fresh temporary name. Throws HostError.
  explicit PendingPath(const std::string &finalPath);
  ~PendingPath();  // removes the temporary file unless committed
  PendingPath(const PendingPath &) = delete;
  PendingPath &operator=(const PendingPath &) = delete;

  const std::string &temporary() const { return temporary_; }
  const std::string & final() const { return target_.path; }
  const OutputTarget &target() const { return target_; }
  // Moves the content to the final place; with overwrite false an existing
  // final file is kept and HostError (kOutputExists) is thrown.
  void Commit(bool overwrite = true);

 private:
  OutputTarget target_;
  std::string temporary_;
  int slot_ = -1;
  bool committed_ = false;
};

// A file written through an Output and moved into place when complete (or
// written in place, see OutputTarget).
class OutputFile {
 public:
  explicit OutputFile(const std::string &path);
  ~OutputFile();
  Output &out() { return *out_; }
  void Commit();

 private:
  std::unique_ptr<PendingPath> pending_;
  std::string path_;
  int fd_ = -1;
  std::unique_ptr<Output> out_;
};

// From now on SIGINT and SIGTERM remove every temporary file of an output
// not yet complete, then end the process with 130 or 143.
void RemovePendingOnInterrupt();

// Removes the temporary files that a run killed before it could clean up
// left for this output (of processes that no longer run). Answers how many.
int RemoveStaleTemporaries(const std::string &finalPath);

bool PathExists(const std::string &path);

}  // namespace mdbhost

#endif

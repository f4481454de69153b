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
  // Appends to a string in memory instead (a host that keeps the output).
  Output(std::string *sink, std::string name);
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
  std::string *sink_ = nullptr;
  std::string name_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  // A terminal gets control characters shown escaped (AppendForTerminal).
  bool terminal_ = false;
  bool afterC1Lead_ = false;
  std::string shown_;
};

// How a symbolic link at an output's name is taken. A path the user names
// (-o PATH) is followed to its target, as a shell redirection follows it. A
// name the program makes itself (a file per table in --output-dir, a
// database beside its input) never leads out of its folder: a link there,
// dangling or not, is a file of that name, and it is the link that is
// replaced, its target left as it is.
enum class Links { kFollow, kReplace };

// Where an output path leads. A path that names a regular file, or nothing
// yet, is written under a temporary name in the same folder and renamed into
// place, keeping the mode of a file it replaces; a symbolic link is followed
// and its target replaced so (Links::kFollow), or replaced itself
// (Links::kReplace). Anything else (a device, a FIFO, /dev/stdout) is
// written in place, as a shell redirection writes it.
struct OutputTarget {
  std::string path;  // as given, for messages
  std::string file;  // what is written or replaced (the links followed)
  Links links = Links::kFollow;
  bool inPlace = false;       // not a regular file
  int descriptor = -1;        // in place through an open descriptor (/dev/stdout)
  bool replaces = false;      // a regular file exists there
  bool link = false;          // a symbolic link stands there, to be replaced itself
  platform::FileFacts facts;  // of the file replaced
  // A file or a link stands at the name: convert replaces it only with --force.
  bool exists() const { return replaces || link; }
};
// Throws HostError (kFailure) when the path leads nowhere it can be written.
OutputTarget ResolveOutput(const std::string &path, Links links = Links::kFollow);

// The descriptor of this process that a path names (/dev/stdout, /dev/fd/N,
// ...), or -1.
int DescriptorNamed(const std::string &path);

// A path reserved under a temporary name while its content is made. The
// temporary file lies beside the final one, or, for an output written in
// place, in the system's temporary folder (its bytes are copied into the
// output at the end). Until committed or destroyed, the temporary path is
// on a list that SIGINT and SIGTERM empty (see RemovePendingOnInterrupt).
class PendingPath {
 public:
  // Creates an empty file under a fresh temporary name, after removing those
  // that runs killed before they could clean up left for the same output
  // (RemoveStaleTemporaries). Throws HostError.
  explicit PendingPath(const std::string &finalPath, Links links = Links::kFollow);
  ~PendingPath();  // removes the temporary file unless committed
  PendingPath(const PendingPath &) = delete;
  PendingPath &operator=(const PendingPath &) = delete;

  const std::string &temporary() const { return temporary_; }
  const std::string & final() const { return target_.path; }
  const OutputTarget &target() const { return target_; }
  // Moves the content to the final place; with overwrite false an existing
  // final file (or link, for Links::kReplace) is kept and HostError
  // (kOutputExists) is thrown.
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
  explicit OutputFile(const std::string &path, Links links = Links::kFollow);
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
// For a run of several threads, which end themselves: from now on the first
// SIGINT or SIGTERM only asks the run to stop (InterruptRequested answers
// its number), and its threads clean up as they end; a second one removes
// and ends at once, as above.
void DeferInterrupts();
int InterruptRequested();  // 0: none
// What the handler does at once: every temporary file of an output not yet
// complete removed, then the process ended with 128 + signal.
[[noreturn]] void RemovePendingAndExit(int signal);

// Removes the temporary files (.NAME.partial-PID-N) that a run killed
// before it could clean up left for this output: those of processes that no
// longer run. Answers how many.
int RemoveStaleTemporaries(const OutputTarget &target);

}  // namespace mdbhost

#endif

// Buffered output, and files that appear under their name only when they are
// complete: each is written under a temporary name beside its final place
// and renamed at the end; a file that is not committed is removed.
#ifndef MDBFILTER_HOST_OUTPUT_H
#define MDBFILTER_HOST_OUTPUT_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace mdbhost {

class Output {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  // Writes to an open descriptor, named in error lines; does not own it.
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
};

// A path reserved under a temporary name beside its final place.
class PendingPath {
 public:
  // Creates an empty file under a fresh temporary name. Throws HostError.
  explicit PendingPath(const std::string &finalPath);
  ~PendingPath();  // removes the temporary file unless committed
  PendingPath(const PendingPath &) = delete;
  PendingPath &operator=(const PendingPath &) = delete;

  const std::string &temporary() const { return temporary_; }
  const std::string & final() const { return final_; }
  // Renames the temporary file to the final name; with overwrite false an
  // existing final file is kept and HostError (kOutputExists) is thrown.
  void Commit(bool overwrite = true);

 private:
  std::string final_;
  std::string temporary_;
  bool committed_ = false;
};

// A file written through an Output and renamed when complete.
class OutputFile {
 public:
  explicit OutputFile(const std::string &path);
  ~OutputFile();
  Output &out() { return *out_; }
  void Commit();

 private:
  PendingPath pending_;
  int fd_ = -1;
  std::unique_ptr<Output> out_;
};

bool PathExists(const std::string &path);

}  // namespace mdbhost

#endif

// A helper program run as a child process with a channel to it (POSIX).
//
// The child starts with exactly these descriptors and no other:
//   0     /dev/null
//   1, 2  one pipe, which the parent reads: what the child says there is
//         kept (the first kSaidLimit bytes) and handed line by line to an
//         observer
//   3     the parent's end of the channel: a Unix stream socket pair, both
//         ways, so that writing to a child that is gone is an error and never
//         a SIGPIPE
//   4     the input file, read-only
// Every descriptor the parent holds is closed in the child, so that it has no
// way to any output the parent writes.
#ifndef MDBFILTER_HOST_READING_LATER_CHILD_PROCESS_H
#define MDBFILTER_HOST_READING_LATER_CHILD_PROCESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reading/later/protocol.h"

namespace mdbhost {
namespace later {

constexpr int kChannelDescriptor = 3;
constexpr int kInputDescriptor = 4;
constexpr size_t kSaidLimit = 4096;

// How a child ended.
struct ChildEnding {
  bool exited = false;  // else killed by `signal`
  int code = 0;
  int signal = 0;
  bool killedByParent = false;
};
// "exited with status 3", "was killed by signal 11 (Segmentation fault)".
std::string Describe(const ChildEnding &ending);

// The parent's side of a child, as the later-layout reader is driven: a
// ChildProcess, or a stand-in that plays back bytes (the fuzz target).
class ChildLink {
 public:
  enum class Received { kBytes, kClosed, kTimedOut, kFailed };
  virtual ~ChildLink() = default;
  // Called with each line the child says on its standard error.
  virtual void set_lineObserver(std::function<void(std::string_view)>) {}
  // Sends the bytes without waiting: false when the child does not take them.
  virtual bool Send(std::string_view bytes) = 0;
  // Waits up to timeoutMs for bytes from the child and appends them.
  virtual Received ReceiveSome(FrameBuffer &into, int timeoutMs) = 0;
  // Closes the channel and waits up to graceMs for the child to end, then
  // kills it; answers how it ended.
  virtual ChildEnding End(int graceMs) = 0;
  virtual ChildEnding Kill() = 0;
};

class ChildProcess : public ChildLink {
 public:
  // Runs `program` with `args` (not counting its name) and the input file
  // open at `input`. Throws HostError (kFailure) when it cannot be started.
  ChildProcess(const std::string &program, const std::vector<std::string> &args, int input);
  // A child still running is killed and reaped.
  ~ChildProcess() override;
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // Called with each line the child says (without its line end, cut at
  // kSaidLimit bytes).
  void set_lineObserver(std::function<void(std::string_view)> observer) override {
    observer_ = std::move(observer);
  }

  // Sends the bytes without waiting: false when the child is gone or does
  // not take them (its side of the channel is full).
  bool Send(std::string_view bytes) override;

  // Waits up to timeoutMs for bytes on the channel and appends them to
  // `into`; what the child says meanwhile is read too. kClosed: the child's
  // end of the channel is closed.
  Received ReceiveSome(FrameBuffer &into, int timeoutMs) override;

  // The first kSaidLimit bytes the child said.
  const std::string &said() const { return said_; }

  // Closes the channel, waits up to graceMs for the child to exit (reading
  // what it says), then kills it. Answers how it ended; once ended, the same.
  ChildEnding End(int graceMs) override;
  // Kills the child at once and reaps it.
  ChildEnding Kill() override;

 private:
  // Reads what the child says, when there is something; false at its end.
  bool ReadSaid();
  void TakeSaid(const char *bytes, size_t n);
  bool Reap(bool wait);

  pid_t pid_ = -1;
  int channel_ = -1;
  int saidFd_ = -1;
  bool ended_ = false;
  ChildEnding ending_;
  std::string said_;
  std::string line_;
  std::function<void(std::string_view)> observer_;
};

}  // namespace later
}  // namespace mdbhost

#endif

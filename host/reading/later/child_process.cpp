/*
 * Starts a reader program and looks after it until it is reaped. The constructor gives the child
 * one end of a socket pair as its channel, the input, and a pipe for its standard output and
 * error. Send and ReceiveSome carry the protocol's bytes over the channel, and ReceiveSome also
 * drains the pipe so that a talkative child does not block on it. End lets the child finish within
 * a grace time and Kill does not wait for that; both leave it reaped, with its ending kept for
 * later calls.
 */
#include "reading/later/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "system/host_error.h"

extern char **environ;

namespace mdbhost {
namespace later {

namespace {

constexpr size_t kReceiveChunk = 64 * 1024;
constexpr int kReapStepMs = 5;
// The first descriptor that is not one the child is given: what the parent
// hands over is moved to it or above, so that no descriptor is its own target.
constexpr int kFirstFree = kInputDescriptor + 1;

// A descriptor the parent holds for one start, closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over: the caller closes it from here on.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The reason is taken from errno, so this must follow the failed call directly, or errno must be
// set first.
[[noreturn]] void CannotStart(const std::string &program, const char *what) {
  throw HostError(ExitCode::kFailure, "cannot start the later-layout reader " + program + ": " +
                                          what + ": " + std::strerror(errno));
}

// A copy at kFirstFree or above, not inherited.
int Above(int fd) {
  // Were the input at the channel's number, placing the channel there would replace it before it
  // was copied. From kFirstFree up, no source can be overwritten so.
  return fcntl(fd, F_DUPFD_CLOEXEC, kFirstFree);
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t *get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t *get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace

// Signal 9 reads "was killed by signal 9 (Killed)" where the C library names it so.
std::string Describe(const ChildEnding &ending) {
  if (ending.exited) return "exited with status " + std::to_string(ending.code);
  const char *name = strsignal(ending.signal);
  std::string text = "was killed by signal " + std::to_string(ending.signal);
  if (name != nullptr) text += std::string(" (") + name + ")";
  return text;
}

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &args,
                           int input) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    CannotStart(program, "socketpair");
  }
  // Held in Descriptors because a throw from the constructor does not run ~ChildProcess. They also
  // close the parent's copies of the child's ends on return; with those left open, the pipe would
  // never show its end.
  Descriptor ours(pair[0]);
  Descriptor theirsLow(pair[1]);
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) CannotStart(program, "pipe");
  Descriptor saidRead(pipe[0]);
  Descriptor saidWrite(pipe[1]);
  Descriptor theirs(Above(theirsLow.get()));
  Descriptor inputCopy(Above(input));
  Descriptor saidCopy(Above(saidWrite.get()));
  if (theirs.get() < 0 || inputCopy.get() < 0 || saidCopy.get() < 0) CannotStart(program, "dup");

  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), saidCopy.get(), 1);
  posix_spawn_file_actions_adddup2(actions.get(), saidCopy.get(), 2);
  // The copy made by dup2 is not close-on-exec, so the child keeps it although its source is.
  posix_spawn_file_actions_adddup2(actions.get(), theirs.get(), kChannelDescriptor);
  posix_spawn_file_actions_adddup2(actions.get(), inputCopy.get(), kInputDescriptor);
  // Must come after the copies, whose sources lie in the range it closes.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), kFirstFree);
  // Signals as a new program has them: none blocked, none ignored.
  SpawnAttributes attributes;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(attributes.get(), &none);
  posix_spawnattr_setsigdefault(attributes.get(), &all);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  int error =
      posix_spawn(&pid_, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (error != 0) {
    // posix_spawn returns its error instead of setting errno, which CannotStart reads.
    errno = error;
    CannotStart(program, "spawn");
  }
  // Only now do the two descriptors pass to the object, whose destructor closes them.
  channel_ = ours.Release();
  saidFd_ = saidRead.Release();
  // Each end of the pair has its own status flags, so the child's end stays blocking.
  fcntl(channel_, F_SETFL, fcntl(channel_, F_GETFL) | O_NONBLOCK);
  fcntl(saidFd_, F_SETFL, fcntl(saidFd_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  // Kill also reaps, so no zombie is left behind.
  if (!ended_) Kill();
  if (channel_ >= 0) close(channel_);
  if (saidFd_ >= 0) close(saidFd_);
}

bool ChildProcess::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (channel_ < 0) return false;
    // A child that is gone makes this fail instead of raising SIGPIPE. A full socket buffer fails
    // as well, since the call does not wait.
    ssize_t n = send(channel_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Keeps the first kSaidLimit bytes as a whole and, apart from that, splits everything into lines
// for the observer. A line may span calls: "ab\ncd" and then "e\n" give "ab" and "cde". What a
// line has beyond the limit is dropped up to its newline.
void ChildProcess::TakeSaid(const char *bytes, size_t n) {
  if (said_.size() < kSaidLimit) said_.append(bytes, std::min(n, kSaidLimit - said_.size()));
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == '\n') {
      if (observer_) observer_(line_);
      line_.clear();
    } else if (line_.size() < kSaidLimit) {
      line_ += bytes[i];
    }
  }
}

// Needs an open saidFd_. Reads until the pipe is empty (true) or finished (false), in which case a
// last line without a newline is still passed on.
bool ChildProcess::ReadSaid() {
  char chunk[4096];
  for (;;) {
    ssize_t n = read(saidFd_, chunk, sizeof chunk);
    if (n > 0) {
      TakeSaid(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // The end: the child and everything it started are gone from the pipe.
    if (!line_.empty() && observer_) observer_(line_);
    line_.clear();
    close(saidFd_);
    saidFd_ = -1;
    return false;
  }
}

ChildProcess::Received ChildProcess::ReceiveSome(FrameBuffer &into, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so that text from the child or an interrupted wait does not extend it: with 1000
  // ms, text after 400 ms leaves 600 for the next poll.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  static thread_local std::vector<char> chunk(kReceiveChunk);
  for (;;) {
    if (channel_ < 0) return Received::kClosed;
    pollfd fds[2] = {{channel_, POLLIN, 0}, {saidFd_, POLLIN, 0}};
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    // Past the deadline this still looks once without waiting, so bytes that have already arrived
    // are taken.
    int ready = poll(fds, saidFd_ >= 0 ? 2 : 1, std::max(left, 0));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Received::kFailed;
    if (ready == 0) return Received::kTimedOut;
    if (saidFd_ >= 0 && fds[1].revents != 0) ReadSaid();
    // Only the pipe had something; the channel is waited for again.
    if (fds[0].revents == 0) continue;
    ssize_t n = recv(channel_, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n > 0) {
      into.Append(chunk.data(), static_cast<size_t>(n));
      return Received::kBytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // A reset means the child went away with bytes unread, which counts as closed.
    if (n < 0 && errno != ECONNRESET) return Received::kFailed;
    return Received::kClosed;
  }
}

// False while the child still runs, unless told to wait. Once it is reaped its pid may be given to
// another process, so End and Kill look at ended_ before they use it.
bool ChildProcess::Reap(bool wait) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return false;
  ended_ = true;
  ending_.exited = WIFEXITED(status);
  ending_.code = ending_.exited ? WEXITSTATUS(status) : 0;
  ending_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return true;
}

ChildEnding ChildProcess::End(int graceMs) {
  if (ended_) return ending_;
  // Closing the channel shows the child that no more requests will come.
  if (channel_ >= 0) {
    close(channel_);
    channel_ = -1;
  }
  // A grace of 20 ms gives four tries, at 0, 5, 10 and 15 ms, before Kill; a grace of 0 goes
  // straight there. The pipe is drained each time, since a child blocked on writing could not end.
  for (int waited = 0; waited < graceMs; waited += kReapStepMs) {
    if (saidFd_ >= 0) ReadSaid();
    if (Reap(false)) {
      // All it said before it ended is in the pipe.
      if (saidFd_ >= 0) ReadSaid();
      return ending_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kReapStepMs));
  }
  return Kill();
}

ChildEnding ChildProcess::Kill() {
  if (ended_) return ending_;
  kill(pid_, SIGKILL);
  // Waiting without a limit is possible because SIGKILL cannot be caught or ignored.
  Reap(true);
  // Set after Reap, which fills in the rest. If the child had just ended by itself, the other
  // fields still tell how.
  ending_.killedByParent = true;
  if (saidFd_ >= 0) ReadSaid();
  return ending_;
}

}  // namespace later
}  // namespace mdbhost

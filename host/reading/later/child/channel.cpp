/*
 * Moves frames over a socket, with one buffer for each direction. Send only appends until a batch
 * is full; Receive flushes before it blocks, since the parent could otherwise be waiting for
 * frames still held here. Incoming bytes gather until Next can take a whole frame, and an empty
 * view stands for none yet.
 */
#include "reading/later/child/channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace mdbhost {
namespace later {

namespace {

constexpr size_t kBatch = 64 * 1024;
constexpr auto kSendInterval = std::chrono::milliseconds(250);
constexpr int kMalformedRequestStatus = 4;

}  // namespace

void Channel::Send(const std::string &frame) {
  out_ += frame;
  if (out_.size() >= kBatch) Flush();
}

void Channel::Flush() {
  size_t done = 0;
  while (done < out_.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, so the exit status
    // below is reached. A short send only advances done.
    ssize_t n = send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(kParentGoneStatus);
    done += static_cast<size_t>(n);
  }
  out_.clear();
  lastSend_ = std::chrono::steady_clock::now();
}

void Channel::FlushIfDue() {
  if (!out_.empty() && std::chrono::steady_clock::now() - lastSend_ >= kSendInterval) Flush();
}

bool Channel::ReadMore(bool wait) {
  char chunk[4096];
  for (;;) {
    ssize_t n = recv(fd_, chunk, sizeof chunk, wait ? 0 : MSG_DONTWAIT);
    if (n > 0) {
      in_.Append(chunk, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    _exit(kParentGoneStatus);
  }
}

std::string_view Channel::Next() {
  std::string_view payload;
  FrameBuffer::Next next = in_.Take(&payload);
  if (next == FrameBuffer::Next::kFrame) return payload;
  if (next == FrameBuffer::Next::kMalformed) {
    Send(EncodeFailure({FailureKind::kBadRequest, "a request of a length no request has"}));
    Flush();
    _exit(kMalformedRequestStatus);
  }
  return std::string_view();
}

std::string_view Channel::Receive() {
  Flush();
  for (;;) {
    std::string_view payload = Next();
    if (!payload.empty()) return payload;
    ReadMore(true);
  }
}

// Reads at most one chunk, so a frame still incomplete after it answers false; its bytes stay in
// in_ for later calls.
bool Channel::Poll(std::string_view *payload) {
  *payload = Next();
  if (!payload->empty()) return true;
  if (!ReadMore(false)) return false;
  *payload = Next();
  return !payload->empty();
}

}  // namespace later
}  // namespace mdbhost

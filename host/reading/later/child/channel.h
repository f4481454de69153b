// The child's end of the channel to mdbfilter (descriptor 3): frames out,
// gathered and sent in batches, and the parent's requests in.
//
// Frames are sent when 64 KB have gathered, before the child waits for a
// request, and at least every quarter of a second, so that the parent hears
// from a child that works. When the parent is gone (the channel closed or
// broken), the child exits at once with status 3: there is no one to tell.
#ifndef MDBFILTER_HOST_READING_LATER_CHILD_CHANNEL_H
#define MDBFILTER_HOST_READING_LATER_CHILD_CHANNEL_H

#include <chrono>
#include <string>
#include <string_view>

#include "reading/later/protocol.h"

namespace mdbhost {
namespace later {

constexpr int kParentGoneStatus = 3;

class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  void Send(const std::string &frame);
  void Flush();
  // Sends what has gathered when a quarter of a second has passed since the
  // last send.
  void FlushIfDue();
  // The next request, waiting for it (after sending what has gathered); a
  // malformed one ends the child with a Failure message.
  std::string_view Receive();
  // A request that has come, without waiting; false when none has.
  bool Poll(std::string_view *payload);

 private:
  bool ReadMore(bool wait);
  std::string_view Next();

  int fd_;
  std::string out_;
  FrameBuffer in_;
  std::chrono::steady_clock::time_point lastSend_ = std::chrono::steady_clock::now();
};

}  // namespace later
}  // namespace mdbhost

#endif

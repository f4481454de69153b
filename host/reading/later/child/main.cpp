// mdbfilter-later-reader: reads one database of a later Access layout with
// the library of those layouts, for mdbfilter, which starts it with the
// database open at descriptor 4 and the channel at descriptor 3 (see
// child_process.h and protocol.h). Its one argument is the parent's process
// id. It writes no file: everything it finds goes to the parent.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "reading/later/child/channel.h"
#include "reading/later/child/library_reader.h"
#include "reading/later/child/lockdown.h"
#include "reading/later/child_process.h"
#include "reading/later/protocol.h"

#if defined(__SANITIZE_ADDRESS__)
// A file that leads the library into allocating without end ends the
// process here too (the address space limit is the sanitizer's own).
extern "C" const char *__asan_default_options() {
  return "hard_rss_limit_mb=1024";
}
#endif

int main(int argc, char **argv) {
  using namespace mdbhost::later;
  if (argc != 2) return 2;
  struct stat input = {};
  if (fstat(kInputDescriptor, &input) != 0) return 2;
  LockDown(static_cast<pid_t>(std::strtol(argv[1], nullptr, 10)),
           static_cast<uint64_t>(input.st_size));
  Channel channel(kChannelDescriptor);
  OpenRequest open;
  if (!DecodeOpen(channel.Receive(), &open)) {
    channel.Send(EncodeFailure({FailureKind::kBadRequest, "the first request is not Open"}));
    channel.Flush();
    return 2;
  }
  ReadWithLibrary(channel, open, kInputDescriptor);
}

// make_later_seeds READER OUT_DIR DATABASE...: seeds for the later-layout
// protocol's fuzz target. Runs the later-layout reader on each database,
// asks for the system tables, the Facts and the values of every table, and
// writes what it said on its
// channel (at most kMostBytes) behind each of a few control bytes (see
// later_protocol_fuzzer.cpp).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "reading/later/child_process.h"
#include "reading/later/protocol.h"

namespace {

using namespace mdbhost::later;

constexpr size_t kMostBytes = 96 * 1024;
constexpr int kWaitMs = 10000;
// Values as hex; counted, with keepGoing; values as bytes, passed over after
// a record, in pieces of 98 bytes.
constexpr unsigned char kControls[] = {0x0A, 0x01, 0x38};

// What the reader says for the database at `fd`, asking for every value.
std::string Record(const std::string &reader, int fd) {
  ChildProcess child(reader, {std::to_string(getpid())}, fd);
  OpenRequest open;
  open.flags = kOpenSystemTables | kOpenFacts;
  child.Send(EncodeOpen(open));
  FrameBuffer frames;
  std::string said;
  for (;;) {
    std::string_view payload;
    while (frames.Take(&payload) == FrameBuffer::Next::kFrame) {
      said.append(kLengthBytes, '\0');
      const uint32_t n = static_cast<uint32_t>(payload.size());
      for (size_t i = 0; i < kLengthBytes; ++i) {
        said[said.size() - kLengthBytes + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
      }
      said.append(payload.data(), payload.size());
      TableStart table;
      if (DecodeTable(payload, &table)) child.Send(EncodeRows(table.index, RowsWanted::kValues));
    }
    if (said.size() >= kMostBytes ||
        child.ReceiveSome(frames, kWaitMs) != ChildLink::Received::kBytes) {
      break;
    }
  }
  child.Kill();
  return said.substr(0, kMostBytes);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_later_seeds READER OUT_DIR DATABASE...\n");
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const std::string said = Record(argv[1], fd);
    close(fd);
    std::string name = argv[i];
    name = name.substr(name.find_last_of('/') + 1);
    for (unsigned char control : kControls) {
      std::ofstream out(std::string(argv[2]) + "/later-" + name + "-" + std::to_string(control),
                        std::ios::binary);
      out.put(static_cast<char>(control));
      out << said;
    }
  }
  return 0;
}

// The host's side of the later-layout reader under libFuzzer. The input is
// what a reader says on its channel, played back by a stand-in in place of
// the child process; every request the host sends is taken. Whatever the
// bytes, the read ends with a summary or a HostError: never a crash, a
// sanitizer report, a hang or memory without bound.
//
// The host asks for the system tables and for each table's Facts, which go
// through the model's conversion (later_structure.h); a reader's bytes
// without them read as well.
//
// Input: one control byte, then the bytes of the channel.
//   bits 0     keepGoing (a reader that stops is followed by a new one,
//              which plays on from where the last one stopped)
//   bits 1..2  the binary form: omit, hex, base64, bytes
//   bit  3     the values of every table are wanted (else counted)
//   bit  4     every table is passed over after its first record
//   bits 5..7  the size of the pieces the bytes arrive in: 1, 2, ... 8 x 97
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "reading/later/later_reader.h"
#include "reading/later/later_structure.h"
#include "system/host_error.h"

namespace {

using namespace mdbhost;
using namespace mdbhost::later;

class Playback : public ChildLink {
 public:
  Playback(std::string_view *rest, size_t piece) : rest_(rest), piece_(piece) {}
  bool Send(std::string_view) override { return true; }
  Received ReceiveSome(FrameBuffer &into, int) override {
    if (rest_->empty()) return Received::kClosed;
    const size_t n = rest_->size() < piece_ ? rest_->size() : piece_;
    into.Append(rest_->data(), n);
    rest_->remove_prefix(n);
    return Received::kBytes;
  }
  ChildEnding End(int) override { return Ended(); }
  ChildEnding Kill() override { return Ended(); }

 private:
  static ChildEnding Ended() {
    ChildEnding ending;
    ending.exited = true;
    return ending;
  }
  std::string_view *rest_;
  size_t piece_;
};

// Reads every value it is given, so that a view past its bytes is found.
class Touching : public TableConsumer {
 public:
  Touching(bool values, bool passOver) : values_(values), passOver_(passOver) {}
  bool BeginTable(const TableInfo &table) override {
    for (const ColumnInfo &c : table.columns) sum_ += c.outputName.size();
    return values_;
  }
  void Row(const TableInfo &, Span<const Value> row) override {
    for (const Value &v : row) {
      for (char c : v.text) sum_ += static_cast<unsigned char>(c);
      sum_ += static_cast<uint64_t>(v.integer);
    }
  }
  bool PassOverRest(const TableInfo &table) override { return passOver_ && table.rows >= 1; }
  uint64_t sum() const { return sum_; }

 private:
  bool values_;
  bool passOver_;
  uint64_t sum_ = 0;
};

volatile uint64_t gSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
  LaterOptions options;
  options.keepGoing = (control & 1) != 0;
  options.binary = static_cast<BinaryForm>((control >> 1) & 3);
  options.silenceLimitMs = 1;
  options.systemTables = true;
  uint64_t facts = 0;
  options.facts = [&facts](const TableInfo &table, const TableStart &start,
                           const TableFacts &given) {
    const TableStructure t = StructureOfTable(
        table, start, given, [&facts](const std::string &l) { facts += l.size(); });
    for (const ColumnStructure &c : t.columns) facts += c.properties.size() + c.required;
    for (const IndexStructure &i : t.indexes) facts += i.columns.size();
  };
  const size_t piece = 1 + ((control >> 5) & 7) * 97;
  Touching consumer((control & 8) != 0, (control & 16) != 0);
  try {
    ReadLaterWith([&] { return std::make_unique<Playback>(&rest, piece); }, 1u << 20, "fuzz.mdb",
                  options, consumer);
  } catch (const HostError &) {
  }
  gSink = consumer.sum() + facts;
  return 0;
}

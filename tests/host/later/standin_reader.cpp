// A stand-in for the later-layout reader: it speaks the protocol with the
// parent as the real one does, over a small made-up database of three
// tables, and misbehaves as the environment variable STANDIN_BEHAVIOUR says,
// so that the tests see every way a reader can fail.
//
//   sound               reads as the real reader would
//   crash-in-beta       a segmentation fault after Beta's first record
//   crash-then-exit     the same, and a reader started after it exits at once
//   hang-in-beta        sleeps after Beta's first record
//   hang-at-start       sleeps before Hello
//   exit-in-beta        exits (status 0) after Beta's first record
//   exit-1-at-end       exits with status 1 after End
//   zero-length-frame   a frame of length 0 among Beta's records
//   long-frame          a frame longer than any message
//   wrong-form          Beta's ID as a real
//   unknown-message     a message of kind 99 before the first table
//   index-out-of-range  a table numbered past the catalog, first
//                       (these two only when reading from the first table)
//   cannot-open         Failure: the library does not open the file
//   no-tables           a catalog of no tables
//   gave-up-beta        Beta ended as given up after its first record
//   beyond-end          says the library looked past the end, else sound
//   noisy               says a megabyte on standard error first
// When the Facts are asked for, each table's come before it:
//   facts-unasked       the first table's Facts, though they were not asked
//                       for (only when reading from the first table)
//   facts-wrong-columns Beta's Facts of two columns
//   facts-bad-key       Beta's Facts with an index on a seventh column
//   facts-then-failed   Beta's Facts, then TableFailed for it
//   facts-other-table   Gamma's Facts before Beta's Table
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "reading/later/child_process.h"
#include "reading/later/protocol.h"

namespace {

using namespace mdbhost::later;

std::string behaviour;

bool Is(const char *name) {
  return behaviour == name;
}

void Send(const std::string &frame) {
  size_t done = 0;
  while (done < frame.size()) {
    ssize_t n = write(kChannelDescriptor, frame.data() + done, frame.size() - done);
    if (n <= 0) _exit(3);
    done += static_cast<size_t>(n);
  }
}

FrameBuffer in;

std::string Receive(bool wait) {
  for (;;) {
    std::string_view payload;
    if (in.Take(&payload) == FrameBuffer::Next::kFrame) return std::string(payload);
    if (!wait) return std::string();
    char chunk[256];
    ssize_t n = read(kChannelDescriptor, chunk, sizeof chunk);
    if (n <= 0) _exit(3);
    in.Append(chunk, static_cast<size_t>(n));
  }
}

[[noreturn]] void Hang() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

const char *const kTables[] = {"Alpha", "Beta", "Gamma"};
constexpr uint32_t kRowsPerTable = 3;

TableStart Table(uint32_t index) {
  TableStart t;
  t.index = index;
  t.name = kTables[index];
  t.storedRows = kRowsPerTable;
  t.columns = {{"ID", 4, 4, 0, 0, kColumnFixed, ""},    {"Name", 10, 40, 0, 0, 0, ""},
               {"Price", 5, 8, 0, 0, kColumnFixed, ""}, {"When", 8, 8, 0, 0, kColumnFixed, ""},
               {"Done", 1, 0, 0, 0, kColumnFixed, ""},  {"Picture", 11, 0, 0, 0, 0, ""}};
  return t;
}

std::string Row(uint32_t table, uint32_t row) {
  RowWriter w;
  if (Is("wrong-form") && table == 1) {
    w.Real(1.5);
  } else {
    w.Integer(table * 100 + row);
  }
  w.Bytes(std::string(kTables[table]) + " " + std::to_string(row));
  w.Integer(12345 + row);  // 1.2345
  w.Real(36526.5);         // 2000-01-01 12:00:00
  w.Integer(row % 2);
  if (row == 0) {
    w.Null();
  } else {
    w.Bytes(std::string("\x01\x02", 2));
  }
  return w.Finish();
}

void Misbehave(uint32_t table, uint32_t row) {
  if (table != 1 || row != 1) return;
  if (Is("crash-in-beta") || Is("crash-then-exit")) {
    std::signal(SIGSEGV, SIG_DFL);  // a sanitizer's handler would exit instead
    std::raise(SIGSEGV);
  }
  if (Is("hang-in-beta")) Hang();
  if (Is("exit-in-beta")) _exit(0);
  if (Is("zero-length-frame")) Send(std::string(4, '\0'));
  if (Is("long-frame")) Send(FrameWriter(Message::kRow).Finish().replace(0, 4, "\xff\xff\xff\x7f"));
}

TableFacts Facts(uint32_t index) {
  TableFacts f;
  f.index = Is("facts-other-table") && index == 1 ? 2 : index;
  f.properties = {{"Description", std::string(kTables[index]) + " table"}};
  f.columns.assign(Is("facts-wrong-columns") && index == 1 ? 2 : 6, {});
  f.columns[0] = {{"Required", "yes"}};
  f.columns[1] = {{"DefaultValue", "\"none\""}, {"Required", "no"}};
  f.indexes = {{"PrimaryKey", IndexKind::kPrimaryKey, kIndexUnique | kIndexRequired, {0}},
               {"ByName", IndexKind::kIndex, 0, {1, 3}},
               {"AlphaBeta", IndexKind::kRelationship, 0, {}}};
  if (Is("facts-bad-key") && index == 1) f.indexes.push_back({"Past", IndexKind::kIndex, 0, {6}});
  return f;
}

// The Facts before a table, where they are asked for (or, misbehaving,
// where they are not); false when the table is not to follow them.
bool SendFacts(uint32_t index, bool asked, uint32_t first) {
  if (!asked && !(Is("facts-unasked") && first == 0 && index == 0)) return true;
  Send(EncodeFacts(Facts(index)));
  if (!(Is("facts-then-failed") && index == 1)) return true;
  Send(EncodeTableFailed({index, kTables[index], "after its Facts"}));
  return false;
}

void SendTable(uint32_t index) {
  Send(EncodeTable(Table(index)));
  uint32_t asked = 0;
  RowsWanted wanted = RowsWanted::kNone;
  while (!DecodeRows(Receive(true), &asked, &wanted) || asked != index) {
  }
  TableEnd end{index, 0, TableEnding::kWhole, ""};
  if (wanted == RowsWanted::kNone) {
    end.ending = TableEnding::kStopped;
  } else {
    for (uint32_t r = 0; r < kRowsPerTable; ++r) {
      Misbehave(index, r);
      if (Is("gave-up-beta") && index == 1 && r == 1) {
        end.ending = TableEnding::kGaveUp;
        end.reason = "the library gave 1 of the 3 records the table holds";
        break;
      }
      if (wanted == RowsWanted::kValues) Send(Row(index, r));
      ++end.rows;
      uint32_t stopped = 0;
      if (DecodeStop(Receive(false), &stopped) && stopped == index) {
        end.ending = TableEnding::kStopped;
        break;
      }
    }
  }
  Send(EncodeTableEnd(end));
}

}  // namespace

int main() {
  const char *b = std::getenv("STANDIN_BEHAVIOUR");
  behaviour = b != nullptr ? b : "sound";
  if (Is("noisy")) {
    std::string noise(1 << 20, 'x');
    std::fwrite(noise.data(), 1, noise.size(), stderr);
  }
  OpenRequest open;
  if (!DecodeOpen(Receive(true), &open)) return 2;
  if (Is("crash-then-exit") && open.firstTable > 0) return 0;
  if (Is("hang-at-start")) Hang();
  if (Is("cannot-open")) {
    Send(EncodeFailure({FailureKind::kCannotOpen, "the library does not open it"}));
    return 2;
  }
  Hello hello;
  hello.format = 1;
  hello.pageSize = 4096;
  hello.library = "stand-in";
  Send(EncodeHello(hello));
  if (Is("beyond-end")) std::fprintf(stderr, "offset 1052672 is beyond EOF\n");
  const uint32_t tables = Is("no-tables") ? 0 : 3;
  Send(EncodeCatalog(tables));
  // Only the first reader of a file sends these, so that one started after
  // it reads on.
  if (Is("unknown-message") && open.firstTable == 0) {
    Send(FrameWriter(static_cast<Message>(99)).Finish());
  }
  if (Is("index-out-of-range") && open.firstTable == 0) {
    Send(EncodeTable(Table(2)).replace(5, 1, "\x07"));
  }
  uint32_t sent = 0;
  for (uint32_t i = open.firstTable; i < tables; ++i, ++sent) {
    if (SendFacts(i, (open.flags & kOpenFacts) != 0, open.firstTable)) SendTable(i);
  }
  Send(EncodeEnd(sent));
  return Is("exit-1-at-end") ? 1 : 0;
}

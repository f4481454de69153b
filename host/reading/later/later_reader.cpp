/*
 * Reads a database by driving a helper process over a framed message channel and passing each
 * table's columns and records to a TableConsumer. A run starts a child, sends Open, expects Hello
 * and Catalog, then takes tables in rising index order, each table's records being asked for
 * before the next message between tables is read. What the child sends is checked against what was
 * asked, the catalog and the file's size. A broken rule, a silence or an early end is thrown as
 * Stopped. Run catches that, kills the child and, with keepGoing, may start another past the table
 * that failed; a HostError ends the whole read.
 */
#include "reading/later/later_reader.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "reading/later/child_process.h"
#include "reading/later/later_tables.h"
#include "system/platform.h"
#include "text/names.h"
#include "text/terminal.h"

namespace mdbhost {
namespace later {

namespace {

// How the library says that it looked for a page beyond the end of the
// file: "offset N is beyond EOF".
constexpr std::string_view kBeyondEndWords = "is beyond EOF";
constexpr std::string_view kOffsetWord = "offset ";
// The two page sizes Greet accepts. Later divisions by the page size rely on that check.
constexpr uint32_t kSmallPage = 2048;
constexpr uint32_t kLargePage = 4096;
// The smallest room a record takes in a page: its offset entry and a byte.
constexpr uint32_t kSmallestRecord = 3;
// The wait for a child that has closed its channel or reported a Failure. A child that sent End
// gets kExitGraceMs instead.
constexpr int kClosedGraceMs = 2000;
constexpr const char *kNoUserTables = ": the database has no user tables";

// The child's failure, with the words that say what it did.
struct Stopped {
  // Worded to follow "the later-layout reader stopped: ", so each reason begins with "it" or
  // "its".
  std::string reason;
};

// "30 seconds", "0.7 seconds".
std::string Seconds(int ms) {
  // Tenths are cut, not rounded: 1250 gives "1.2 seconds". The singular is for exactly 1000 ms.
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) text += "." + std::to_string(ms % 1000 / 100);
  return text + (ms == 1000 ? " second" : " seconds");
}

std::string Utf8(std::string_view bytes) {
  std::string text;
  AppendUtf8(text, bytes);
  return text;
}

// A message that breaks the protocol is handled like a crash: Run catches the Stopped, kills the
// child and lets AfterStop decide whether another reader goes on.
[[noreturn]] void Malformed(const std::string &what) {
  throw Stopped{"it sent a malformed message (" + what + ")"};
}

// The state of one whole read, which may take several children. The output names, summary, catalog
// and first damage last across children; the channel, frame buffer, pending Facts and run counters
// begin afresh with each. Run is meant to be called once, as it does not reset the lasting part.
class LaterRead {
 public:
  LaterRead(StartReader start, uint64_t size, const std::string &path, const LaterOptions &options,
            TableConsumer &consumer)
      : start_(std::move(start)),
        path_(path),
        options_(options),
        consumer_(consumer),
        rows_(options.binary, options.keepControls) {
    summary_.fileSize = size;
  }
  LaterSummary Run();

 private:
  // One child, from table `first`: true when it came to its end.
  bool RunReader(uint32_t first);
  void Start(uint32_t first);
  // Sends a request. A reader that no longer takes requests may have come
  // to its end already (a Stop that crosses its last messages), so what it
  // sent is read on: its messages, or the way it ended, tell.
  void Request(const std::string &frame) { child_->Send(frame); }
  std::string_view Next();
  void Greet(uint32_t first);
  // One message between tables; false after End.
  bool Step();
  void BeginTable(const TableStart &start);
  void ReadRecords(RowsWanted wanted);
  // One message of the current table's records; false after its end.
  bool RecordStep(RowsWanted wanted, bool *stopSent);
  void TakeRow(std::string_view payload, bool stopSent);
  void EndTable(const TableEnd &end);
  void CheckIndex(uint32_t index);
  void TakeFacts(std::string_view payload);
  // The Facts that came before a Table, checked against it.
  void CheckFacts(const TableStart &start);
  [[noreturn]] void Failed(const Failure &failure);
  // The reader stopped: answers the table to go on with, or -1.
  int64_t AfterStop(const std::string &reason);
  // Damage the file has: the first line is kept; without keepGoing it ends
  // the read.
  void Damage(const std::string &line);
  std::string Where() const;
  std::string Missing() const;
  void Finish();
  void Say(std::string_view line);

  StartReader start_;
  std::string path_;
  // Held by reference, like the consumer: both must outlive this object.
  const LaterOptions &options_;
  TableConsumer &consumer_;
  RowBuilder rows_;
  // Kept across readers, so that a table read after a restart cannot take the output name of an
  // earlier one.
  UniqueNames tableNames_;
  std::unique_ptr<ChildLink> child_;
  std::unique_ptr<FrameBuffer> frames_;
  LaterSummary summary_;
  bool greeted_ = false;     // a reader of this file has sent Hello and Catalog
  bool runGreeted_ = false;  // the running one has
  uint32_t runFirst_ = 0;    // the table the running one began with
  uint32_t catalog_ = 0;
  uint32_t next_ = 0;  // the lowest index the next table may have
  uint32_t sentInRun_ = 0;
  // The table being read, or the last one read while inTable_ is false.
  TableInfo table_;
  bool inTable_ = false;
  uint64_t tableRows_ = 0;  // records the child sent or counted, of table_
  std::vector<WireValue> wire_;
  int64_t beyondOffset_ = -1;  // the first offset the library looked for past the end
  // The first damage line, kept only with keepGoing; Finish reports it when nothing is missing
  // from the file.
  std::string damage_;
  bool factsPending_ = false;  // Facts came, their Table not yet
  TableFacts facts_;
};

// Watches the child's standard error for the first sign that the file is cut off. "offset 12288 is
// beyond EOF" sets beyondOffset_ to 12288. Without an offset word before the phrase it becomes 0,
// which Missing words as "a page" with no number. Later lines are passed over once an offset is
// held.
void LaterRead::Say(std::string_view line) {
  const size_t at = line.find(kBeyondEndWords);
  if (at == std::string_view::npos || beyondOffset_ >= 0) return;
  const size_t number = line.rfind(kOffsetWord, at);
  // The copy into a string gives atoll the terminating null that a string_view does not promise;
  // atoll stops at the first character after the digits.
  beyondOffset_ = number == std::string_view::npos
                      ? 0
                      : std::atoll(std::string(line.substr(number + kOffsetWord.size())).c_str());
}

// Sets up a child and sends Open, which names the first table wanted. The observer is set before
// anything is read, so that no line about the end of the file is missed.
void LaterRead::Start(uint32_t first) {
  runGreeted_ = false;
  runFirst_ = first;
  child_ = start_();
  child_->set_lineObserver([this](std::string_view line) { Say(line); });
  // A new buffer, so that a half message left by a stopped reader is not joined to the first bytes
  // of this one.
  frames_ = std::make_unique<FrameBuffer>();
  factsPending_ = false;
  ++summary_.readersStarted;
  OpenRequest open;
  open.firstTable = first;
  open.textCodePage = options_.textCodePage;
  open.flags = static_cast<uint8_t>((options_.systemTables ? kOpenSystemTables : 0) |
                                    (options_.facts ? kOpenFacts : 0));
  Request(EncodeOpen(open));
}

// Returns the next whole message, receiving more bytes only when the buffer holds no complete
// frame. The silence limit applies to each wait, not to the message or the table: a slow reader
// lives on as long as some bytes arrive in time. There is no return value for failure; every other
// way out throws Stopped.
std::string_view LaterRead::Next() {
  for (;;) {
    std::string_view payload;
    switch (frames_->Take(&payload)) {
      case FrameBuffer::Next::kFrame:
        return payload;
      case FrameBuffer::Next::kMalformed:
        Malformed("a frame of a length no message has");
      case FrameBuffer::Next::kNeedMore:
        break;
    }
    switch (child_->ReceiveSome(*frames_, options_.silenceLimitMs)) {
      case ChildLink::Received::kBytes:
        continue;
      case ChildLink::Received::kTimedOut:
        child_->Kill();
        throw Stopped{"it did not answer for " + Seconds(options_.silenceLimitMs) +
                      ", and was killed"};
      case ChildLink::Received::kFailed:
        child_->Kill();
        throw Stopped{"its channel failed"};
      case ChildLink::Received::kClosed: {
        // End collects the exit status, so the reason can say how the child ended, as in "it
        // exited with status 3 before its end". Bytes still pending mean that the last frame was
        // cut short.
        std::string ending = Describe(child_->End(kClosedGraceMs));
        if (frames_->pending() > 0) ending += " in the middle of a message";
        throw Stopped{"it " + ending + " before its end"};
      }
    }
  }
}

// Takes the two opening messages, Hello and then Catalog; a Failure may come in place of either.
// Nothing is stored in summary_ or catalog_ until all checks have passed, so a reader refused here
// leaves the values of an earlier one as they were.
void LaterRead::Greet(uint32_t first) {
  Message kind;
  std::string_view payload = Next();
  if (KindOf(payload, &kind) && kind == Message::kFailure) {
    Failure failure;
    if (!DecodeFailure(payload, &failure)) Malformed("a Failure message");
    Failed(failure);
  }
  Hello hello;
  if (!DecodeHello(payload, &hello)) Malformed("the first message is not Hello");
  if (hello.version != kProtocolVersion)
    Malformed("protocol version " + std::to_string(hello.version));
  if (hello.pageSize != kSmallPage && hello.pageSize != kLargePage)
    Malformed("a page size of " + std::to_string(hello.pageSize));
  payload = Next();
  if (KindOf(payload, &kind) && kind == Message::kFailure) {
    Failure failure;
    if (!DecodeFailure(payload, &failure)) Malformed("a Failure message");
    Failed(failure);
  }
  uint32_t tables = 0;
  if (!DecodeCatalog(payload, &tables)) Malformed("no Catalog after Hello");
  // Table indexes carry over from one reader to the next, so a restarted reader must report the
  // same table count and format. Otherwise the index to go on from could mean another table.
  if (greeted_ && (tables != catalog_ || hello.format != summary_.hello.format)) {
    Malformed("another catalog on reading again");
  }
  // Each table has a page of its own at least.
  if (tables > summary_.fileSize / hello.pageSize) Malformed("more tables than the file has pages");
  summary_.hello = hello;
  catalog_ = tables;
  greeted_ = true;
  runGreeted_ = true;
  // Thrown as HostError, not Stopped: starting another reader would not change the answer. With
  // noTablesIsAFact the run goes on to its End, and Run puts the result in the summary.
  if (tables == 0 && !options_.noTablesIsAFact) {
    throw HostError(ExitCode::kNoUserTables, path_ + kNoUserTables);
  }
  next_ = first;
  sentInRun_ = 0;
}

// Ends the child first, so that it is gone whichever exception follows. A file that cannot be
// opened or has no catalog ends the whole read, even with keepGoing, because Run does not catch
// HostError. A refused request becomes Stopped and may be followed by another reader.
void LaterRead::Failed(const Failure &failure) {
  child_->End(kClosedGraceMs);
  const std::string said = Printable(failure.text);
  switch (failure.kind) {
    case FailureKind::kCannotOpen:
      throw HostError(ExitCode::kNotThisFormat,
                      path_ +
                          ": a database of a later Access layout that the later-layout "
                          "reader cannot open (" +
                          said +
                          "): damaged at its start, or not "
                          "a database");
    case FailureKind::kNoCatalog:
      throw HostError(ExitCode::kDamaged,
                      path_ + ": damaged file: the later-layout reader cannot read its catalog");
    case FailureKind::kBadRequest:
      break;
  }
  throw Stopped{"it refused a request: " + said};
}

// Keeps indexes strictly rising and below the catalog's count. Gaps are allowed: with next_ 2 and
// a catalog of 5, index 3 is taken and next_ becomes 4, after which 3 again is malformed. Table
// and TableFailed both pass through here, so sentInRun_ counts both for the check at End.
void LaterRead::CheckIndex(uint32_t index) {
  if (index < next_ || index >= catalog_) {
    Malformed("table " + std::to_string(index) + " where " + std::to_string(next_) +
              " or later, below " + std::to_string(catalog_) + ", may come");
  }
  next_ = index + 1;
  ++sentInRun_;
}

// Checks the index without using it up: next_ moves only when the Table that belongs to these
// Facts arrives.
void LaterRead::TakeFacts(std::string_view payload) {
  if (!options_.facts) Malformed("a Facts message that was not asked for");
  if (!DecodeFacts(payload, &facts_)) Malformed("a Facts message");
  if (facts_.index < next_ || facts_.index >= catalog_) Malformed("Facts of no table to come");
  factsPending_ = true;
}

// Makes sure that the facts callback can look up columns by position: there is one entry for each
// column, and each index key names an existing column or is kNoColumn.
void LaterRead::CheckFacts(const TableStart &start) {
  if (facts_.index != start.index)
    Malformed("a Table message for another table than the Facts before it");
  if (facts_.columns.size() != start.columns.size()) {
    Malformed("Facts of " + std::to_string(facts_.columns.size()) + " columns for a table of " +
              std::to_string(start.columns.size()));
  }
  for (const IndexFacts &index : facts_.indexes) {
    for (uint16_t column : index.columns) {
      if (column != kNoColumn && column >= start.columns.size())
        Malformed("an index key on column " + std::to_string(column) + " of a table of " +
                  std::to_string(start.columns.size()));
    }
  }
}

// Handles one message between tables. A Table message is followed by all of that table's records
// inside BeginTable, so on return the stream is between tables again.
bool LaterRead::Step() {
  std::string_view payload = Next();
  Message kind;
  if (!KindOf(payload, &kind)) Malformed("an empty message");
  // While Facts wait for their Table, only Progress and Failure may come between; a second Facts
  // message is refused too.
  if (factsPending_ && kind != Message::kTable && kind != Message::kProgress &&
      kind != Message::kFailure) {
    Malformed("Facts not followed by their table's Table");
  }
  switch (kind) {
    case Message::kFacts:
      TakeFacts(payload);
      return true;
    case Message::kTable: {
      TableStart start;
      if (!DecodeTable(payload, &start)) Malformed("a Table message");
      if (factsPending_) CheckFacts(start);
      CheckIndex(start.index);
      BeginTable(start);
      return true;
    }
    case Message::kTableFailed: {
      TableFailed failed;
      if (!DecodeTableFailed(payload, &failed)) Malformed("a TableFailed message");
      CheckIndex(failed.index);
      // A table whose definition could not be read never reaches the consumer and is not counted
      // in summary_.tables. Its index is used up all the same.
      Damage(path_ + ": damaged file: table \"" + Printable(Utf8(failed.name)) +
             "\": " + Printable(failed.reason));
      return true;
    }
    case Message::kProgress:
      return true;
    case Message::kEnd: {
      uint32_t tables = 0;
      // The count covers this run alone. A reader started at table 5 that sent two Tables and one
      // TableFailed must say 3.
      if (!DecodeEnd(payload, &tables) || tables != sentInRun_) Malformed("an End message");
      return false;
    }
    case Message::kFailure: {
      Failure failure;
      if (!DecodeFailure(payload, &failure)) Malformed("a Failure message");
      Failed(failure);
    }
    default:
      Malformed("message " + std::to_string(static_cast<int>(kind)) + " between tables");
  }
}

// Prepares the table, settles how much of it the consumer wants, sends that request and stays
// until the records have ended. The order matters: output names are set before the facts callback
// and the consumer see the table, and rows_ knows the columns before the first record is built.
void LaterRead::BeginTable(const TableStart &start) {
  table_ = TableInfo();
  table_.index = static_cast<int>(start.index);
  table_.name = Utf8(start.name);
  table_.cutName = table_.name;
  table_.outputName = tableNames_.Take(table_.name, "Table");
  UniqueNames columnNames;
  for (size_t i = 0; i < start.columns.size(); ++i) {
    ColumnInfo c = ColumnOf(start.columns[i], summary_.hello.format);
    c.outputName = columnNames.Take(c.name, "Column" + std::to_string(i + 1));
    table_.columns.push_back(std::move(c));
  }
  if (factsPending_) {
    factsPending_ = false;
    // factsPending_ is set only by TakeFacts, which refuses Facts when no callback was given, so
    // the callback is there to be called.
    options_.facts(table_, start, facts_);
  }
  inTable_ = true;
  tableRows_ = 0;
  const bool values = consumer_.BeginTable(table_);
  RowsWanted wanted = values ? RowsWanted::kValues : RowsWanted::kCount;
  // Asked before any record is requested. A table passed over at once is requested with kNone,
  // whatever BeginTable answered.
  if (consumer_.PassOverRest(table_)) {
    table_.passedOver = true;
    wanted = RowsWanted::kNone;
  }
  rows_.BeginTable(table_);
  Request(EncodeRows(start.index, wanted));
  ReadRecords(wanted);
}

void LaterRead::ReadRecords(RowsWanted wanted) {
  // With kNone the flag starts as true: no Stop is sent for the table, and an ending of kStopped
  // is accepted.
  bool stopSent = wanted == RowsWanted::kNone;
  while (RecordStep(wanted, &stopSent)) {
  }
}

// Counts, decodes and builds a record before the consumer sees it. Records already on their way
// when a Stop was sent still arrive here; they are checked and counted in tableRows_, which the
// child's totals must match, but are neither handed on nor added to table_.rows.
void LaterRead::TakeRow(std::string_view payload, bool stopSent) {
  // An upper limit that keeps a faulty child from sending records without end. The added page
  // covers a partial last one. For 8192 bytes in 4096-byte pages it is (2 + 1) * 1365 = 4095, so
  // record 4096 is refused.
  const uint64_t bound = (summary_.fileSize / summary_.hello.pageSize + 1) *
                         (summary_.hello.pageSize / kSmallestRecord);
  if (++tableRows_ > bound) Malformed("more records than a file of this size holds");
  if (!DecodeRow(payload, table_.columns.size(), &wire_)) Malformed("a Row message");
  std::string why;
  if (!rows_.Build(wire_, &why)) Malformed(why);
  if (stopSent) return;  // the rest of a table passed over
  ++table_.rows;
  table_.datesOutOfRange += rows_.datesOutOfRange();
  consumer_.Row(table_, rows_.values());
}

// Handles one message while a table is open, then asks the consumer whether it has had enough.
// TableEnd returns before that question, since there is nothing left to stop.
bool LaterRead::RecordStep(RowsWanted wanted, bool *stopSent) {
  std::string_view payload = Next();
  Message kind;
  if (!KindOf(payload, &kind)) Malformed("an empty message");
  if (kind == Message::kRow) {
    if (wanted != RowsWanted::kValues) Malformed("a Row message when no values were asked for");
    TakeRow(payload, *stopSent);
  } else if (kind == Message::kProgress) {
    uint64_t rows = 0;
    if (!DecodeProgress(payload, &rows)) Malformed("a Progress message");
    // When values were asked for, the child's total must equal the records received: after 3 rows,
    // Progress 3 passes and 4 does not. Otherwise no rows are sent and the total may only stay or
    // grow: 100, then 250, but not then 200.
    if (wanted == RowsWanted::kValues ? rows != tableRows_ : rows < tableRows_)
      Malformed("a Progress message that does not follow the records");
    tableRows_ = rows;
    // When counting, the child's total is the table's record count. For kNone it is checked but
    // not kept, so table_.rows stays 0.
    if (wanted == RowsWanted::kCount) table_.rows = rows;
  } else if (kind == Message::kTableEnd) {
    TableEnd end;
    if (!DecodeTableEnd(payload, &end) || end.index != static_cast<uint32_t>(table_.index))
      Malformed("a TableEnd message");
    if (end.ending == TableEnding::kStopped && !*stopSent)
      Malformed("a table stopped that was not asked to stop");
    if (wanted == RowsWanted::kValues ? end.rows != tableRows_ : end.rows < tableRows_)
      Malformed("a TableEnd message that does not follow the records");
    if (wanted == RowsWanted::kCount) table_.rows = end.rows;
    EndTable(end);
    return false;
  } else if (kind == Message::kFailure) {
    Failure failure;
    if (!DecodeFailure(payload, &failure)) Malformed("a Failure message");
    Failed(failure);
  } else {
    Malformed("message " + std::to_string(static_cast<int>(kind)) + " among a table's records");
  }
  // One Stop at most is sent for a table. Reading goes on until its TableEnd, because the next
  // message between tables can only be told apart after that.
  if (!*stopSent && consumer_.PassOverRest(table_)) {
    table_.passedOver = true;
    *stopSent = true;
    Request(EncodeStop(static_cast<uint32_t>(table_.index)));
  }
  return true;
}

// Closes the table for the consumer and adds it to the summary. When the reader gave up on it, the
// records so far are kept as a partial table.
void LaterRead::EndTable(const TableEnd &end) {
  inTable_ = false;
  if (end.ending == TableEnding::kGaveUp) {
    table_.partial = true;
    summary_.partialTables.push_back(table_.outputName);
    const std::string line = path_ + ": damaged file: table \"" + Printable(table_.name) +
                             "\": " + Printable(end.reason);
    if (options_.keepGoing)
      Warn(line + "; " + std::to_string(table_.rows) + " records kept as a partial table");
    consumer_.EndTable(table_);
    ++summary_.tables;
    summary_.rows += table_.rows;
    // Comes last because Damage throws without keepGoing: by then the consumer has been told that
    // the table ended and the totals include it.
    Damage(line);
    return;
  }
  consumer_.EndTable(table_);
  ++summary_.tables;
  summary_.rows += table_.rows;
}

// Says how far the read had come, or nothing between tables. The number is of records the child
// sent or counted, which can be more than the consumer was given once a Stop was sent.
std::string LaterRead::Where() const {
  if (!inTable_) return std::string();
  std::string where = " in table \"" + Printable(table_.name) + "\"";
  if (tableRows_ > 0) where += " after " + std::to_string(tableRows_) + " records";
  return where;
}

// Without keepGoing this throws, and a file known to be cut off is reported as incomplete rather
// than damaged, since the missing part explains the damage.
void LaterRead::Damage(const std::string &line) {
  if (!options_.keepGoing) {
    std::string missing = Missing();
    if (!missing.empty())
      throw HostError(ExitCode::kIncomplete, path_ + ": incomplete" + Where() + ": " + missing);
    throw HostError(ExitCode::kDamaged, line);
  }
  if (damage_.empty()) damage_ = line;
}

// Answers what shows that the file is cut off, or an empty string. For 10000 bytes in 4096-byte
// pages the size is not a whole number of pages; a wanted offset of 12288 adds that page 3 lies
// beyond. Before the first successful Greet the page size is 0, which skips the size test and the
// page number.
std::string LaterRead::Missing() const {
  std::string what;
  const uint32_t page = summary_.hello.pageSize;
  if (page != 0 && summary_.fileSize % page != 0) {
    what = "the file's size, " + std::to_string(summary_.fileSize) +
           " bytes, is not a whole number of " + std::to_string(page) + "-byte pages";
  }
  if (beyondOffset_ >= 0) {
    what += what.empty() ? "the file ends at byte " + std::to_string(summary_.fileSize) + ", and"
                         : ", and";
    what += page != 0 && beyondOffset_ > 0
                ? " page " + std::to_string(beyondOffset_ / page) + " that it names lies beyond"
                : " a page that it names lies beyond";
  }
  return what;
}

// Without keepGoing this always throws. Otherwise it closes an open table as partial and picks
// where the next reader begins. Stopped within table 4 of 10, it answers 5; stopped between tables
// with next_ at 5, it passes over 5 and answers 6.
int64_t LaterRead::AfterStop(const std::string &reason) {
  const std::string line = path_ + ": the later-layout reader stopped: " + reason + Where();
  if (!options_.keepGoing) {
    // A reader stopped by a file that is cut off: what is missing says why.
    const std::string missing = Missing();
    if (!missing.empty()) {
      throw HostError(ExitCode::kIncomplete, path_ + ": incomplete" + Where() + ": " + missing +
                                                 "; the later-layout reader stopped: " + reason);
    }
    throw HostError(ExitCode::kDamaged, line);
  }
  if (damage_.empty()) damage_ = line;
  int64_t after = next_ + 1;  // it stopped while it read the next table's definition
  if (inTable_) {
    Warn(line + "; " + std::to_string(table_.rows) + " records kept as a partial table");
    table_.partial = true;
    summary_.partialTables.push_back(table_.outputName);
    consumer_.EndTable(table_);
    ++summary_.tables;
    summary_.rows += table_.rows;
    inTable_ = false;
    after = table_.index + 1;
  } else {
    Warn(line);
  }
  // A new reader goes on only after one that came as far as its catalog, and
  // always past where the last one began, so that the read comes to an end.
  after = std::max<int64_t>(after, int64_t{runFirst_} + 1);
  // A stop before the catalog came would probably repeat itself, so the read ends there; so it
  // does when no table is left.
  return runGreeted_ && after < catalog_ ? after : -1;
}

bool LaterRead::RunReader(uint32_t first) {
  Start(first);
  Greet(first);
  while (Step()) {
  }
  // End also reads the child's last words, which can still set beyondOffset_ before Finish looks
  // at it. A bad exit counts as a stop even after a proper End message.
  ChildEnding ending = child_->End(kExitGraceMs);
  if (!ending.exited || ending.code != 0) throw Stopped{"it " + Describe(ending) + " at its end"};
  return true;
}

// Settles the outcome after the last reader. A file that is cut off counts as incomplete even when
// no reader stopped, and this takes precedence over any damage noted. Without keepGoing a problem
// is thrown; with it, the summary carries the problem.
void LaterRead::Finish() {
  const std::string missing = Missing();
  if (!missing.empty()) {
    summary_.problem = ExitCode::kIncomplete;
    summary_.problemLine = path_ + ": incomplete: " + missing;
  } else if (!damage_.empty()) {
    summary_.problem = ExitCode::kDamaged;
    summary_.problemLine = damage_;
    if (!summary_.partialTables.empty()) {
      std::string names;
      for (const std::string &t : summary_.partialTables)
        names += (names.empty() ? "\"" : ", \"") + Printable(t) + "\"";
      const size_t n = summary_.partialTables.size();
      summary_.problemLine = path_ + ": damaged file: " + std::to_string(n) +
                             (n == 1 ? " table" : " tables") + " read in part (" + names +
                             "), every other table whole";
    }
  }
  if (summary_.problem != ExitCode::kOk && !options_.keepGoing)
    throw HostError(summary_.problem, summary_.problemLine);
}

// Runs readers one after another until one comes to its end or AfterStop answers -1. Each restart
// begins at a higher table than the last, so the loop ends.
LaterSummary LaterRead::Run() {
  int64_t first = 0;
  while (first >= 0) {
    try {
      RunReader(static_cast<uint32_t>(first));
      first = -1;
    } catch (const Stopped &stopped) {
      // After a malformed message the child may still be running, so it is killed before AfterStop
      // throws or a new one starts.
      if (child_) child_->Kill();
      first = AfterStop(stopped.reason);
    }
  }
  // The last child is let go before Finish, which may throw.
  child_.reset();
  Finish();
  // No user tables, where that is a fact: the summary says so.
  if (greeted_ && catalog_ == 0 && summary_.problem == ExitCode::kOk) {
    summary_.problem = ExitCode::kNoUserTables;
    summary_.problemLine = path_ + kNoUserTables;
  }
  return summary_;
}

}  // namespace

namespace {

struct FormatNames {
  const char *name;
  const char *products;
};
// By the library's number of the format.
constexpr FormatNames kFormats[] = {
    {"Jet 3", "Access 95/97"}, {"Jet 4", "Access 2000-2003"}, {"ACE 12", "Access 2007"},
    {"ACE 14", "Access 2010"}, {"ACE 15", "Access 2013"},     {"ACE 16", "Access 2016"},
    {"ACE 17", "Access 2019"},
};

}  // namespace

// The table covers numbers 0 to 6. A number past it is still answered: 7 gives "format 7".
std::string LaterFormatName(uint32_t format) {
  if (format < std::size(kFormats)) return kFormats[format].name;
  return "format " + std::to_string(format);
}

std::string LaterFormatProducts(uint32_t format) {
  return format < std::size(kFormats) ? kFormats[format].products : "a later Access";
}

// `start` is called once for each reader, so it must be able to start a fresh child every time.
// Problems come back in the summary or as a HostError, depending on the options.
LaterSummary ReadLaterWith(const StartReader &start, uint64_t fileSize, const std::string &path,
                           const LaterOptions &options, TableConsumer &consumer) {
  LaterRead read(start, fileSize, path, options, consumer);
  return read.Run();
}

// Runs the read with real child processes. Each child gets the same `fd` as its input, so it must
// stay open until this returns. The single argument is this process's id.
LaterSummary ReadLaterDatabase(int fd, uint64_t fileSize, const std::string &path,
                               const LaterOptions &options, TableConsumer &consumer) {
  const std::string program = options.program.empty() ? LaterReaderPath() : options.program;
  const std::vector<std::string> args{std::to_string(platform::ProcessId())};
  return ReadLaterWith(
      [&]() -> std::unique_ptr<ChildLink> {
        return std::make_unique<ChildProcess>(program, args, fd);
      },
      fileSize, path, options, consumer);
}

}  // namespace later
}  // namespace mdbhost

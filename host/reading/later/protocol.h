// The messages between mdbfilter and its later-layout reader, the child
// process that reads one database of a later Access layout with the library
// of those layouts and sends its tables back.
//
// Every message is a frame: a length (4 bytes, little-endian, not counting
// itself; 1 to kMaxFrame) and that many bytes, of which the first names the
// message. Integers are little-endian, reals IEEE 754 doubles; a text is its
// length (4 bytes) and its bytes. Both sides check every frame they take: a
// frame that is too long or too short for its message, a message of a kind
// the receiver does not know, a text longer than its bound or bytes left
// over are malformed, and a malformed message from the child is the child's
// failure.
//
// The conversation, parent (P) and child (C):
//   P: Open            version, the first table to read, Jet 3 text code
//                      page, and whether the system tables and the tables'
//                      facts are wanted
//   C: Hello           version, the file's format and page size, the library
//   C: Catalog         the number of tables: the user tables, and the system
//                      tables (named "MSys...") when they were asked for
//   then for each table from the first asked for, in catalog order:
//     C: Facts         when asked for, before the table's Table: what the
//                      library knows of its structure (the properties of the
//                      table and of each column, the indexes)
//     C: Table         its index, name, stored row count and columns
//     P: Rows          none, a count, or the values
//     C: Row ...       one per record, when the values were asked for
//     C: Progress ...  the records so far, at least once a second while it
//                      counts (and at any time, to say it is alive)
//     C: TableEnd      the records read; whole, stopped when asked, or given up
//   or, for a table whose definition the library cannot read:
//     C: TableFailed   its index, name and what went wrong
//   C: End             the tables sent
// At any point the child may send Failure and stop. At any point of a table's
// records the parent may send Stop for that table (the rest is not wanted);
// the child ends the table with TableEnd (stopped) and ignores a Stop for a
// table that is over.
#ifndef MDBFILTER_HOST_READING_LATER_PROTOCOL_H
#define MDBFILTER_HOST_READING_LATER_PROTOCOL_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdbhost {
namespace later {

constexpr uint16_t kProtocolVersion = 2;
// The longest value a row may carry (a memo or an OLE object), and the
// longest frame: one such value with room for the rest of its row.
constexpr uint32_t kMaxValue = 64u << 20;
constexpr uint32_t kMaxFrame = kMaxValue + (1u << 20);
// Names and other texts of the messages that are not values.
constexpr uint32_t kMaxText = 4096;
// The library's limit on the columns of a table, and on the columns of an
// index's key.
constexpr uint32_t kMaxColumns = 256;
constexpr uint32_t kMaxIndexKeys = 10;
// The properties of one table or column, and the indexes of a table.
constexpr uint32_t kMaxProperties = 1024;
constexpr uint32_t kMaxIndexes = 1024;
constexpr size_t kLengthBytes = 4;

enum class Message : uint8_t {
  // parent to child
  kOpen = 1,
  kRows = 2,
  kStop = 3,
  // child to parent
  kHello = 16,
  kCatalog = 17,
  kTable = 18,
  kRow = 19,
  kProgress = 20,
  kTableEnd = 21,
  kTableFailed = 22,
  kEnd = 23,
  kFailure = 24,
  kFacts = 25,
};

enum class RowsWanted : uint8_t { kNone = 0, kCount = 1, kValues = 2 };
enum class TableEnding : uint8_t {
  kWhole = 0,    // every record the library gave
  kStopped = 1,  // the parent asked for no more
  kGaveUp = 2,   // the library gave fewer records than the table holds
};
enum class FailureKind : uint8_t {
  kCannotOpen = 1,  // the library does not open the file
  kNoCatalog = 2,   // it opens, but its catalog cannot be read
  kBadRequest = 3,  // the parent's message was malformed
};
// How a value travels. The column's type says which forms it may take.
enum class ValueForm : uint8_t { kNull = 0, kInteger = 1, kReal = 2, kBytes = 3 };

// Column flags.
constexpr uint8_t kColumnFixed = 1;       // a fixed-length column
constexpr uint8_t kColumnAutoNumber = 2;  // a Long Integer numbered by the database

// What an Open asks for beside the user tables.
constexpr uint8_t kOpenSystemTables = 1;  // the system tables are tables too
constexpr uint8_t kOpenFacts = 2;         // each table's Facts
constexpr uint8_t kOpenKnownFlags = kOpenSystemTables | kOpenFacts;

struct OpenRequest {
  uint16_t version = kProtocolVersion;
  uint32_t firstTable = 0;   // tables before it are passed over
  std::string textCodePage;  // Jet 3 text; empty: the code page the file names
  uint8_t flags = 0;         // kOpen...
};

struct Hello {
  uint16_t version = kProtocolVersion;
  uint32_t format = 0;  // the library's version number of the layout
  uint32_t pageSize = 0;
  uint16_t codePage = 0;     // as the file's header gives it
  std::string textCodePage;  // what Jet 3 text is read as
  std::string library;       // the library's version
};

struct Column {
  std::string name;
  uint8_t type = 0;  // the Access type number
  uint16_t size = 0;
  uint8_t precision = 0;
  uint8_t scale = 0;
  uint8_t flags = 0;
  std::string format;  // the display format as the file names it, or empty
};

// A property as the library gives it: its name and its value's text.
struct PropertyText {
  std::string name;
  std::string value;
};

// An index as the library describes it.
enum class IndexKind : uint8_t {
  kIndex = 0,
  kPrimaryKey = 1,
  kRelationship = 2,  // the side of a relationship, not an index of its own
};
constexpr uint8_t kIndexUnique = 0x01;
constexpr uint8_t kIndexIgnoreNulls = 0x02;
constexpr uint8_t kIndexRequired = 0x08;
// A key column the library names but the table does not have.
constexpr uint16_t kNoColumn = 0xFFFF;

struct IndexFacts {
  std::string name;
  IndexKind kind = IndexKind::kIndex;
  uint8_t flags = 0;              // kIndex...
  std::vector<uint16_t> columns;  // key columns in order: places in the table, or kNoColumn
};

// What the library knows of a table's structure beside its columns' types.
struct TableFacts {
  uint32_t index = 0;  // the table's, as its Table message gives it
  std::vector<PropertyText> properties;
  std::vector<std::vector<PropertyText>> columns;  // each column's, in column order
  std::vector<IndexFacts> indexes;
};

struct TableStart {
  uint32_t index = 0;  // among the user tables, 0 for the first
  std::string name;
  uint32_t storedRows = 0;  // the count the table's definition keeps
  std::vector<Column> columns;
};

struct TableEnd {
  uint32_t index = 0;
  uint64_t rows = 0;
  TableEnding ending = TableEnding::kWhole;
  std::string reason;  // for kGaveUp
};

struct TableFailed {
  uint32_t index = 0;
  std::string name;
  std::string reason;
};

struct Failure {
  FailureKind kind = FailureKind::kCannotOpen;
  std::string text;
};

// A value of a row as decoded: bytes are a view into the frame.
struct WireValue {
  ValueForm form = ValueForm::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string_view bytes;
};

// Builds one frame, its length filled in by Finish.
class FrameWriter {
 public:
  explicit FrameWriter(Message message);
  FrameWriter &U8(uint8_t v);
  FrameWriter &U16(uint16_t v);
  FrameWriter &U32(uint32_t v);
  FrameWriter &U64(uint64_t v);
  FrameWriter &I64(int64_t v) { return U64(static_cast<uint64_t>(v)); }
  FrameWriter &F64(double v);
  FrameWriter &Text(std::string_view text);
  // The frame with its length; the writer is spent.
  std::string Finish();

 private:
  std::string frame_;
};

// Reads the fields of one frame's payload (the bytes after its length) in
// order. A read past the end, or a text longer than its bound, answers
// false and leaves the reader failed; every later read fails too.
class FrameReader {
 public:
  explicit FrameReader(std::string_view payload) : rest_(payload) {}
  bool U8(uint8_t *v);
  bool U16(uint16_t *v);
  bool U32(uint32_t *v);
  bool U64(uint64_t *v);
  bool I64(int64_t *v);
  bool F64(double *v);
  // A text of at most `bound` bytes, as a view into the payload.
  bool Text(std::string_view *text, uint32_t bound = kMaxText);
  bool Text(std::string *text, uint32_t bound = kMaxText);
  // True when every byte was read and no read failed.
  bool Done() const { return ok_ && rest_.empty(); }
  bool ok() const { return ok_; }

 private:
  bool Take(size_t n, const char **bytes);
  std::string_view rest_;
  bool ok_ = true;
};

// Collects bytes as they arrive and cuts them into frames.
class FrameBuffer {
 public:
  enum class Next { kFrame, kNeedMore, kMalformed };
  void Append(const char *bytes, size_t n) { data_.append(bytes, n); }
  // The next whole frame's payload (valid until the next call), kNeedMore
  // when it has not all come, kMalformed for a length of 0 or over kMaxFrame.
  Next Take(std::string_view *payload);
  // Bytes received and not yet taken.
  size_t pending() const { return data_.size() - start_; }

 private:
  std::string data_;
  size_t start_ = 0;
};

// The kind of a payload; false for an empty one.
bool KindOf(std::string_view payload, Message *message);

// Parent to child.
std::string EncodeOpen(const OpenRequest &open);
std::string EncodeRows(uint32_t table, RowsWanted wanted);
std::string EncodeStop(uint32_t table);
bool DecodeOpen(std::string_view payload, OpenRequest *open);
bool DecodeRows(std::string_view payload, uint32_t *table, RowsWanted *wanted);
bool DecodeStop(std::string_view payload, uint32_t *table);

// Child to parent.
std::string EncodeHello(const Hello &hello);
std::string EncodeCatalog(uint32_t tables);
std::string EncodeTable(const TableStart &table);
std::string EncodeProgress(uint64_t rows);
std::string EncodeTableEnd(const TableEnd &end);
std::string EncodeTableFailed(const TableFailed &failed);
std::string EncodeEnd(uint32_t tables);
std::string EncodeFailure(const Failure &failure);
std::string EncodeFacts(const TableFacts &facts);
bool DecodeHello(std::string_view payload, Hello *hello);
bool DecodeCatalog(std::string_view payload, uint32_t *tables);
bool DecodeTable(std::string_view payload, TableStart *table);
bool DecodeProgress(std::string_view payload, uint64_t *rows);
bool DecodeTableEnd(std::string_view payload, TableEnd *end);
bool DecodeTableFailed(std::string_view payload, TableFailed *failed);
bool DecodeEnd(std::string_view payload, uint32_t *tables);
bool DecodeFailure(std::string_view payload, Failure *failure);
// Also false for an index of an unknown kind or with more key columns than
// kMaxIndexKeys; the places of the key columns are checked against the
// table's columns when its Table comes.
bool DecodeFacts(std::string_view payload, TableFacts *facts);

// A row: the values of the table's columns in order, each its form and what
// the form carries (an integer, a real, or bytes of at most kMaxValue).
class RowWriter {
 public:
  RowWriter() : frame_(Message::kRow) {}
  void Null() { frame_.U8(static_cast<uint8_t>(ValueForm::kNull)); }
  void Integer(int64_t v) { frame_.U8(static_cast<uint8_t>(ValueForm::kInteger)).I64(v); }
  void Real(double v) { frame_.U8(static_cast<uint8_t>(ValueForm::kReal)).F64(v); }
  void Bytes(std::string_view v) { frame_.U8(static_cast<uint8_t>(ValueForm::kBytes)).Text(v); }
  std::string Finish() { return frame_.Finish(); }

 private:
  FrameWriter frame_;
};
// Exactly `columns` values; false for any other count or a form unknown.
bool DecodeRow(std::string_view payload, size_t columns, std::vector<WireValue> *values);

}  // namespace later
}  // namespace mdbhost

#endif

// The host's model of what it reads: tables, their columns and the values of
// a record, and the consumer the reader hands them to. The writers depend
// on this and on nothing of the reading itself.
//
// Field kinds from a FieldInfoRecord:
//   dataType 0   Yes/No when displayKind is 8, Currency when displayKind is 1
//                (the currency format), otherwise an integer; 4 bytes
//   dataType 5   Currency sent whole (the reader was asked for whole values):
//                8 bytes, a signed count of ten-thousandths
//   dataType 2   Single, 4 bytes
//   dataType 4   Date/Time when displayKind is 5, otherwise Double; 8 bytes
//   dataType 11  Text (characters); 12 Memo (chunks)
//   dataType 9   Binary and OLE Object: every value is empty, unless the
//                reader was asked for binary values (chunks)
// A Text or Memo field whose value arrives through SoField holds the 8 bytes
// of a date (the newer variant describes a variable-length date as text).
#ifndef MDBFILTER_HOST_TABLE_MODEL_H
#define MDBFILTER_HOST_TABLE_MODEL_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mdbfilter/mdbfilter.h"
#include "system/span.h"

namespace mdbhost {

enum class FieldKind : uint8_t {
  kInteger,
  kBoolean,
  kCurrency,
  kSingle,
  kDouble,
  kDate,
  kText,
  kMemo,
  kEmpty,
};

FieldKind KindOf(const FieldInfoRecord &info);
const char *KindName(FieldKind kind);

// One value of a record, ready to be written. Text and dates are UTF-8 held
// by the record being assembled; the view lives until the next record.
struct Value {
  enum class Type : uint8_t { kNull, kInteger, kBoolean, kCurrency, kReal, kDate, kText, kBytes };
  Type type = Type::kNull;
  int64_t integer = 0;    // kInteger; kBoolean 0 or 1; kCurrency in units of 1/10000
  double real = 0;        // kReal
  std::string_view text;  // kDate ("YYYY-MM-DD HH:MM:SS"), kText; kBytes: the bytes
};

// The form a binary value (an OLE object) takes in the records: its bytes
// (kBytes, for SQL and SQLite), text of hex digits or base64 (kText, for
// CSV, TSV and JSON), or null.
enum class BinaryForm : uint8_t { kBytes, kHex, kBase64, kOmit };

struct ColumnInfo {
  std::string name;        // as in the file, in UTF-8
  std::string outputName;  // unique within the table
  FieldInfoRecord info{};
  FieldKind kind = FieldKind::kEmpty;
  uint8_t accessType = 0;  // from the section's column table; 0 when unknown
  // The rest of its column table entry, when accessType is known: the
  // declared size and the display format (code and flags, 0xFFFF none).
  uint8_t accessSize = 0;
  uint16_t format = 0xFFFF;
  uint32_t formatFlags = 0;
  // A database of a later layout names the display format itself: its
  // text ("Medium Date", "$#,##0.00"), empty for none; `format` is 0xFFFF.
  std::string formatText;
};

struct TableInfo {
  int index = 0;           // 0 for the file's first table
  std::string name;        // the whole name (see WholeTableName), UTF-8
  std::string cutName;     // as the filter announced it (at most 16 bytes), UTF-8
  std::string outputName;  // unique within the file
  std::vector<ColumnInfo> columns;
  uint32_t charSet = 0;
  // Where the table stands in the file: its object catalog row (catalog
  // page * 2048 + row start) and its definition page.
  uint32_t catalogRowPos = 0;
  uint16_t definitionPage = 0;
  uint64_t rows = 0;  // records so far; all of them at EndTable
  // Date values that are no date of 0100-01-01 to 9999-12-31 23:59:59 (or no
  // number at all), written as null.
  uint64_t datesOutOfRange = 0;
  bool partial = false;  // the reader gave up inside the table (a salvage)
  // The consumer asked to pass over the rest (PassOverRest): rows counts
  // only the records before that.
  bool passedOver = false;
};

// Per table: BeginTable, then Row for each record (when its values are
// wanted), then EndTable. PassOverRest is asked right after BeginTable and
// after every record (after its Row when there is one); answering true passes
// over the rest of the table: none of its further records is read, so they
// cost nothing and a damaged one is never met, and EndTable follows with
// `passedOver` set. Asked at the start, the table costs only its description:
//   bool PassOverRest(const TableInfo &) override { return true; }   // names
//   bool PassOverRest(const TableInfo &t) override { return t.rows >= n; }
class TableConsumer {
 public:
  virtual ~TableConsumer() = default;
  // Answers whether the table's records are wanted as values; when not, the
  // records are only counted.
  virtual bool BeginTable(const TableInfo &table) = 0;
  virtual void Row(const TableInfo &, Span<const Value>) {}
  virtual void EndTable(const TableInfo &) {}
  // True: the rest of this table is not wanted (see above).
  virtual bool PassOverRest(const TableInfo &) { return false; }
};

}  // namespace mdbhost

#endif

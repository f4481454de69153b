// What the host makes of the tables the later-layout reader sends: each
// column's kind and description, and each row's values in the same kinds and
// written forms as those of a table the filter reads.
//
// Kinds by Access type:
//   Yes/No                                  yes/no
//   Byte, Integer, Long Integer, the key
//   of a complex column (attachments,
//   multiple values)                        integer
//   Currency                                currency (ten-thousandths, exact)
//   Single, Double                          single, double
//   Date/Time                               date/time
//   Text, Decimal, Replication ID           text (a decimal or an id as the
//                                           library writes it)
//   Memo                                    memo
//   Binary, OLE Object, any other type      binary
// Every value must come in the form its column's type takes (an integer in
// its type's range, a real that a Single can hold, bytes for the others) or
// as null; any other is the reader's fault. Text arrives as UTF-8; a byte
// sequence that is not becomes U+FFFD. A date of no year 100 to 9999, and a
// binary value of no bytes, are null.
#ifndef MDBFILTER_HOST_READING_LATER_LATER_TABLES_H
#define MDBFILTER_HOST_READING_LATER_LATER_TABLES_H

#include <cstdint>
#include <string>
#include <vector>

#include "reading/later/protocol.h"
#include "reading/table_model.h"
#include "system/span.h"
#include "text/value_text.h"

namespace mdbhost {
namespace later {

// The Access types the later layouts add to those of the older one.
constexpr uint8_t kAccessReplicationId = 15;
constexpr uint8_t kAccessDecimal = 16;
constexpr uint8_t kAccessComplex = 18;

FieldKind KindOfType(uint8_t type);

// Appends the bytes as UTF-8: each byte that does not begin a sound UTF-8
// sequence becomes U+FFFD.
void AppendUtf8(std::string &out, std::string_view bytes);

// The host's description of a column of a table in `format` (the library's
// number: Text sizes are bytes of UTF-16 from Jet 4 on). Its outputName is
// left to the caller.
ColumnInfo ColumnOf(const Column &column, uint32_t format);

// Turns rows into the host's values, for one table at a time.
class RowBuilder {
 public:
  RowBuilder(BinaryForm binary, bool keepControls);
  void BeginTable(const TableInfo &table);
  // The values of one row; false, with the line saying why, when a value is
  // not of a form its column takes. The values live until the next call.
  bool Build(const std::vector<WireValue> &row, std::string *why);
  Span<const Value> values() const { return Span<const Value>(values_.data(), values_.size()); }
  // The row's dates that are no date of 0100-01-01 to 9999-12-31 (nulls).
  uint64_t datesOutOfRange() const { return datesOutOfRange_; }

 private:
  bool Put(size_t i, const WireValue &v, std::string *why);
  void PutText(size_t i, std::string_view bytes);
  void PutBinary(size_t i, std::string_view bytes);

  BinaryForm binary_;
  bool keepControls_;
  std::vector<FieldKind> kinds_;
  std::vector<uint8_t> types_;
  std::vector<Value> values_;
  std::vector<std::pair<size_t, size_t>> spans_;  // of each text in text_
  std::string text_;
  uint64_t datesOutOfRange_ = 0;
};

}  // namespace later
}  // namespace mdbhost

#endif

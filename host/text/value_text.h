// What the host makes of the values the filter sends: the kind of each field,
// decided from its description, and the written form of each value.
//
// Field kinds from a FieldInfoRecord:
//   dataType 0   Yes/No when displayKind is 8, Currency when displayKind is 1
//                (the currency format), otherwise an integer; 4 bytes
//   dataType 2   Single, 4 bytes
//   dataType 4   Date/Time when displayKind is 5, otherwise Double; 8 bytes
//   dataType 11  Text (characters); 12 Memo (chunks)
//   dataType 9   Binary and OLE Object: every value is empty, except OLE
//                values when the reader was asked for binary values (chunks)
// A Text or Memo field whose value arrives through SoField holds the 8 bytes
// of a date (the newer variant describes a variable-length date as text).
#ifndef MDBFILTER_HOST_VALUE_TEXT_H
#define MDBFILTER_HOST_VALUE_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "mdbfilter/mdbfilter.h"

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

// Appends the bytes as lower-case hex digits, or as base64 with padding.
void AppendHex(std::string &out, std::string_view bytes);
void AppendBase64(std::string &out, std::string_view bytes);

// Room for any number written below, with its terminating NUL.
constexpr size_t kNumberRoom = 32;
// "YYYY-MM-DD HH:MM:SS"
constexpr size_t kDateLength = 19;

// Each writes at out and answers the end of what it wrote (no NUL).
char *FormatInteger(char *out, int64_t v);
// Units of 1/10000 with four decimals: 10000 is "1.0000", -5 is "-0.0005".
char *FormatCurrency(char *out, int64_t units);
// The shortest decimal that reads back to the same double.
char *FormatReal(char *out, double v);

// The double nearest to the shortest decimal of a single, so that 0.1f is
// written and stored as 0.1.
double WidenSingle(float v);

// Days (with the time of day as the fraction) from the base day, whose
// Julian day number SoDateBase announces, as "YYYY-MM-DD HH:MM:SS" rounded to
// the second. A negative value counts whole days back and its fraction forward
// from midnight. False for values that are no date of years 1 to 9999.
bool FormatDate(char *out, double days, int32_t baseJulianDay);

}  // namespace mdbhost

#endif

/*
 * Turns the reader's column descriptions and wire values into the host's ColumnInfo and Value. A
 * column's type fixes its kind, and the kind fixes the one wire form accepted besides null. For
 * rows, RowBuilder needs BeginTable before Build; Build writes all text of a row into one buffer,
 * notes offsets, and makes the views only after the last value, since the buffer may move as it
 * grows. A value that breaks its column's rule ends the row with a reason.
 */
#include "reading/later/later_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mdbhost {
namespace later {

namespace {

// The library's number of the first format that keeps text as UTF-16.
constexpr uint32_t kFirstUnicodeFormat = 1;
constexpr uint32_t kDisplayCurrency = 1;
constexpr uint32_t kDisplayDate = 5;
constexpr uint32_t kDisplayYesNo = 8;
constexpr uint32_t kStorageText = 1;
constexpr uint32_t kStorageOther = 2;
constexpr uint16_t kNoFormat = 0xFFFF;
constexpr uint32_t kLargestSize = 0xFF;
constexpr unsigned char kBlankedBelow = 32;
// "-" and "." around a decimal's digits; "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
constexpr uint32_t kDecimalSignAndPoint = 2;
constexpr uint32_t kReplicationIdText = 38;

// The description a field of that kind has in the filter's terms.
void Describe(FieldKind kind, uint32_t textSize, FieldInfoRecord *info) {
  // Members not set for a kind keep what the record already holds, so the caller passes a fresh
  // one.
  info->structSize = MDB_FIELD_INFO_SIZE;
  info->storage = kStorageOther;
  switch (kind) {
    case FieldKind::kBoolean:
      info->displayKind = kDisplayYesNo;
      info->dataType = MDB_DATA_INTEGER;
      break;
    case FieldKind::kCurrency:
      info->displayKind = kDisplayCurrency;
      info->dataType = MDB_DATA_INTEGER;
      break;
    case FieldKind::kInteger:
      info->dataType = MDB_DATA_INTEGER;
      break;
    case FieldKind::kSingle:
      info->dataType = MDB_DATA_SINGLE;
      break;
    case FieldKind::kDate:
      info->displayKind = kDisplayDate;
      info->dataType = MDB_DATA_DOUBLE;
      break;
    case FieldKind::kDouble:
      info->dataType = MDB_DATA_DOUBLE;
      break;
    case FieldKind::kText:
      info->dataType = MDB_DATA_TEXT;
      info->displayArg = textSize;
      info->width = textSize;
      info->storage = kStorageText;
      break;
    case FieldKind::kMemo:
      info->dataType = MDB_DATA_MEMO;
      info->storage = kStorageText;
      break;
    case FieldKind::kEmpty:
      info->dataType = MDB_DATA_EMPTY;
      break;
  }
}

// The range of an integer of the type.
bool IntegerFits(uint8_t type, int64_t v) {
  // The same number may fit one type and not another: 40000 is refused for an Integer and taken
  // for a Long Integer. A Yes/No must be 0 or 1, so -1 is refused.
  switch (type) {
    case MDB_ACCESS_YES_NO:
      return v == 0 || v == 1;
    case MDB_ACCESS_BYTE:
      return v >= 0 && v <= std::numeric_limits<uint8_t>::max();
    case MDB_ACCESS_INTEGER:
      return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
    case MDB_ACCESS_CURRENCY:
      // Currency is a count of ten-thousandths (12.5 is 125000) and may use the full 64 bits.
      return true;
    default:  // Long Integer, a complex column's key
      return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
  }
}

ValueForm FormOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInteger:
    case FieldKind::kBoolean:
    case FieldKind::kCurrency:
      return ValueForm::kInteger;
    case FieldKind::kSingle:
    case FieldKind::kDouble:
    case FieldKind::kDate:
      return ValueForm::kReal;
    default:
      // Text, memo and binary kinds all travel as bytes.
      return ValueForm::kBytes;
  }
}

// The length of the UTF-8 sequence at the start of `bytes`, or 0 when it is
// not one (cut short, overlong, a surrogate, past U+10FFFF).
size_t Utf8Length(std::string_view bytes) {
  // `bytes` must not be empty: the first byte is read without a check, and AppendUtf8 calls this
  // only while bytes are left.
  const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  // Leads from 0x80 to 0xC1 give 0: they are continuation bytes, or the two leads that could only
  // begin an overlong form. For E2 82 AC the lead gives 3, both others are continuation bytes, and
  // the result is 3.
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (n == 0 || lead > 0xF4 || bytes.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
  }
  // Reading b(1) is in bounds here, since these leads need at least three bytes and the size was
  // checked above.
  if (lead == 0xE0 && b(1) < 0xA0) return 0;   // overlong
  if (lead == 0xED && b(1) >= 0xA0) return 0;  // a surrogate
  if (lead == 0xF0 && b(1) < 0x90) return 0;   // overlong
  if (lead == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
  return n;
}

}  // namespace

void AppendUtf8(std::string &out, std::string_view bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  // Each turn drops at least one byte, so the loop ends. A sequence cut short is marked byte by
  // byte: E2 82 at the end gives two U+FFFD, six bytes in place of two.
  while (!bytes.empty()) {
    size_t n = Utf8Length(bytes);
    if (n == 0) {
      out += kReplacement;
      n = 1;
    } else {
      out.append(bytes.data(), n);
    }
    bytes.remove_prefix(n);
  }
}

FieldKind KindOfType(uint8_t type) {
  switch (type) {
    case MDB_ACCESS_YES_NO:
      return FieldKind::kBoolean;
    case MDB_ACCESS_BYTE:
    case MDB_ACCESS_INTEGER:
    case MDB_ACCESS_LONG:
    case kAccessComplex:
      return FieldKind::kInteger;
    case MDB_ACCESS_CURRENCY:
      return FieldKind::kCurrency;
    case MDB_ACCESS_SINGLE:
      return FieldKind::kSingle;
    case MDB_ACCESS_DOUBLE:
      return FieldKind::kDouble;
    case MDB_ACCESS_DATE_TIME:
      return FieldKind::kDate;
    case MDB_ACCESS_TEXT:
    case kAccessDecimal:
    case kAccessReplicationId:
      return FieldKind::kText;
    case MDB_ACCESS_MEMO:
      return FieldKind::kMemo;
    default:
      // An unknown type is no error; its values are handled as binary.
      return FieldKind::kEmpty;
  }
}

ColumnInfo ColumnOf(const Column &column, uint32_t format) {
  ColumnInfo c;
  AppendUtf8(c.name, column.name);
  c.kind = KindOfType(column.type);
  c.accessType = column.type;
  uint32_t size = column.size;
  if (column.type == MDB_ACCESS_TEXT && format >= kFirstUnicodeFormat) size /= 2;
  // Taken before `size` is replaced below, so accessSize keeps the column's own size while
  // Describe gets the width of the written text: a decimal of precision 18 is 20 wide. The bound
  // must come before the cast, or a size of 300 would become 44 instead of 255.
  c.accessSize = static_cast<uint8_t>(std::min(size, kLargestSize));
  // A decimal and a replication id are written as text of their own width.
  if (column.type == kAccessDecimal) size = column.precision + kDecimalSignAndPoint;
  if (column.type == kAccessReplicationId) size = kReplicationIdText;
  c.format = kNoFormat;
  c.formatText = column.format;
  Describe(c.kind, std::min(size, kLargestSize), &c.info);
  return c;
}

RowBuilder::RowBuilder(BinaryForm binary, bool keepControls)
    : binary_(binary), keepControls_(keepControls) {
  // Only a start that spares the first rows some growth; longer rows still fit.
  text_.reserve(16384);
}

void RowBuilder::BeginTable(const TableInfo &table) {
  kinds_.clear();
  types_.clear();
  for (const ColumnInfo &c : table.columns) {
    kinds_.push_back(c.kind);
    types_.push_back(c.accessType);
  }
  // Sets the number of values that Build demands of every row until the next BeginTable.
  values_.assign(kinds_.size(), Value());
  spans_.assign(kinds_.size(), {0, 0});
}

void RowBuilder::PutText(size_t i, std::string_view bytes) {
  const size_t start = text_.size();
  AppendUtf8(text_, bytes);
  if (!keepControls_) {
    // Only this value's part of the buffer is gone over. Bytes of multi-byte UTF-8 sequences are
    // 0x80 or more, so blanking cannot break a character. Tabs and line breaks are blanked too.
    for (size_t k = start; k < text_.size(); ++k) {
      if (static_cast<unsigned char>(text_[k]) < kBlankedBelow) text_[k] = ' ';
    }
  }
  spans_[i] = {start, text_.size() - start};
  values_[i].type = Value::Type::kText;
}

void RowBuilder::PutBinary(size_t i, std::string_view bytes) {
  const size_t start = text_.size();
  switch (binary_) {
    case BinaryForm::kOmit:
      // Leaves the value as Put reset it, so an omitted binary reads as null.
      return;
    case BinaryForm::kHex:
      AppendHex(text_, bytes);
      break;
    case BinaryForm::kBase64:
      AppendBase64(text_, bytes);
      break;
    case BinaryForm::kBytes:
      text_.append(bytes.data(), bytes.size());
      break;
  }
  spans_[i] = {start, text_.size() - start};
  values_[i].type = binary_ == BinaryForm::kBytes ? Value::Type::kBytes : Value::Type::kText;
}

bool RowBuilder::Put(size_t i, const WireValue &v, std::string *why) {
  Value &out = values_[i];
  // The values are reused from row to row; without this reset a null would show the previous row's
  // value.
  out = Value();
  if (v.form == ValueForm::kNull) return true;
  const FieldKind kind = kinds_[i];
  if (v.form != FormOf(kind)) {
    *why = "a value of the wrong form for its column";
    return false;
  }
  switch (kind) {
    case FieldKind::kInteger:
    case FieldKind::kBoolean:
    case FieldKind::kCurrency:
      if (!IntegerFits(types_[i], v.integer)) {
        *why = "an integer out of its column's range";
        return false;
      }
      out.type = kind == FieldKind::kInteger   ? Value::Type::kInteger
                 : kind == FieldKind::kBoolean ? Value::Type::kBoolean
                                               : Value::Type::kCurrency;
      out.integer = v.integer;
      return true;
    case FieldKind::kSingle: {
      const float f = static_cast<float>(v.real);
      // A Single must survive the trip to float and back: 0.5 does, while the double nearest 0.1
      // does not and is refused. Infinities and NaN pass this test and end as null below.
      if (std::isfinite(v.real) && static_cast<double>(f) != v.real) {
        *why = "a Single value that is no Single";
        return false;
      }
      if (std::isfinite(f)) out = {Value::Type::kReal, 0, WidenSingle(f), {}};
      return true;
    }
    case FieldKind::kDouble:
      if (std::isfinite(v.real)) out = {Value::Type::kReal, 0, v.real, {}};
      return true;
    case FieldKind::kDate: {
      char date[kDateLength + 1];
      if (!FormatDate(date, v.real, MDB_DATE_BASE_JULIAN)) {
        // Counted and left null rather than refused, so one odd date does not stop the table.
        ++datesOutOfRange_;
        return true;
      }
      // The offset must be noted before the append, while the buffer's size is still this date's
      // start.
      spans_[i] = {text_.size(), kDateLength};
      text_.append(date, kDateLength);
      out.type = Value::Type::kDate;
      return true;
    }
    case FieldKind::kText:
    case FieldKind::kMemo:
      // An empty text stays the same default Value as a null, so consumers cannot tell the two
      // apart.
      if (!v.bytes.empty()) PutText(i, v.bytes);
      return true;
    case FieldKind::kEmpty:
      if (!v.bytes.empty()) PutBinary(i, v.bytes);
      return true;
  }
  return true;
}

bool RowBuilder::Build(const std::vector<WireValue> &row, std::string *why) {
  // Ends the life of the previous row's texts, whose views point into this buffer.
  text_.clear();
  datesOutOfRange_ = 0;
  // Put indexes the kinds, types and spans by position, so the counts must agree before the first
  // value is taken.
  if (row.size() != values_.size()) {
    *why = "a row of " + std::to_string(row.size()) + " values for " +
           std::to_string(values_.size()) + " columns";
    return false;
  }
  for (size_t i = 0; i < row.size(); ++i) {
    // After a failure the texts built so far have no views yet, so the caller must not use
    // values().
    if (!Put(i, row[i], why)) return false;
  }
  for (size_t i = 0; i < values_.size(); ++i) {
    Value &v = values_[i];
    if (v.type == Value::Type::kText || v.type == Value::Type::kDate ||
        v.type == Value::Type::kBytes) {
      v.text = std::string_view(text_.data() + spans_[i].first, spans_[i].second);
    }
  }
  return true;
}

}  // namespace later
}  // namespace mdbhost

#include "reading/table_reader.h"

#include <cmath>
#include <cstring>

#include "reading/filter_text.h"
#include "text/value_text.h"

namespace mdbhost {

namespace {

// Bytes of a value sent through SoField.
constexpr size_t kShortValue = 4;
constexpr size_t kLongValue = 8;

// Whether an Access type is one the description's data type is given for.
bool TypeFitsDescription(uint8_t type, uint32_t dataType) {
  switch (dataType) {
    case MDB_DATA_INTEGER:
      return type >= MDB_ACCESS_YES_NO && type <= MDB_ACCESS_CURRENCY;
    case MDB_DATA_CURRENCY64:
      return type == MDB_ACCESS_CURRENCY;
    case MDB_DATA_SINGLE:
      return type == MDB_ACCESS_SINGLE;
    case MDB_DATA_DOUBLE:
      return type == MDB_ACCESS_DOUBLE || type == MDB_ACCESS_DATE_TIME;
    case MDB_DATA_TEXT:
      return type == MDB_ACCESS_TEXT || type == MDB_ACCESS_DATE_TIME;  // a variable-length date
    case MDB_DATA_MEMO:
      return type == MDB_ACCESS_MEMO;
    default:  // binary, OLE object and types the reader does not know
      return type < MDB_ACCESS_YES_NO || type > MDB_ACCESS_MEMO || type == MDB_ACCESS_BINARY ||
             type == MDB_ACCESS_OLE;
  }
}

template <typename T, size_t N>
T Load(const void *p) {
  static_assert(sizeof(T) == N, "value width");
  T v;
  std::memcpy(&v, p, N);
  return v;
}

}  // namespace

TableReader::TableReader(TableConsumer &consumer, TextDecoder &decoder, BinaryForm binary)
    : consumer_(consumer), decoder_(decoder), binary_(binary) {
  raw_.reserve(4096);
  text_.reserve(16384);
}

void TableReader::SectionType(int32_t, int32_t, int32_t) {
  EndTable();
  table_.index = tablesSeen_;
  table_.name.clear();
  table_.cutName.clear();
  announced_.clear();
  wholeNameTaken_ = false;
  table_.outputName.clear();
  table_.columns.clear();
  table_.catalogRowPos = 0;
  table_.definitionPage = 0;
  table_.rows = 0;
  table_.datesOutOfRange = 0;
  table_.partial = false;
  table_.passedOver = false;
  passOver_ = false;
  inSection_ = true;
}

void TableReader::SectionName(const char *name) {
  announced_ = AnnouncedName(name);
  table_.cutName = decoder_.Decode(announced_);
  table_.name = table_.cutName;
}

void TableReader::FieldInfo(const FieldInfoRecord &info) {
  ColumnInfo column;
  column.name = decoder_.Decode(FieldName(info));
  column.info = info;
  column.kind = KindOf(info);
  table_.columns.push_back(std::move(column));
}

void TableReader::DateBase(int32_t, int32_t julianDay, int32_t, int32_t) {
  baseJulianDay_ = julianDay;
}

void TableReader::TakeWholeName(const VwSectionData &block) {
  if (!inSection_ || inTable_) return;
  table_.catalogRowPos = block.catalogRowPos;
  table_.definitionPage = block.tableId;
  if (!catalogPages_ || wholeNameTaken_) return;
  wholeNameTaken_ = true;
  std::string whole = WholeTableName(catalogPages_, block.catalogRowPos, announced_);
  if (whole.size() > announced_.size()) table_.name = decoder_.Decode(whole);
}

void TableReader::SectionStarted(const SectionColumns &columns) {
  if (!inSection_) return;
  TakeWholeName(columns.block);
  TakeAccessTypes(columns);
  BeginTable();
}

void TableReader::TakeAccessTypes(const SectionColumns &columns) {
  // The n-th description is entry n of the column table in the older
  // variant, the n-th entry that holds a column in the newer.
  std::vector<const ColumnDesc *> entries;
  int entry = 0;
  for (const ColumnInfo &c : table_.columns) {
    entry = MdbColumnEntryFrom(columns.block.columns, entry, columns.dbFormat);
    if (entry >= MDB_COLUMN_ENTRIES) return;
    const ColumnDesc &desc = columns.block.columns[entry++];
    if (!TypeFitsDescription(desc.type, c.info.dataType)) return;
    entries.push_back(&desc);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    ColumnInfo &c = table_.columns[i];
    const uint8_t type = entries[i]->type;
    c.accessType = type;
    c.accessSize = entries[i]->size;
    c.format = entries[i]->format;
    c.formatFlags = entries[i]->formatFlags;
    // A variable-length date is described as text; its values are dates.
    if (c.info.dataType == MDB_DATA_TEXT && type == MDB_ACCESS_DATE_TIME) c.kind = FieldKind::kDate;
    if (c.info.dataType != MDB_DATA_INTEGER) continue;
    // Yes/No, Currency and the integers share a data type; the display form
    // tells them apart only while the column has no format of another kind.
    c.kind = type == MDB_ACCESS_YES_NO     ? FieldKind::kBoolean
             : type == MDB_ACCESS_CURRENCY ? FieldKind::kCurrency
                                           : FieldKind::kInteger;
  }
}

void TableReader::BeginTable() {
  table_.outputName = tableNames_.Take(table_.name, "Table");
  UniqueNames columnNames;
  for (size_t i = 0; i < table_.columns.size(); ++i) {
    ColumnInfo &c = table_.columns[i];
    c.outputName = columnNames.Take(c.name, "Column" + std::to_string(i + 1));
  }
  ++tablesSeen_;
  inSection_ = false;
  inTable_ = true;
  values_.assign(table_.columns.size(), Value());
  textSpans_.assign(table_.columns.size(), {0, 0});
  valueIndex_ = 0;
  inText_ = false;
  textValue_ = nullptr;
  text_.clear();
  wantValues_ = consumer_.BeginTable(table_);
  AskPassOver();
}

void TableReader::AskPassOver() {
  if (passOver_ || !consumer_.PassOverRest(table_)) return;
  passOver_ = true;
  table_.passedOver = true;
}

void TableReader::AbandonTable() {
  inText_ = false;
  textValue_ = nullptr;
  valueIndex_ = 0;
  recordDatesOutOfRange_ = 0;
  text_.clear();
  for (Value &v : values_) v.type = Value::Type::kNull;
  if (inSection_ && !inTable_) {
    // Given up while its fields were described: a table without records.
    inSection_ = false;
    return;
  }
  table_.partial = true;
  EndTable();
}

void TableReader::EndTable() {
  if (!inTable_) return;
  if (inText_) FinishText();
  inTable_ = false;
  consumer_.EndTable(table_);
}

Value *TableReader::NextValue() {
  if (inText_) FinishText();
  size_t i = valueIndex_++;
  if (!inTable_ || !wantValues_ || i >= values_.size()) return nullptr;
  return &values_[i];
}

void TableReader::PutDate(Value *v, const uint8_t *bytes) {
  char date[kDateLength + 1];
  if (!FormatDate(date, Load<double, kLongValue>(bytes), baseJulianDay_)) {
    v->type = Value::Type::kNull;
    ++recordDatesOutOfRange_;
    return;
  }
  size_t i = static_cast<size_t>(v - values_.data());
  textSpans_[i] = {static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(kDateLength)};
  text_.append(date, kDateLength);
  v->type = Value::Type::kDate;
}

void TableReader::Field(const void *value) {
  Value *v = NextValue();
  if (v == nullptr) return;
  if (value == nullptr) {
    v->type = Value::Type::kNull;
    return;
  }
  const ColumnInfo &column = table_.columns[static_cast<size_t>(v - values_.data())];
  switch (column.kind) {
    case FieldKind::kInteger:
      v->type = Value::Type::kInteger;
      v->integer = Load<int32_t, kShortValue>(value);
      break;
    case FieldKind::kBoolean:
      v->type = Value::Type::kBoolean;
      v->integer = Load<int32_t, kShortValue>(value) != 0 ? 1 : 0;
      break;
    case FieldKind::kCurrency:
      // Sent whole, or the first four of its eight bytes.
      v->type = Value::Type::kCurrency;
      v->integer = column.info.dataType == MDB_DATA_CURRENCY64 ? Load<int64_t, kLongValue>(value)
                                                               : Load<int32_t, kShortValue>(value);
      break;
    case FieldKind::kSingle: {
      float f = Load<float, kShortValue>(value);
      v->type = std::isfinite(f) ? Value::Type::kReal : Value::Type::kNull;
      v->real = WidenSingle(f);
      break;
    }
    case FieldKind::kDouble: {
      double d = Load<double, kLongValue>(value);
      v->type = std::isfinite(d) ? Value::Type::kReal : Value::Type::kNull;
      v->real = d;
      break;
    }
    case FieldKind::kDate:
    case FieldKind::kText:
    case FieldKind::kMemo:
      // A text field whose value comes as a field holds a date's 8 bytes.
      PutDate(v, static_cast<const uint8_t *>(value));
      break;
    case FieldKind::kEmpty:
      v->type = Value::Type::kNull;
      break;
  }
}

void TableReader::TextBegin() {
  textValue_ = NextValue();
  raw_.clear();
  inText_ = true;
}

void TableReader::Char(uint32_t character) {
  if (!inText_) return;
  AppendCharacter(raw_, character);
}

void TableReader::Special(int32_t) {
  if (inText_) FinishText();
}

void TableReader::FinishText() {
  inText_ = false;
  Value *v = textValue_;
  textValue_ = nullptr;
  if (v == nullptr) return;
  const size_t index = static_cast<size_t>(v - values_.data());
  // Chunks of a field described as binary are an OLE value's bytes.
  const bool binary = table_.columns[index].info.dataType == MDB_DATA_EMPTY;
  // A value that delivered no byte (a memo whose long value holds none) is
  // a value of length 0, and null as every other one is.
  if ((binary && binary_ == BinaryForm::kOmit) || raw_.empty()) {
    v->type = Value::Type::kNull;
    return;
  }
  size_t start = text_.size();
  if (!binary) {
    decoder_.Append(text_, raw_);
  } else if (binary_ == BinaryForm::kHex) {
    AppendHex(text_, raw_);
  } else if (binary_ == BinaryForm::kBase64) {
    AppendBase64(text_, raw_);
  } else {
    text_ += raw_;
  }
  textSpans_[index] = {static_cast<uint32_t>(start), static_cast<uint32_t>(text_.size() - start)};
  v->type = binary && binary_ == BinaryForm::kBytes ? Value::Type::kBytes : Value::Type::kText;
}

void TableReader::VarField(const void *chunk, uint32_t count, uint32_t more) {
  textValue_ = NextValue();
  raw_.clear();
  if (chunk != nullptr) raw_.append(static_cast<const char *>(chunk), count);
  inText_ = true;
  if (more == 0) FinishText();
}

void TableReader::VarFieldMore(const void *chunk, uint32_t count, uint32_t more) {
  if (!inText_) return;
  if (chunk != nullptr) raw_.append(static_cast<const char *>(chunk), count);
  if (more == 0) FinishText();
}

void TableReader::EndRecord() {
  if (inText_) FinishText();
  if (!inTable_) return;
  ++table_.rows;
  if (wantValues_) {
    for (size_t i = 0; i < values_.size(); ++i) {
      Value &v = values_[i];
      if (i >= valueIndex_) {
        v.type = Value::Type::kNull;  // a record shorter than its fields
      } else if (v.type == Value::Type::kText || v.type == Value::Type::kDate ||
                 v.type == Value::Type::kBytes) {
        v.text = std::string_view(text_.data() + textSpans_[i].first, textSpans_[i].second);
      }
    }
    consumer_.Row(table_, Span<const Value>(values_.data(), values_.size()));
    for (Value &v : values_) v.type = Value::Type::kNull;
  }
  // A record after the consumer passed over the rest is not its (a reader
  // that reads on sends it all the same).
  if (!passOver_) table_.datesOutOfRange += recordDatesOutOfRange_;
  recordDatesOutOfRange_ = 0;
  valueIndex_ = 0;
  text_.clear();
  AskPassOver();
}

void TableReader::Break(int32_t kind, uint32_t) {
  switch (kind) {
    case MDB_BREAK_RECORD:
      EndRecord();
      break;
    case MDB_BREAK_SECTION:
    case MDB_BREAK_EOF:
      if (valueIndex_ > 0) EndRecord();  // values that came without their break
      EndTable();
      break;
    default:
      break;
  }
}

}  // namespace mdbhost

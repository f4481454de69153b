/*
 * Writes tables as delimited text, straight into the Output. The constructor works out from the
 * delimiter which bytes force quotes and whether numbers need them; BeginTable then writes the
 * header line and Row one line per record. Texts and dates pass through WriteText and WriteField,
 * while numbers go through WriteNumber, which the JSON writer uses too.
 */
#include "formats/csv_writer.h"

namespace mdbhost {

bool WriteNumber(Output &out, const Value &v) {
  // Room is asked for first, the digits are formed in place, and Advance takes the end of what was
  // written. For other types nothing is advanced, so no output is added.
  char *p = out.Room(kNumberRoom);
  switch (v.type) {
    case Value::Type::kInteger:
      out.Advance(FormatInteger(p, v.integer));
      return true;
    case Value::Type::kBoolean:
      *p = v.integer != 0 ? '1' : '0';
      out.Advance(p + 1);
      return true;
    case Value::Type::kCurrency:
      out.Advance(FormatCurrency(p, v.integer));
      return true;
    case Value::Type::kReal:
      out.Advance(FormatReal(p, v.real));
      return true;
    default:
      return false;
  }
}

CsvWriter::CsvWriter(CsvOptions options) : options_(std::move(options)) {
  char d = options_.delimiter;
  // Reads options_, since the parameter has been moved from. Numbers bypass NeedsQuotes, so this
  // one flag decides for them all.
  numbersNeedQuotes_ = (d >= '0' && d <= '9') || d == '.' || d == '-' || d == '+' || d == 'e';
  // The cast keeps bytes above 0x7F from becoming negative indexes where char is signed.
  for (char c : {d, '"', '\r', '\n'}) quoteByte_[static_cast<unsigned char>(c)] = true;
}

bool CsvWriter::NeedsQuotes(std::string_view text) const {
  for (char c : text) {
    if (quoteByte_[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

void CsvWriter::WriteField(Output &out, std::string_view text, bool forceQuotes) const {
  if (!forceQuotes && !NeedsQuotes(text)) {
    out.Write(text);
    return;
  }
  out.Put('"');
  // start is the first byte not yet written. Each run ends with the quote it found, and a second
  // quote follows: a"b is written as "a""b".
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      out.Write(text.substr(start, i + 1 - start));
      out.Put('"');
      start = i + 1;
    }
  }
  out.Write(text.substr(start));
  out.Put('"');
}

void CsvWriter::BeginTable(Output &out, const TableInfo &table) {
  if (!options_.header) return;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) out.Put(options_.delimiter);
    WriteField(out, GuardedText(table.columns[i].outputName, forms_, &scratch_));
  }
  out.Write(options_.lineEnd);
}

void CsvWriter::WriteText(Output &out, std::string_view text) {
  WriteField(out, text, !options_.nullText.empty() && text == options_.nullText);
}

void CsvWriter::Row(Output &out, const TableInfo &, Span<const Value> values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out.Put(options_.delimiter);
    const Value &v = values[i];
    switch (v.type) {
      case Value::Type::kNull:
        out.Write(options_.nullText);
        break;
      case Value::Type::kText:
        WriteText(out, GuardedText(v.text, forms_, &scratch_));
        break;
      case Value::Type::kDate:
        WriteText(out, DateText(v, forms_, &scratch_));
        break;
      case Value::Type::kBoolean:
        if (forms_.booleanWords) {
          WriteField(out, v.integer != 0 ? "true" : "false");
          break;
        }
        // Without booleanWords a Yes/No value is written as a number, 1 or 0, and follows the
        // quoting rule for numbers.
        [[fallthrough]];
      default:
        if (numbersNeedQuotes_) out.Put('"');
        WriteNumber(out, v);
        if (numbersNeedQuotes_) out.Put('"');
        break;
    }
  }
  out.Write(options_.lineEnd);
}

}  // namespace mdbhost

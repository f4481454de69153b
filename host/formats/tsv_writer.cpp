/*
 * Writes table rows as COPY text, escaping with one 256-entry lookup table that AppendCopyField,
 * WriteField and ReadsAsNull share, so that all three agree on the written form. Row picks the
 * form of each value; texts and dates pass through WriteText, which keeps them from matching the
 * null text, while nulls and numbers bypass it. BeginTable zeroes the count of replaced NULs, the
 * field writers raise it, and EndTable reports it, so the three must be called in that order for
 * each table.
 */
#include "formats/tsv_writer.h"

#include "system/host_error.h"
#include "text/terminal.h"

namespace mdbhost {

namespace {

// The escape letter COPY writes for a byte, or 0 for a byte written as it is
// (1 for NUL, written as U+FFFD).
struct EscapeTable {
  char letter[256] = {};
  constexpr EscapeTable() : letter() {
    letter[0] = 1;
    letter[static_cast<unsigned char>('\b')] = 'b';
    letter[static_cast<unsigned char>('\f')] = 'f';
    letter[static_cast<unsigned char>('\n')] = 'n';
    letter[static_cast<unsigned char>('\r')] = 'r';
    letter[static_cast<unsigned char>('\t')] = 't';
    letter[static_cast<unsigned char>('\v')] = 'v';
    letter[static_cast<unsigned char>('\\')] = '\\';
  }
};
constexpr EscapeTable kEscapes;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Always three digits, so a digit that follows in the text is not read as part of the escape. 'N'
// is 78 = 1*64 + 1*8 + 6, hence \116.
void WriteOctal(Output &out, unsigned char c) {
  char escape[4] = {'\\', static_cast<char>('0' + (c >> 6)),
                    static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7))};
  out.Write(std::string_view(escape, sizeof escape));
}

}  // namespace

size_t AppendCopyField(std::string &out, std::string_view text) {
  size_t nuls = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char letter = kEscapes.letter[static_cast<unsigned char>(text[i])];
    if (letter == 0) continue;
    // Copies the run of plain bytes since the last escape in one go. For "a", tab, "b" this
    // appends "a", the escape follows, and the append after the loop adds "b".
    out.append(text.data() + start, i - start);
    start = i + 1;
    if (letter == 1) {
      out += kReplacement;
      ++nuls;
    } else {
      out += '\\';
      out += letter;
    }
  }
  out.append(text.data() + start, text.size() - start);
  return nuls;
}

TsvWriter::TsvWriter(bool header, std::string nullText)
    : header_(header), nullText_(std::move(nullText)) {
  // The null text is written unescaped by Row, so such a character would split the field or the
  // record.
  if (nullText_.find_first_of("\t\r\n") != std::string::npos) {
    throw HostError(ExitCode::kUsage, "--null for tsv may hold no tab and no line break");
  }
}

void TsvWriter::WriteField(Output &out, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char letter = kEscapes.letter[c];
    if (letter == 0) continue;
    out.Write(text.substr(start, i - start));
    start = i + 1;
    if (letter == 1) {
      out.Write(kReplacement);
      ++nulsOfTable_;
    } else {
      char escape[2] = {'\\', letter};
      out.Write(std::string_view(escape, sizeof escape));
    }
  }
  out.Write(text.substr(start));
}

bool TsvWriter::ReadsAsNull(std::string_view text) {
  // COPY compares the null text with a field as it is written, escaped.
  if (text.empty() || text.size() > nullText_.size()) return false;
  // Needs a buffer of its own: text may be a view into scratch_, which WriteText still has to
  // write afterwards.
  escaped_.clear();
  for (char ch : text) {
    char letter = kEscapes.letter[static_cast<unsigned char>(ch)];
    if (letter == 0) {
      escaped_ += ch;
    } else if (letter == 1) {
      escaped_ += kReplacement;
    } else {
      escaped_ += '\\';
      escaped_ += letter;
    }
  }
  return escaped_ == nullText_;
}

void TsvWriter::BeginTable(Output &out, const TableInfo &table) {
  // Reset ahead of the header, because NULs replaced in column names count too, and also when no
  // header is written.
  nulsOfTable_ = 0;
  if (!header_) return;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) out.Put('\t');
    WriteField(out, GuardedText(table.columns[i].outputName, forms_, &scratch_));
  }
  out.Put('\n');
}

void TsvWriter::WriteText(Output &out, std::string_view text) {
  if (!ReadsAsNull(text)) {
    WriteField(out, text);
    return;
  }
  // The first byte as written, in octal.
  if (text[0] == '\0') {
    // The written form begins with U+FFFD, whose first byte 0xEF becomes \357; the other two bytes
    // follow as they are. WriteField does not see this NUL, so it is counted here.
    WriteOctal(out, static_cast<unsigned char>(kReplacement[0]));
    out.Write(kReplacement.substr(1));
    ++nulsOfTable_;
  } else {
    WriteOctal(out, static_cast<unsigned char>(text[0]));
  }
  WriteField(out, text.substr(1));
}

void TsvWriter::Row(Output &out, const TableInfo &, Span<const Value> values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out.Put('\t');
    const Value &v = values[i];
    switch (v.type) {
      case Value::Type::kNull:
        out.Write(nullText_);
        break;
      case Value::Type::kText:
        // The guard comes first, so the comparison with the null text sees what will really be
        // written. scratch_ is reused for the next field, which is fine as this one is out by
        // then.
        WriteText(out, GuardedText(v.text, forms_, &scratch_));
        break;
      case Value::Type::kDate:
        WriteText(out, DateText(v, forms_, &scratch_));
        break;
      case Value::Type::kBoolean:
        if (forms_.booleanWords) {
          out.Write(v.integer != 0 ? "true" : "false");
          break;
        }
        // Without words, a Yes/No value is written like any other number.
        [[fallthrough]];
      default:
        WriteNumber(out, v);
        break;
    }
  }
  out.Put('\n');
}

void TsvWriter::EndTable(Output &, const TableInfo &table) {
  if (nulsOfTable_ == 0) return;
  Warn(Printable(source_) + ": table \"" + Printable(table.outputName) + "\": " +
       std::to_string(nulsOfTable_) + (nulsOfTable_ == 1 ? " NUL character" : " NUL characters") +
       " written as U+FFFD (COPY takes no NUL)");
}

}  // namespace mdbhost

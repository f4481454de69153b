// CSV after RFC 4180: fields separated by the delimiter, records ended by
// CRLF (or LF when told), a field in double quotes (its quotes doubled) when it holds the
// delimiter, a quote, CR or LF. Nulls are written as the null text (empty
// unless told; a text of length 0 is null too); a text equal to a non-empty
// null text is quoted, so the two stay apart.
#ifndef MDBFILTER_HOST_CSV_WRITER_H
#define MDBFILTER_HOST_CSV_WRITER_H

#include <string>

#include "formats/format_writer.h"

namespace mdbhost {

struct CsvOptions {
  char delimiter = ',';
  bool header = true;
  std::string nullText;
  const char *lineEnd = "\r\n";
};

class CsvWriter : public FormatWriter {
 public:
  explicit CsvWriter(CsvOptions options);

  void BeginTable(Output &out, const TableInfo &table) override;
  void Row(Output &out, const TableInfo &table, Span<const Value> values) override;
  bool HoldsSeveralTables() const override { return false; }
  const char *extension() const override { return ".csv"; }

  // One field, quoted when it must be.
  void WriteField(Output &out, std::string_view text, bool forceQuotes = false) const;

 private:
  bool NeedsQuotes(std::string_view text) const;
  // A text or a date: quoted also when it reads as the null text.
  void WriteText(Output &out, std::string_view text);

  CsvOptions options_;
  // A delimiter that can occur in a written number (a digit, sign, point or
  // exponent) puts every number in quotes.
  bool numbersNeedQuotes_;
  // The bytes that make a field need quotes: the delimiter, '"', CR, LF.
  bool quoteByte_[256] = {};
  std::string scratch_;  // a value in the form written
};

}  // namespace mdbhost

#endif

// TSV in the text format of PostgreSQL's COPY: fields separated by a tab,
// records ended by LF, nothing quoted. In a field a backslash is \\, and
// the control characters that COPY writes escaped are \b \f \n \r \t \v;
// a NUL, which no escape-free text can hold, is \000. So a record is always
// one line, a tab always ends a field, and `cut -f`, awk -F'\t' and
// COPY ... FROM (FORMAT text) split it the same way.
//
// A null is \N unless another null text is given. A text value equal to the
// null text (once escaped) would read back as null; its first byte is then
// written as an octal escape (\116ULL for the text NULL), which COPY reads
// as that byte.
//
// The header row (the column names, escaped the same way) is written unless
// turned off; COPY reads it with HEADER.
#ifndef MDBFILTER_HOST_TSV_WRITER_H
#define MDBFILTER_HOST_TSV_WRITER_H

#include <string>
#include <string_view>

#include "formats/format_writer.h"

namespace mdbhost {

class TsvWriter : public FormatWriter {
 public:
  static constexpr const char *kCopyNull = "\\N";

  // The null text may hold no tab and no line break (a field or a record
  // would end in it); throws HostError (kUsage).
  TsvWriter(bool header, std::string nullText);

  void BeginTable(Output &out, const TableInfo &table) override;
  void Row(Output &out, const TableInfo &table, Span<const Value> values) override;
  bool HoldsSeveralTables() const override { return false; }
  const char *extension() const override { return ".tsv"; }

  // One field's text, escaped.
  static void WriteField(Output &out, std::string_view text);

 private:
  bool ReadsAsNull(std::string_view text);

  bool header_;
  std::string nullText_;
  std::string escaped_;  // a value as written, to compare with the null text
};

}  // namespace mdbhost

#endif

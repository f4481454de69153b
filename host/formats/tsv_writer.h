// TSV in the text format of PostgreSQL's COPY: fields separated by a tab,
// records ended by LF, nothing quoted. In a field a backslash is \\, and
// the control characters that COPY writes escaped are \b \f \n \r \t \v.
// So a record is always one line, a tab always ends a field, and `cut -f`,
// awk -F'\t' and COPY ... FROM (FORMAT text) split it the same way. A NUL,
// which no text value of PostgreSQL can hold (COPY refuses \000 and the
// whole table with it), is written as U+FFFD, as the PostgreSQL SQL writes
// it; a line on standard error counts them per table.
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

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/format_writer.h"

namespace mdbhost {

// A text as a field of COPY's text format (the escapes above, a NUL as
// U+FFFD), appended to out; answers the NULs replaced.
size_t AppendCopyField(std::string &out, std::string_view text);

class TsvWriter : public FormatWriter {
 public:
  static constexpr const char *kCopyNull = "\\N";

  // The null text may hold no tab and no line break (a field or a record
  // would end in it); throws HostError (kUsage).
  TsvWriter(bool header, std::string nullText);

  void BeginTable(Output &out, const TableInfo &table) override;
  void Row(Output &out, const TableInfo &table, Span<const Value> values) override;
  void EndTable(Output &out, const TableInfo &table) override;
  bool HoldsSeveralTables() const override { return false; }
  const char *extension() const override { return ".tsv"; }

  // The database named on standard error.
  void set_source(const std::string &source) { source_ = source; }
  // One field's text, escaped.
  void WriteField(Output &out, std::string_view text);

 private:
  bool ReadsAsNull(std::string_view text);
  // A text or a date, its first byte in octal when it reads as the null text.
  void WriteText(Output &out, std::string_view text);

  bool header_;
  std::string nullText_;
  std::string source_;
  std::string escaped_;       // a value as written, to compare with the null text
  std::string scratch_;       // a value in the form written
  uint64_t nulsOfTable_ = 0;  // written as U+FFFD
};

}  // namespace mdbhost

#endif

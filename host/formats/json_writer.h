// JSON: one document with a member per table, each an array of row objects
// (or, in a file per table, the array alone); JSON Lines: one object per row,
// with a "table" member when the rows of several tables may share one file
// (the command line decides, not the file: its rows keep one shape).
// Yes/No values are true/false, dates and text strings, numbers numbers.
#ifndef MDBFILTER_HOST_JSON_WRITER_H
#define MDBFILTER_HOST_JSON_WRITER_H

#include <string>
#include <vector>

#include "formats/format_writer.h"

namespace mdbhost {

// The text as a JSON string: quotes, backslashes and control characters
// escaped; the UTF-8 bytes of other characters as they are.
void WriteJsonString(Output &out, std::string_view text);

class JsonWriter : public FormatWriter {
 public:
  enum class Form { kDocument, kLines };
  // perTable: each table has a file of its own. oneTable: JSON Lines of
  // one table, whose rows need no "table" member.
  JsonWriter(Form form, bool perTable, bool oneTable = false)
      : form_(form),
        perTable_(perTable),
        tableMember_(form == Form::kLines && !perTable && !oneTable) {}

  void BeginFile(Output &out) override;
  void BeginTable(Output &out, const TableInfo &table) override;
  void Row(Output &out, const TableInfo &table, Span<const Value> values) override;
  void EndTable(Output &out, const TableInfo &table) override;
  void EndFile(Output &out) override;
  const char *extension() const override { return form_ == Form::kLines ? ".jsonl" : ".json"; }
  bool HoldsSeveralTables() const override { return form_ == Form::kDocument || tableMember_; }

 private:
  Form form_;
  bool perTable_;
  bool tableMember_;  // each row names its table
  bool firstTable_ = true;
  bool firstRow_ = true;
  std::string tableName_;          // "table":"NAME", written ready
  std::string scratch_;            // a date in the form written
  std::vector<std::string> keys_;  // "NAME": per column, written ready
};

}  // namespace mdbhost

#endif

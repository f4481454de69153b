// A written form of tables (CSV, JSON, SQL ...). The writer is told where a
// file begins and ends, so the same writer serves one file for all tables and
// one file per table.
#ifndef MDBFILTER_HOST_FORMAT_WRITER_H
#define MDBFILTER_HOST_FORMAT_WRITER_H

#include "formats/value_forms.h"
#include "io/output.h"
#include "reading/table_model.h"
#include "system/span.h"
#include "text/value_text.h"

namespace mdbhost {

class FormatWriter {
 public:
  virtual ~FormatWriter() = default;
  virtual void BeginFile(Output &) {}
  virtual void BeginTable(Output &, const TableInfo &) {}
  virtual void Row(Output &out, const TableInfo &table, Span<const Value> values) = 0;
  virtual void EndTable(Output &, const TableInfo &) {}
  virtual void EndFile(Output &) {}
  // A table of the file that is not written (not selected): names that
  // the writer makes unique among all tables are taken all the same.
  virtual void PassOver(const TableInfo &) {}
  // Whether one file may hold several tables.
  virtual bool HoldsSeveralTables() const { return true; }
  // The file name extension, with its dot.
  virtual const char *extension() const = 0;

  // The forms CSV, TSV and JSON give some values; the others keep theirs.
  void set_valueForms(const ValueForms &forms) { forms_ = forms; }

 protected:
  ValueForms forms_;
};

// Writes a number value (integer, yes/no as 1/0, currency, real) in its
// decimal form; answers false for other types.
bool WriteNumber(Output &out, const Value &v);

}  // namespace mdbhost

#endif

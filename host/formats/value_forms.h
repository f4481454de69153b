// What the command line changes in how CSV, TSV and JSON write values: the
// form of dates, Yes/No as words, and text kept from reading as a formula
// when the file is opened in a spreadsheet. SQL and SQLite keep their own
// forms.
#ifndef MDBFILTER_HOST_VALUE_FORMS_H
#define MDBFILTER_HOST_VALUE_FORMS_H

#include <string>
#include <string_view>

#include "reading/table_model.h"
#include "text/date_format.h"

namespace mdbhost {

struct ValueForms {
  const DateFormat *dates = nullptr;  // null: YYYY-MM-DD HH:MM:SS
  bool booleanWords = false;          // true and false, not 1 and 0 (CSV, TSV)
  // CSV, TSV: a text (or column name) that begins with =, +, -, @, a tab or a
  // carriage return is written after a ', so that no spreadsheet takes it
  // for a formula. Numbers and dates are never changed.
  bool spreadsheetSafe = false;
};

// The written text of a date value: as it is, or in the date format (built
// in *scratch).
std::string_view DateText(const Value &date, const ValueForms &forms, std::string *scratch);
// The written text of a text value or a column name: as it is, or with the
// spreadsheet's quote before it (built in *scratch).
std::string_view GuardedText(std::string_view text, const ValueForms &forms, std::string *scratch);

}  // namespace mdbhost

#endif

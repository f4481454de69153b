/*
 * Each function returns a view of either the value's own text or *scratch, so a result built in
 * the scratch string holds only until that string is next changed.
 */
#include "formats/value_forms.h"

namespace mdbhost {

std::string_view DateText(const Value &date, const ValueForms &forms, std::string *scratch) {
  if (forms.dates == nullptr) return date.text;
  scratch->clear();
  forms.dates->Append(*scratch, date.text);
  return *scratch;
}

std::string_view GuardedText(std::string_view text, const ValueForms &forms, std::string *scratch) {
  // The empty test also protects the read of text[0].
  if (!forms.spreadsheetSafe || text.empty()) return text;
  switch (text[0]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      break;
    default:
      return text;
  }
  scratch->assign(1, '\'');
  scratch->append(text);
  return *scratch;
}

}  // namespace mdbhost

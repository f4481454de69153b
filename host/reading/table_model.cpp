/*
 * Sorts the filter's field descriptions into the host's field kinds, by dataType first and by
 * displayKind where one dataType carries several kinds, and puts those kinds into words.
 */
#include "reading/table_model.h"

namespace mdbhost {

namespace {

// displayKind values that tell kinds apart within one dataType.
constexpr uint32_t kDisplayCurrency = 1;
constexpr uint32_t kDisplayDate = 5;
constexpr uint32_t kDisplayYesNo = 8;

}  // namespace

FieldKind KindOf(const FieldInfoRecord &info) {
  switch (info.dataType) {
    case MDB_DATA_INTEGER:
      if (info.displayKind == kDisplayYesNo) return FieldKind::kBoolean;
      if (info.displayKind == kDisplayCurrency) return FieldKind::kCurrency;
      return FieldKind::kInteger;
    case MDB_DATA_CURRENCY64:
      return FieldKind::kCurrency;
    case MDB_DATA_SINGLE:
      return FieldKind::kSingle;
    case MDB_DATA_DOUBLE:
      // The display codes count only within their own dataType: a displayKind of 8 here still
      // gives kDouble, not kBoolean.
      return info.displayKind == kDisplayDate ? FieldKind::kDate : FieldKind::kDouble;
    case MDB_DATA_TEXT:
      return FieldKind::kText;
    case MDB_DATA_MEMO:
      return FieldKind::kMemo;
    // Binary fields end here, and so does a dataType not listed above: it becomes kEmpty instead
    // of an error.
    default:
      return FieldKind::kEmpty;
  }
}

const char *KindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInteger:
      return "integer";
    case FieldKind::kBoolean:
      return "yes/no";
    case FieldKind::kCurrency:
      return "currency";
    case FieldKind::kSingle:
      return "single";
    case FieldKind::kDouble:
      return "double";
    case FieldKind::kDate:
      return "date/time";
    case FieldKind::kText:
      return "text";
    case FieldKind::kMemo:
      return "memo";
    // Leaves the switch for the return below, which also serves a value outside the enum.
    case FieldKind::kEmpty:
      break;
  }
  return "binary";
}

}  // namespace mdbhost

#include "records/column_plan.h"

namespace {

constexpr int kMaskBits = 8;
constexpr int kMaskShift = 3;  // a null bit's mask byte: nullBit >> 3
constexpr uint8_t kVariableOffset =
    128;  // a date (or a system table's number) among the variable values
constexpr int kIntegerSmall = 1, kIntegerShort = 2, kIntegerLong = 4;
constexpr int kCurrencyRead = 4, kCurrencyWhole = 8;
constexpr int kSingleWidth = 4, kDoubleWidth = 8, kDateWidth = 8;

// The step of a column, and the bytes after its offset it reads; `strict`
// when the value must also end before the page's last byte (integers and
// the four bytes of a currency), as their value operations test.
struct StepOf {
  PlanStep step;
  int32_t width;
  bool strict;
};

StepOf PlanFor(const ColumnDesc &col, const VwProcData *proc) {
  const bool whole = (proc->options & kOptionWholeValues) != 0;
  if (col.offset >= kVariableOffset && col.type != kTypeYesNo) return {kStepChecked, 0, false};
  switch (col.type) {
    case kTypeYesNo:
      return {kStepYesNo, 0, false};
    case kTypeByte:
    case kTypeInteger:
    case kTypeLong:
      if (col.size == kIntegerSmall) return {kStepInteger1, kIntegerSmall, true};
      if (col.size == kIntegerShort) return {kStepInteger2, kIntegerShort, true};
      if (col.size == kIntegerLong) return {kStepInteger4, kIntegerLong, true};
      return {kStepChecked, 0, false};
    case kTypeCurrency:
      return whole ? StepOf{kStepCurrencyWhole, kCurrencyWhole, false}
                   : StepOf{kStepCurrency, kCurrencyRead, true};
    case kTypeSingle:
      return {kStepSingle, kSingleWidth, false};
    case kTypeDouble:
      return {kStepDouble, kDoubleWidth, false};
    case kTypeDateTime:
      if (col.size == kDateWidth) return {kStepDate, kDateWidth, false};
      return {kStepChecked, 0, false};
    default:  // variable values, and the types sent as empty fields
      return {kStepChecked, 0, false};
  }
}

}  // namespace

void EnsureColumnPlan(VwProcData *proc) {
  if (proc->columnPlanReady) return;
  ColumnPlan &plan = proc->columnPlan;
  plan.count = 0;
  plan.fixedReach = 0;
  plan.maskReach = 0;
  const VwSectionData &section = proc->section;
  int32_t c = 0;
  for (int32_t sent = 0; sent < section.columnCount; ++sent, ++c) {
    c = MdbColumnEntryFrom(section.columns, c, proc->save.dbFormat);
    if (c >= kColumnEntries) break;
    const ColumnDesc &col = section.columns[c];
    const StepOf s = PlanFor(col, proc);
    PlannedColumn &p = plan.columns[plan.count++];
    p.step = s.step;
    p.column = static_cast<uint8_t>(c);
    p.offset = col.offset;
    p.maskBit = static_cast<uint8_t>(1u << (col.nullBit % kMaskBits));
    p.maskFromEnd = static_cast<uint8_t>(1 + (col.nullBit >> kMaskShift));
    if (s.step == kStepChecked) continue;
    const int32_t reach = col.offset + s.width + (s.strict ? 1 : 0);
    if (reach > plan.fixedReach) plan.fixedReach = static_cast<int16_t>(reach);
    if (p.maskFromEnd > plan.maskReach) plan.maskReach = p.maskFromEnd;
  }
  proc->columnPlanReady = true;
}

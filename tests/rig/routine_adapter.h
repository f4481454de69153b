// The output routines of an in-process host, as one typed table, and the one
// place that hands them to the filter. The test hosts, the benchmarks and the
// fuzz target fill a table (by hand, or with RoutinesOf from a type whose
// static members carry the routine names) and register it; a slot left null
// keeps the filter's SODummy.
#ifndef MDBFILTER_TESTS_ROUTINE_ADAPTER_H
#define MDBFILTER_TESTS_ROUTINE_ADAPTER_H

#include <cstdint>

#include "mdbfilter/mdbfilter.h"

namespace routinetable {

// One routine per routine number the filter calls, in the order of the
// numbers' table below.
struct RoutineTable {
  SoCharFn soChar = nullptr;
  SoSpecialFn soSpecial = nullptr;
  SoBreakFn soBreak = nullptr;
  SoFieldFn soField = nullptr;
  SoVarFieldFn soVarField = nullptr;
  SoVarFieldFn soVarFieldMore = nullptr;
  SoFieldInfoBeginFn soFieldInfoBegin = nullptr;
  SoFieldInfoFn soFieldInfo = nullptr;
  SoFieldInfoEndFn soFieldInfoEnd = nullptr;
  SoSectionTypeFn soSectionType = nullptr;
  SoSectionNameFn soSectionName = nullptr;
  SoBailFn soBail = nullptr;
  SoCharSetFn soCharSet = nullptr;
  SoDateBaseFn soDateBase = nullptr;
  SoTextBeginFn soTextBegin = nullptr;
};

// The table of a type with static routines Char, Special, Break, Field,
// VarField, VarFieldMore, FieldInfoBegin, FieldInfo, FieldInfoEnd,
// SectionType, SectionName, Bail, CharSet, DateBase and TextBegin.
template <typename R>
constexpr RoutineTable RoutinesOf() {
  RoutineTable t;
  t.soChar = &R::Char;
  t.soSpecial = &R::Special;
  t.soBreak = &R::Break;
  t.soField = &R::Field;
  t.soVarField = &R::VarField;
  t.soVarFieldMore = &R::VarFieldMore;
  t.soFieldInfoBegin = &R::FieldInfoBegin;
  t.soFieldInfo = &R::FieldInfo;
  t.soFieldInfoEnd = &R::FieldInfoEnd;
  t.soSectionType = &R::SectionType;
  t.soSectionName = &R::SectionName;
  t.soBail = &R::Bail;
  t.soCharSet = &R::CharSet;
  t.soDateBase = &R::DateBase;
  t.soTextBegin = &R::TextBegin;
  return t;
}

// Registers every routine of the table that is set, through the filter's
// VwSetSoRtn (linked, or taken from a loaded library's entry point table).
// Registrations follow VwLocalUp, which resets every slot.
inline void RegisterRoutines(const RoutineTable &t, VwProcData *proc, VwSetSoRtnFn setSoRtn) {
  struct Slot {
    int16_t number;
    SoRoutine routine;
  };
  const Slot slots[] = {
      {SO_CHAR, reinterpret_cast<SoRoutine>(t.soChar)},
      {SO_SPECIAL, reinterpret_cast<SoRoutine>(t.soSpecial)},
      {SO_BREAK, reinterpret_cast<SoRoutine>(t.soBreak)},
      {SO_FIELD, reinterpret_cast<SoRoutine>(t.soField)},
      {SO_VAR_FIELD, reinterpret_cast<SoRoutine>(t.soVarField)},
      {SO_VAR_FIELD_MORE, reinterpret_cast<SoRoutine>(t.soVarFieldMore)},
      {SO_FIELD_INFO_BEGIN, reinterpret_cast<SoRoutine>(t.soFieldInfoBegin)},
      {SO_FIELD_INFO, reinterpret_cast<SoRoutine>(t.soFieldInfo)},
      {SO_FIELD_INFO_END, reinterpret_cast<SoRoutine>(t.soFieldInfoEnd)},
      {SO_SECTION_TYPE, reinterpret_cast<SoRoutine>(t.soSectionType)},
      {SO_SECTION_NAME, reinterpret_cast<SoRoutine>(t.soSectionName)},
      {SO_BAIL, reinterpret_cast<SoRoutine>(t.soBail)},
      {SO_CHAR_SET, reinterpret_cast<SoRoutine>(t.soCharSet)},
      {SO_DATE_BASE, reinterpret_cast<SoRoutine>(t.soDateBase)},
      {SO_TEXT_BEGIN, reinterpret_cast<SoRoutine>(t.soTextBegin)},
  };
  for (const Slot &s : slots) {
    if (s.routine != nullptr) setSoRtn(s.number, s.routine, proc);
  }
}

// The same through the linked filter.
inline void RegisterRoutines(const RoutineTable &t, VwProcData *proc) {
  RegisterRoutines(t, proc, &VwSetSoRtn);
}

}  // namespace routinetable

#endif

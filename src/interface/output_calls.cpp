/*
 * Hands the filter's output to the host through typed wrappers. Each wrapper names a slot number
 * and a function type, has Routine look the slot up in the record, and calls the result only when
 * it is not null. Nothing is cached or stored between calls, so the order of calls is up to the
 * callers.
 */
#include "interface/output_calls.h"

#include "interface/routine_table.h"

namespace {

// The registered routine as its own signature, or null for SODummy.
template <typename Fn, int kNumber>
Fn Routine(const VwProcData *proc) {
  SoRoutine r = RoutineFor<kNumber>(proc);
  if (r == &SODummy) return nullptr;
  // The table keeps its routines under one general type, and calling through a wrong type is
  // undefined. Nothing here checks that Fn belongs to kNumber, so each wrapper must pair them
  // correctly.
  return reinterpret_cast<Fn>(r);
}

}  // namespace

void CallSoChar(uint16_t character, VwProcData *proc) {
  if (auto fn = Routine<SoCharFn, SO_CHAR>(proc)) fn(character, proc->user1, proc->user2);
}

void CallSoSpecial(int32_t code, VwProcData *proc) {
  if (auto fn = Routine<SoSpecialFn, SO_SPECIAL>(proc)) fn(code, proc->user1, proc->user2);
}

// Passes the host's answer back unchanged; stopWord is not set here.
int32_t CallSoBreak(int32_t kind, uint32_t breakWord, VwProcData *proc) {
  if (auto fn = Routine<SoBreakFn, SO_BREAK>(proc)) {
    return fn(kind, breakWord, proc->user1, proc->user2);
  }
  return 0;
}

void CallSoField(const void *value, VwProcData *proc) {
  if (auto fn = Routine<SoFieldFn, SO_FIELD>(proc)) fn(value, proc->user1, proc->user2);
}

void CallSoVarField(const void *chunk, uint16_t count, uint16_t more, VwProcData *proc) {
  if (auto fn = Routine<SoVarFieldFn, SO_VAR_FIELD>(proc)) {
    fn(chunk, count, more, proc->user1, proc->user2);
  }
}

// Shares SoVarFieldFn with CallSoVarField but looks up its own slot, so one of the two can be a
// no-op while the other delivers.
void CallSoVarFieldMore(const void *chunk, uint16_t count, uint16_t more, VwProcData *proc) {
  if (auto fn = Routine<SoVarFieldFn, SO_VAR_FIELD_MORE>(proc)) {
    fn(chunk, count, more, proc->user1, proc->user2);
  }
}

void CallSoFieldInfoBegin(VwProcData *proc) {
  if (auto fn = Routine<SoFieldInfoBeginFn, SO_FIELD_INFO_BEGIN>(proc)) {
    fn(proc->user1, proc->user2);
  }
}

void CallSoFieldInfo(const FieldInfoRecord *info, VwProcData *proc) {
  if (auto fn = Routine<SoFieldInfoFn, SO_FIELD_INFO>(proc)) fn(info, proc->user1, proc->user2);
}

void CallSoFieldInfoEnd(VwProcData *proc) {
  if (auto fn = Routine<SoFieldInfoEndFn, SO_FIELD_INFO_END>(proc)) fn(proc->user1, proc->user2);
}

void CallSoSectionType(int32_t kind, int32_t a, int32_t b, VwProcData *proc) {
  if (auto fn = Routine<SoSectionTypeFn, SO_SECTION_TYPE>(proc)) {
    fn(kind, a, b, proc->user1, proc->user2);
  }
}

void CallSoSectionName(const char *name, VwProcData *proc) {
  if (auto fn = Routine<SoSectionNameFn, SO_SECTION_NAME>(proc)) {
    fn(name, proc->user1, proc->user2);
  }
}

// Can return to its caller, at once when the slot holds SODummy, so code after the call must not
// rely on control having left.
void CallSoBail(int32_t code, VwProcData *proc) {
  if (auto fn = Routine<SoBailFn, SO_BAIL>(proc)) fn(code, proc->user1, proc->user2);
}

void CallSoCharSet(uint32_t charSet, VwProcData *proc) {
  if (auto fn = Routine<SoCharSetFn, SO_CHAR_SET>(proc)) fn(charSet, proc->user1, proc->user2);
}

void CallSoDateBase(int32_t a, int32_t julianDay, int32_t c, int32_t d, VwProcData *proc) {
  if (auto fn = Routine<SoDateBaseFn, SO_DATE_BASE>(proc)) {
    fn(a, julianDay, c, d, proc->user1, proc->user2);
  }
}

void CallSoTextBegin(VwProcData *proc) {
  if (auto fn = Routine<SoTextBeginFn, SO_TEXT_BEGIN>(proc)) fn(proc->user1, proc->user2);
}

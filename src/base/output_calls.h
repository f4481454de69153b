// One typed way to call each output routine the filter uses.
//
// Every call passes the record's user words last. A slot that holds SODummy
// is not called at all: the do-nothing routine then stands for any
// signature, and SoBreak's answer counts as 0 (go on reading).
#ifndef MDBFILTER_BASE_OUTPUT_CALLS_H
#define MDBFILTER_BASE_OUTPUT_CALLS_H

#include "base/proc_data.h"
#include "base/routine_table.h"

// The registered routine as its own signature, or null for SODummy.
template <typename Fn, int kNumber>
Fn OutputRoutine(const VwProcData *proc) {
  SoRoutine r = RoutineFor<kNumber>(proc);
  if (r == &SODummy) return nullptr;
  return reinterpret_cast<Fn>(r);
}

// Inline, since they are made per value and per character: one test and one
// indirect call each.

inline void CallSoChar(uint16_t character, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoCharFn, SO_CHAR>(proc)) fn(character, proc->user1, proc->user2);
}

inline void CallSoSpecial(int32_t code, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoSpecialFn, SO_SPECIAL>(proc)) fn(code, proc->user1, proc->user2);
}

inline int32_t CallSoBreak(int32_t kind, uint32_t breakWord, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoBreakFn, SO_BREAK>(proc)) {
    return fn(kind, breakWord, proc->user1, proc->user2);
  }
  return 0;
}

inline void CallSoField(const void *value, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoFieldFn, SO_FIELD>(proc)) fn(value, proc->user1, proc->user2);
}

inline void CallSoVarField(const void *chunk, uint16_t count, uint16_t more, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoVarFieldFn, SO_VAR_FIELD>(proc)) {
    fn(chunk, count, more, proc->user1, proc->user2);
  }
}

inline void CallSoVarFieldMore(const void *chunk, uint16_t count, uint16_t more, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoVarFieldFn, SO_VAR_FIELD_MORE>(proc)) {
    fn(chunk, count, more, proc->user1, proc->user2);
  }
}

inline void CallSoFieldInfoBegin(VwProcData *proc) {
  if (auto fn = OutputRoutine<SoFieldInfoBeginFn, SO_FIELD_INFO_BEGIN>(proc)) {
    fn(proc->user1, proc->user2);
  }
}

inline void CallSoFieldInfo(const FieldInfoRecord *info, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoFieldInfoFn, SO_FIELD_INFO>(proc))
    fn(info, proc->user1, proc->user2);
}

inline void CallSoFieldInfoEnd(VwProcData *proc) {
  if (auto fn = OutputRoutine<SoFieldInfoEndFn, SO_FIELD_INFO_END>(proc))
    fn(proc->user1, proc->user2);
}

inline void CallSoSectionType(int32_t kind, int32_t a, int32_t b, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoSectionTypeFn, SO_SECTION_TYPE>(proc)) {
    fn(kind, a, b, proc->user1, proc->user2);
  }
}

inline void CallSoSectionName(const char *name, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoSectionNameFn, SO_SECTION_NAME>(proc)) {
    fn(name, proc->user1, proc->user2);
  }
}

inline void CallSoCharSet(uint32_t charSet, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoCharSetFn, SO_CHAR_SET>(proc))
    fn(charSet, proc->user1, proc->user2);
}

inline void CallSoDateBase(int32_t a, int32_t julianDay, int32_t c, int32_t d, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoDateBaseFn, SO_DATE_BASE>(proc)) {
    fn(a, julianDay, c, d, proc->user1, proc->user2);
  }
}

inline void CallSoTextBegin(VwProcData *proc) {
  if (auto fn = OutputRoutine<SoTextBeginFn, SO_TEXT_BEGIN>(proc)) fn(proc->user1, proc->user2);
}

// Cold: damage only.
void CallSoBail(int32_t code, VwProcData *proc);

#endif  // MDBFILTER_BASE_OUTPUT_CALLS_H

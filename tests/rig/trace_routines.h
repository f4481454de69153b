// The output routines of a recording test host: each call is written as a
// trace line (the lines of `mdbfilter trace`) through the host's trace
// writer. The host, found from user word 1, gives
//   mdbtrace::TraceWriter &trace();
//   int32_t AnswerBreak(int32_t kind);  // after the break's line: its answer
//   void AfterBail(int32_t code);       // after the bail's line; may jump out
// and registers TraceRoutines<Host> with RoutinesOf (rig/routine_adapter.h).
#ifndef MDBFILTER_TESTS_TRACE_ROUTINES_H
#define MDBFILTER_TESTS_TRACE_ROUTINES_H

#include <cstdint>

#include "formats/trace_format.h"
#include "mdbfilter/mdbfilter.h"

namespace testhost {

template <typename Host>
struct TraceRoutines {
  static Host *Of(uint64_t user1) { return reinterpret_cast<Host *>(user1); }
  static mdbtrace::TraceWriter &Trace(uint64_t user1) { return Of(user1)->trace(); }

  static void Char(uint32_t c, uint64_t u1, uint64_t) { Trace(u1).Char(c); }
  static void Special(int32_t code, uint64_t u1, uint64_t) { Trace(u1).Special(code); }
  static int32_t Break(int32_t kind, uint32_t word, uint64_t u1, uint64_t) {
    Trace(u1).Break(kind, word);
    return Of(u1)->AnswerBreak(kind);
  }
  static void Field(const void *v, uint64_t u1, uint64_t) { Trace(u1).Field(v); }
  static void VarField(const void *p, uint32_t n, uint32_t more, uint64_t u1, uint64_t) {
    Trace(u1).VarField(p, n, more);
  }
  static void VarFieldMore(const void *p, uint32_t n, uint32_t more, uint64_t u1, uint64_t) {
    Trace(u1).VarFieldMore(p, n, more);
  }
  static void FieldInfoBegin(uint64_t u1, uint64_t) { Trace(u1).FieldInfoBegin(); }
  static void FieldInfo(const FieldInfoRecord *info, uint64_t u1, uint64_t) {
    Trace(u1).FieldInfo(*info);
  }
  static void FieldInfoEnd(uint64_t u1, uint64_t) { Trace(u1).FieldInfoEnd(); }
  static void SectionType(int32_t k, int32_t a, int32_t b, uint64_t u1, uint64_t) {
    Trace(u1).SectionType(k, a, b);
  }
  static void SectionName(const char *name, uint64_t u1, uint64_t) { Trace(u1).SectionName(name); }
  static void Bail(int32_t code, uint64_t u1, uint64_t) {
    Trace(u1).Bail(code);
    Of(u1)->AfterBail(code);
  }
  static void CharSet(uint32_t cs, uint64_t u1, uint64_t) { Trace(u1).CharSet(cs); }
  static void DateBase(int32_t a, int32_t j, int32_t c, int32_t d, uint64_t u1, uint64_t) {
    Trace(u1).DateBase(a, j, c, d);
  }
  static void TextBegin(uint64_t u1, uint64_t) { Trace(u1).TextBegin(); }
};

}  // namespace testhost

#endif

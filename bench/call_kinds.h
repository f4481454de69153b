// The output routines the filter calls, numbered densely for counting and for
// the call log.
#ifndef MDBFILTER_BENCH_CALL_KINDS_H
#define MDBFILTER_BENCH_CALL_KINDS_H

#include <cstdint>

namespace bench {

enum CallKind : uint8_t {
  kCallChar,
  kCallSpecial,
  kCallBreak,
  kCallField,
  kCallVarField,
  kCallVarFieldMore,
  kCallFieldInfoBegin,
  kCallFieldInfo,
  kCallFieldInfoEnd,
  kCallSectionType,
  kCallSectionName,
  kCallBail,
  kCallCharSet,
  kCallDateBase,
  kCallTextBegin,
  kCallKinds
};

}  // namespace bench

#endif

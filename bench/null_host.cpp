/*
 * Counts what the filter sends out. The routines add one to the CallCounts behind the first user
 * word and ignore the data they are given; only SoBreak and SoBail also use the second word, to
 * reach the driver's state. Counts add up over the runs that share a CallCounts, since nothing
 * here resets them.
 */
#include "null_host.h"

namespace bench {
namespace {

CallCounts &Counts(uint64_t user1) {
  return *reinterpret_cast<CallCounts *>(user1);
}

void Count(CallKind kind, uint64_t user1) {
  ++Counts(user1).calls[kind];
}

void SoChar(uint32_t, uint64_t u1, uint64_t) {
  Count(kCallChar, u1);
}
void SoSpecial(int32_t, uint64_t u1, uint64_t) {
  Count(kCallSpecial, u1);
}
int32_t SoBreak(int32_t kind, uint32_t, uint64_t u1, uint64_t u2) {
  Count(kCallBreak, u1);
  // Record breaks are counted again on their own, since the count of breaks also takes in sections
  // and the end of the file.
  if (kind == MDB_BREAK_RECORD) ++Counts(u1).records;
  return AnswerBreak(kind, u2);
}
void SoField(const void *, uint64_t u1, uint64_t) {
  Count(kCallField, u1);
}
void SoVarField(const void *, uint32_t, uint32_t, uint64_t u1, uint64_t) {
  Count(kCallVarField, u1);
}
void SoVarFieldMore(const void *, uint32_t, uint32_t, uint64_t u1, uint64_t) {
  Count(kCallVarFieldMore, u1);
}
void SoFieldInfoBegin(uint64_t u1, uint64_t) {
  Count(kCallFieldInfoBegin, u1);
}
void SoFieldInfo(const FieldInfoRecord *, uint64_t u1, uint64_t) {
  Count(kCallFieldInfo, u1);
}
void SoFieldInfoEnd(uint64_t u1, uint64_t) {
  Count(kCallFieldInfoEnd, u1);
}
void SoSectionType(int32_t, int32_t, int32_t, uint64_t u1, uint64_t) {
  Count(kCallSectionType, u1);
}
void SoSectionName(const char *, uint64_t u1, uint64_t) {
  Count(kCallSectionName, u1);
}
void SoBail(int32_t, uint64_t u1, uint64_t u2) {
  // Counted first, because LeaveFilter does not return.
  Count(kCallBail, u1);
  LeaveFilter(u2);
}
void SoCharSet(uint32_t, uint64_t u1, uint64_t) {
  Count(kCallCharSet, u1);
}
void SoDateBase(int32_t, int32_t, int32_t, int32_t, uint64_t u1, uint64_t) {
  Count(kCallDateBase, u1);
}
void SoTextBegin(uint64_t u1, uint64_t) {
  Count(kCallTextBegin, u1);
}

// Filled by position: the order must be that of the table's members.
const RoutineSet kNullRoutines = {
    SoChar,         SoSpecial,        SoBreak,     SoField,        SoVarField,
    SoVarFieldMore, SoFieldInfoBegin, SoFieldInfo, SoFieldInfoEnd, SoSectionType,
    SoSectionName,  SoBail,           SoCharSet,   SoDateBase,     SoTextBegin,
};

}  // namespace

uint64_t CallCounts::Total() const {
  uint64_t n = 0;
  for (uint64_t c : calls) n += c;
  return n;
}

const RoutineSet &NullRoutines() {
  return kNullRoutines;
}

}  // namespace bench

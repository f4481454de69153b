#include "filter_driver.h"

namespace bench {
namespace {

template <typename Fn>
void Register(int16_t number, Fn fn, VwProcData *proc) {
  VwSetSoRtn(number, reinterpret_cast<SoRoutine>(fn), proc);
}

void RegisterAll(const RoutineSet &r, VwProcData *proc) {
  Register(SO_CHAR, r.soChar, proc);
  Register(SO_SPECIAL, r.soSpecial, proc);
  Register(SO_BREAK, r.soBreak, proc);
  Register(SO_FIELD, r.soField, proc);
  Register(SO_VAR_FIELD, r.soVarField, proc);
  Register(SO_VAR_FIELD_MORE, r.soVarFieldMore, proc);
  Register(SO_FIELD_INFO_BEGIN, r.soFieldInfoBegin, proc);
  Register(SO_FIELD_INFO, r.soFieldInfo, proc);
  Register(SO_FIELD_INFO_END, r.soFieldInfoEnd, proc);
  Register(SO_SECTION_TYPE, r.soSectionType, proc);
  Register(SO_SECTION_NAME, r.soSectionName, proc);
  Register(SO_BAIL, r.soBail, proc);
  Register(SO_CHAR_SET, r.soCharSet, proc);
  Register(SO_DATE_BASE, r.soDateBase, proc);
  Register(SO_TEXT_BEGIN, r.soTextBegin, proc);
}

// The sections after a successful open, up to the end-of-file break. Kept
// apart from RunFilter so that nothing it changes lives across the setjmp.
void ReadSections(MemoryStream &stream, VwProcData *proc, DriverState &state,
                  FilterResult &result) {
  for (;;) {
    VwStreamSection(&stream.handle, proc);
    ++result.sections;
    for (;;) {
      state.lastBreak = 0;
      VwStreamRead(&stream.handle, proc);
      if (state.lastBreak == MDB_BREAK_EOF) return;
      if (state.lastBreak == MDB_BREAK_SECTION) break;
      if (state.lastBreak == 0) {
        result.stalled = true;
        return;
      }
    }
  }
}

}  // namespace

FilterResult RunFilter(MemoryStream &stream, const RoutineSet &routines, void *user1) {
  FilterResult result;
  DriverState state;
  VwProcData *proc = VwAllocProc();
  if (!proc) return result;
  VwLocalData *local = nullptr;
  VwLocalUp(0, &local, proc);
  RegisterAll(routines, proc);
  VwSetUser(reinterpret_cast<uint64_t>(user1), reinterpret_cast<uint64_t>(&state), proc);
  stream.Rewind();
  OpenInfoRecord info{};
  result.openResult = VwStreamOpen(&stream.handle, MDB_FILTER_TYPE, nullptr, &info, proc);
  if (result.openResult == 0) {
    if (setjmp(state.bail) == 0) {
      ReadSections(stream, proc, state, result);
    } else {
      result.bailed = true;
    }
  }
  uint64_t hostValue = 0;
  VwStreamClose();
  VwLocalDown(local, &hostValue);
  VwFreeProc(proc);
  return result;
}

}  // namespace bench

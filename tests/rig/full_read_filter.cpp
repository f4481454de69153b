// A stand-in filter that reads every record: it loads the real filter and
// hands on its entry points unchanged, except that a save block given back
// with endOfTable set to pass over the table's rest goes in with endOfTable
// 0. A host driving it reads every table whole, as a host did before it
// could pass over tables, which is what the host's output with the real
// filter is compared with.
#include <dlfcn.h>

#include <cstring>

#include "mdbfilter/mdbfilter.h"

namespace {

VwSetDataFn g_setData = nullptr;

void SetDataReadingOn(const void *block, VwProcData *proc) {
  VwSaveData save;
  std::memcpy(&save, block, sizeof save);
  if (save.endOfTable == MDB_END_OF_TABLE_PASS_OVER) save.endOfTable = MDB_END_OF_TABLE_NO;
  g_setData(&save, proc);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void VwGetRtns(void **table, uint16_t count) {
  static void *real = dlopen(MDBFILTER_REAL_FILTER, RTLD_NOW | RTLD_LOCAL);
  if (real == nullptr) return;
  auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(real, "VwGetRtns"));
  if (getRtns == nullptr) return;
  getRtns(table, count);
  if (count == 0) return;
  g_setData = reinterpret_cast<VwSetDataFn>(table[VW_RTN_SET_DATA]);
  table[VW_RTN_SET_DATA] = reinterpret_cast<void *>(&SetDataReadingOn);
}

}  // extern "C"

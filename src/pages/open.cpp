// Placeholder until the open is written.
#include "interface/proc_data.h"
#include "mdbfilter/mdbfilter.h"

extern "C" int32_t VwStreamOpen(HostStream *stream, uint16_t type, void *, OpenInfoRecord *info,
                                VwProcData *proc) {
  (void)stream;
  (void)type;
  (void)info;
  (void)proc;
  return MDB_OPEN_NOT_THIS_TYPE;
}

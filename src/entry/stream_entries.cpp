// The entry points that read the file. Each is a thin guard around the work
// of one subsystem:
//   VwStreamOpen        pages (the open), then catalog (the variant a
//                       property reference tells, the first table)
//   VwStreamSection     catalog (the section's announcement and field pass)
//   VwStreamRead        records (entries until a break stops the reading)
//   VwStreamReadRecord  records (one entry)
//   VwStreamSeek        pages (the data page back into the buffer)
//   VwStreamTell        (the position lies in the save block already)
//
// Those that may report damage start with MDB_ENTRY_GUARD (base/damage.h);
// none calls another entry point, so one jump buffer per record is enough.
#include "base/damage.h"
#include "base/proc_data.h"
#include "catalog/catalog_walk.h"
#include "catalog/field_pass.h"
#include "pages/open.h"
#include "pages/page_read.h"
#include "records/row_reader.h"

extern "C" {

int32_t VwStreamOpen(HostStream *stream, uint16_t type, void *, OpenInfoRecord *info,
                     VwProcData *proc) {
  const int32_t opened = OpenFile(stream, type, info, proc);
  if (opened != MDB_OPEN_OK) return opened;
  return StandOnFirstTable(proc);
}

int32_t VwStreamSection(HostStream *stream, VwProcData *proc) {
  MDB_ENTRY_GUARD(proc, 0);
  StartSection(stream, proc);
  return 0;
}

int32_t VwStreamRead(HostStream *stream, VwProcData *proc) {
  MDB_ENTRY_GUARD(proc, EndAfterDamage(proc));
  return ReadRecords(stream, proc);
}

int32_t VwStreamReadRecord(HostStream *stream, uint32_t breakWord, VwProcData *proc) {
  MDB_ENTRY_GUARD(proc, EndAfterDamage(proc));
  return ReadOneRecord(stream, breakWord, proc);
}

int32_t VwStreamSeek(HostStream *stream, VwProcData *proc) {
  proc->stream = stream;
  return EnsurePage(proc->save.dataPage, proc) ? 1 : 0;
}

int32_t VwStreamTell(HostStream *stream, VwProcData *proc) {
  proc->stream = stream;
  return 0;
}

}  // extern "C"

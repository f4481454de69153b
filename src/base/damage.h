// The one path for a damaged file.
//
// Damage() reports the file to the host through SoBail with code 9. A working
// host never returns from SoBail; when it does (SODummy stands in, or the host
// misbehaves) Damage() jumps back to the entry point that is running, which
// then ends its work at once: no code of the filter after a damage report
// runs, so nothing outside the page buffer or the record is read.
//
// Every exported entry point that may report damage starts with
// MDB_ENTRY_GUARD, which marks where that jump lands and what the entry point
// then answers. Entry points (src/entry) never call one another: each calls
// its subsystem's work directly, so one jump buffer per record is enough.
//
// Test builds (MDBFILTER_TESTING) also record where the damage was found.
#ifndef MDBFILTER_BASE_DAMAGE_H
#define MDBFILTER_BASE_DAMAGE_H

#include <csetjmp>

#include "base/proc_data.h"

#define MDB_HERE (DamageSite{__FILE__, __LINE__})

[[noreturn]] void Damage(VwProcData *proc, DamageSite site);

#define MDB_ENTRY_GUARD(proc, result)    \
  do {                                   \
    if (setjmp((proc)->bailJump) != 0) { \
      return result;                     \
    }                                    \
  } while (0)

#endif  // MDBFILTER_BASE_DAMAGE_H

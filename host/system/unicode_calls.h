// The calls of ICU's common library the host makes (see late_library.h):
// character properties and scripts for the code page detection, case
// folding of names. Loaded at the first call of UnicodeCalls().
#ifndef MDBFILTER_HOST_UNICODE_CALLS_H
#define MDBFILTER_HOST_UNICODE_CALLS_H

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "system/late_library.h"

// clang-format off
#define MDBHOST_UNICODE_CALLS(X) \
  X(u_charType)                  \
  X(u_isalpha)                   \
  X(uscript_getScript)           \
  X(ucasemap_open)               \
  X(ucasemap_close)              \
  X(ucasemap_utf8FoldCase)
// clang-format on

namespace mdbhost {

struct UnicodeCallTable {
  MDBHOST_UNICODE_CALLS(MDBHOST_CALL_MEMBER)
};

// Throws HostError (kFailure) when ICU cannot be loaded.
const UnicodeCallTable &UnicodeCalls();

}  // namespace mdbhost

#endif

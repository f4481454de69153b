/*
 * Fills one shared table of ICU calls on first use, from a library file when the build names one.
 */
#include "system/unicode_calls.h"

namespace mdbhost {

namespace {

UnicodeCallTable LoadUnicode() {
  UnicodeCallTable calls;
#ifdef MDBFILTER_HOST_ICU_UC_FILE
  LateLibrary library = LoadLateLibrary(MDBFILTER_HOST_ICU_UC_FILE, "Unicode text beyond ASCII");
  MDBHOST_UNICODE_CALLS(MDBHOST_FIND_CALL)
#else
  MDBHOST_UNICODE_CALLS(MDBHOST_TAKE_CALL)
#endif
  return calls;
}

}  // namespace

const UnicodeCallTable &UnicodeCalls() {
  // Concurrent first callers wait for a single load; if it throws, the next call tries again.
  static const UnicodeCallTable calls = LoadUnicode();
  return calls;
}

}  // namespace mdbhost

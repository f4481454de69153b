/*
 * Fills the table of uchardet calls, from the library loaded by file name or from the functions
 * linked in.
 */
#include "system/detector_calls.h"

namespace mdbhost {

namespace {

DetectorCallTable LoadDetector() {
  DetectorCallTable calls;
#ifdef MDBFILTER_HOST_UCHARDET_FILE
  LateLibrary library = LoadLateLibrary(MDBFILTER_HOST_UCHARDET_FILE, "the code page detection");
  MDBHOST_DETECTOR_CALLS(MDBHOST_FIND_CALL)
#else
  MDBHOST_DETECTOR_CALLS(MDBHOST_TAKE_CALL)
#endif
  return calls;
}

}  // namespace

const DetectorCallTable &DetectorCalls() {
  // When loading throws, the static stays uninitialised and the next call tries again.
  static const DetectorCallTable calls = LoadDetector();
  return calls;
}

}  // namespace mdbhost

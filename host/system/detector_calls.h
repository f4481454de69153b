// The calls of uchardet, the code page detector, the host makes (see
// late_library.h): loaded at the first call of DetectorCalls().
#ifndef MDBFILTER_HOST_DETECTOR_CALLS_H
#define MDBFILTER_HOST_DETECTOR_CALLS_H

#include <uchardet.h>

#include "system/late_library.h"

// clang-format off
#define MDBHOST_DETECTOR_CALLS(X) \
  X(uchardet_new)                 \
  X(uchardet_delete)              \
  X(uchardet_handle_data)         \
  X(uchardet_data_end)            \
  X(uchardet_get_charset)
// clang-format on

namespace mdbhost {

struct DetectorCallTable {
  MDBHOST_DETECTOR_CALLS(MDBHOST_CALL_MEMBER)
};

// Throws HostError (kFailure) when uchardet cannot be loaded.
const DetectorCallTable &DetectorCalls();

}  // namespace mdbhost

#endif

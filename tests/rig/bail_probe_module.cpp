// The bail probe as a loadable module: one exported entry point.
#include "rig/bail_probe.h"

#if defined(_WIN32)
#define BAIL_PROBE_EXPORT __declspec(dllexport)
#else
#define BAIL_PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" BAIL_PROBE_EXPORT int32_t BailProbeEntry(VwProcData *proc, bailprobe::ProbeRun *run) {
  return bailprobe::ProbeEntry(proc, run);
}

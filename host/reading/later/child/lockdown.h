// What the later-layout reader gives up before it reads a byte of the
// database, so that a file that leads the library astray can do no more
// than end this process.
#ifndef MDBFILTER_HOST_READING_LATER_CHILD_LOCKDOWN_H
#define MDBFILTER_HOST_READING_LATER_CHILD_LOCKDOWN_H

#include <sys/types.h>
#include <cstdint>

namespace mdbhost {
namespace later {

// Ends with the parent: the process is killed when the parent thread that
// started it ends, and exits at once if that has already happened (its
// parent is no longer `parent`). Then, for good (soft and hard limits alike):
// no file may grow by a byte (RLIMIT_FSIZE 0), no core is dumped, and, in
// builds without sanitizers, the address space is bounded by
// 512 MB + 2 x inputSize; no privileges can be gained, and where the kernel
// has Landlock, no file may be written, made, removed or run.
void LockDown(pid_t parent, uint64_t inputSize);

}  // namespace later
}  // namespace mdbhost

#endif

#include "base/damage.h"

#include "base/output_calls.h"

void Damage(VwProcData *proc, DamageSite site) {
#ifdef MDBFILTER_TESTING
  proc->lastDamage = site;
#else
  (void)site;
#endif
  CallSoBail(MDB_BAIL_DAMAGED, proc);
  // SoBail returned after all: end the running entry point.
  std::longjmp(proc->bailJump, 1);
}

/*
 * Hands a bail code to the host's routine; returns silently under SODummy.
 */
#include "base/output_calls.h"

void CallSoBail(int32_t code, VwProcData *proc) {
  if (auto fn = OutputRoutine<SoBailFn, SO_BAIL>(proc)) fn(code, proc->user1, proc->user2);
}

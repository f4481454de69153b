// Registration of the host's output routines by number.
#include "base/routine_table.h"

namespace {

// Number 121 writes its own slot and, as well, the slot of number 4.
constexpr int kNumberSharingSlotFour = 121;
// A routine number, not a slot index: number 4 lives in main[8].
constexpr int kNumberOfMainSlotFour = 4;

// Null for kNone, as with number 119; number 28 gives main[34].
SoRoutine *SlotAddress(RoutineSlot slot, VwProcData *proc) {
  switch (slot.run) {
    case RoutineSlot::kMain:
      return &proc->routines.main[slot.index];
    case RoutineSlot::kSecond:
      return &proc->routines.second[slot.index];
    case RoutineSlot::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

void ResetRoutines(VwProcData *proc) {
  for (SoRoutine &r : proc->routines.main) r = &SODummy;
  for (SoRoutine &r : proc->routines.second) r = &SODummy;
}

void SetRoutine(int16_t number, SoRoutine routine, VwProcData *proc) {
  SoRoutine *slot = SlotAddress(SlotForNumber(number), proc);
  if (slot == nullptr) return;
  if (routine == nullptr) routine = &SODummy;
  *slot = routine;
  if (number == kNumberSharingSlotFour)
    *SlotAddress(SlotForNumber(kNumberOfMainSlotFour), proc) = routine;
}

// The output routine table: where each routine number lives.
#ifndef MDBFILTER_BASE_ROUTINE_TABLE_H
#define MDBFILTER_BASE_ROUTINE_TABLE_H

#include "base/proc_data.h"

// The slot of a routine number: a run (main or second) and an index in it.
// Number 121 also writes the main slot of number 4.
struct RoutineSlot {
  enum Run : uint8_t { kNone, kMain, kSecond } run;
  uint8_t index;
};

namespace routine_map {
// Runs of routine numbers that map to consecutive slots.
// first..last -> run, slot of `first`.
struct NumberRun {
  int first;
  int last;
  RoutineSlot::Run run;
  int firstSlot;
};

constexpr NumberRun kNumberRuns[] = {
    {1, 1, RoutineSlot::kMain, 0},        {2, 3, RoutineSlot::kMain, 6},
    {4, 4, RoutineSlot::kMain, 8},        {5, 26, RoutineSlot::kMain, 9},
    {27, 30, RoutineSlot::kMain, 33},     {31, 35, RoutineSlot::kMain, 42},
    {36, 69, RoutineSlot::kMain, 48},     {70, 75, RoutineSlot::kMain, 83},
    {76, 103, RoutineSlot::kMain, 90},    {104, 104, RoutineSlot::kMain, 47},
    {105, 108, RoutineSlot::kMain, 118},  {109, 112, RoutineSlot::kMain, 38},
    {113, 113, RoutineSlot::kMain, 37},   {114, 114, RoutineSlot::kMain, 89},
    {115, 117, RoutineSlot::kMain, 122},  {118, 118, RoutineSlot::kMain, 125},
    {121, 121, RoutineSlot::kSecond, 0},  {122, 122, RoutineSlot::kMain, 82},
    {123, 128, RoutineSlot::kSecond, 1},  {129, 129, RoutineSlot::kMain, 3},
    {130, 130, RoutineSlot::kSecond, 7},  {131, 132, RoutineSlot::kMain, 4},
    {133, 134, RoutineSlot::kSecond, 8},  {135, 136, RoutineSlot::kMain, 31},
    {137, 137, RoutineSlot::kSecond, 10}, {138, 139, RoutineSlot::kMain, 1},
    {140, 140, RoutineSlot::kSecond, 11}, {141, 142, RoutineSlot::kSecond, 13},
    {143, 143, RoutineSlot::kSecond, 12}, {144, 145, RoutineSlot::kSecond, 15},
};

}  // namespace routine_map

// The slot of number 1..145; kNone for 119, 120 and every other number.
constexpr RoutineSlot SlotForNumber(int number) {
  for (const routine_map::NumberRun &r : routine_map::kNumberRuns) {
    if (number >= r.first && number <= r.last) {
      return RoutineSlot{r.run, static_cast<uint8_t>(r.firstSlot + (number - r.first))};
    }
  }
  return RoutineSlot{RoutineSlot::kNone, 0};
}

// The routine now registered under a number known at compile time.
template <int kNumber>
SoRoutine RoutineFor(const VwProcData *proc) {
  constexpr RoutineSlot slot = SlotForNumber(kNumber);
  static_assert(slot.run != RoutineSlot::kNone, "a number the filter calls");
  return slot.run == RoutineSlot::kMain ? proc->routines.main[slot.index]
                                        : proc->routines.second[slot.index];
}

// Puts SODummy into every slot of both runs.
void ResetRoutines(VwProcData *proc);

// Registers routine under number (VwSetSoRtn): a null routine stands for
// SODummy, a number without a slot is ignored.
void SetRoutine(int16_t number, SoRoutine routine, VwProcData *proc);

#endif  // MDBFILTER_BASE_ROUTINE_TABLE_H

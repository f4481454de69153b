// The entry points that do not read the file, the instance record's blocks,
// the local object, and the output routine table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/proc_data.h"
#include "base/routine_table.h"
#include "mdbfilter/hostutil.h"
#include "rig/test_host.h"
#ifndef _WIN32
#include "platform/process_heap_testing.h"
#endif

namespace {

// An address no routine has, compared and never followed. A slot still holding it was not written,
// which a table filled with nulls could not tell from a slot that was set to null.
void *const kUntouched = reinterpret_cast<void *>(0x5A5A);

// One count passed to VwGetRtns and what it should leave in the table. A lastSet of -1 stands for
// no entry points at all; the test branches only on its sign.
struct RtnTableCase {
  uint16_t count;
  int lastSet;     // entries 0..lastSet hold entry points
  bool doSpecial;  // entry 18 is VwDoSpecial
  bool nulls19To22;
  bool nulls23To33;
};

class GetRtns : public ::testing::TestWithParam<RtnTableCase> {};

TEST_P(GetRtns, WritesTheEntriesTheHostsNumberAsksFor) {
  const RtnTableCase c = GetParam();
  // Forty entries leave room past the last one written, so a write to entry 36 shows up as a lost
  // marker instead of running over the heap. Entries 34 and 35 must be null whatever the count,
  // even for 0.
  std::vector<void *> table(40, kUntouched);
  VwGetRtns(table.data(), c.count);
  EXPECT_EQ(table[34], nullptr);
  EXPECT_EQ(table[35], nullptr);
  EXPECT_EQ(table[36], kUntouched);
  if (c.lastSet < 0) {
    for (int i = 0; i < 34; ++i) EXPECT_EQ(table[i], kUntouched) << i;
    return;
  }
  EXPECT_EQ(table[VW_RTN_STREAM_OPEN], reinterpret_cast<void *>(&VwStreamOpen));
  EXPECT_EQ(table[VW_RTN_STREAM_READ_RECORD], reinterpret_cast<void *>(&VwStreamReadRecord));
  EXPECT_EQ(table[VW_RTN_STREAM_CLOSE], reinterpret_cast<void *>(&SODummy));
  EXPECT_EQ(table[VW_RTN_SET_SO_RTN], reinterpret_cast<void *>(&VwSetSoRtn));
  for (int i = 0; i <= 17; ++i) EXPECT_NE(table[i], kUntouched) << i;
  EXPECT_EQ(table[18], c.doSpecial ? reinterpret_cast<void *>(&VwDoSpecial) : kUntouched);
  for (int i = 19; i <= 22; ++i) EXPECT_EQ(table[i], c.nulls19To22 ? nullptr : kUntouched) << i;
  for (int i = 23; i <= 33; ++i) EXPECT_EQ(table[i], c.nulls23To33 ? nullptr : kUntouched) << i;
}

// The counts sit on the steps: 18 gives entries 0..17, 19 adds entry 18, 23 adds the nulls at
// 19..22, and 30 adds those at 23..33. 29 must still answer as 23 does, and 0xFFFF no more than
// 30.
INSTANTIATE_TEST_SUITE_P(HostNumbers, GetRtns,
                         ::testing::Values(RtnTableCase{0, -1, false, false, false},
                                           RtnTableCase{18, 17, false, false, false},
                                           RtnTableCase{19, 18, true, false, false},
                                           RtnTableCase{23, 18, true, true, false},
                                           RtnTableCase{29, 18, true, true, false},
                                           RtnTableCase{30, 18, true, true, true},
                                           RtnTableCase{0xFFFF, 18, true, true, true}));

TEST(GetInfo, AnswersEachCodeWithItsWidth) {
  struct Case {
    uint16_t code;
    int width;
    uint32_t value;
  };
  const Case cases[] = {{1, 2, 40},     {2, 2, 16928},       {3, 2, 416},  {4, 2, 400},
                        {5, 2, 440},    {6, 2, 1},           {7, 2, 1218}, {10, 2, 0},
                        {11, 2, 14384}, {12, 4, 0x12345678}, {13, 4, 0}};
  for (const Case &c : cases) {
    uint8_t area[16];
    std::memset(area, 0xEE, sizeof area);
    ASSERT_EQ(VwGetInfo(area, c.code), 1) << c.code;
    // Zeroed first because most answers are 2 bytes wide: memcpy then fills only the low half on a
    // little-endian machine, and the upper half must be 0 for the comparison.
    uint32_t v = 0;
    std::memcpy(&v, area, c.width);
    EXPECT_EQ(v, c.value) << c.code;
    EXPECT_EQ(area[c.width], 0xEE) << "code " << c.code << " wrote past its width";
  }
}

// The forms are those of the compiler's __DATE__ and __TIME__: 11 and 8 characters, each with a
// terminator. The 'x' fill shows that nothing is written after it.
TEST(GetInfo, BuildDateAndTimeHaveTheirExactForms) {
  char date[16];
  std::memset(date, 'x', sizeof date);
  ASSERT_EQ(VwGetInfo(date, 8), 1);
  EXPECT_EQ(date[11], '\0');
  EXPECT_EQ(date[12], 'x');
  static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  bool month = false;
  for (const char *m : kMonths) month |= std::strncmp(date, m, 3) == 0;
  EXPECT_TRUE(month) << date;
  EXPECT_EQ(date[3], ' ');
  // A day below ten is padded with a blank, not a zero, so this place holds a blank, 1, 2 or 3.
  EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3')) << date;
  EXPECT_TRUE(date[5] >= '0' && date[5] <= '9');
  EXPECT_EQ(date[6], ' ');
  for (int i = 7; i < 11; ++i) EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;

  char time[12];
  std::memset(time, 'x', sizeof time);
  ASSERT_EQ(VwGetInfo(time, 9), 1);
  EXPECT_EQ(time[8], '\0');
  EXPECT_EQ(time[9], 'x');
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  EXPECT_LE((time[0] - '0') * 10 + (time[1] - '0'), 23);
}

// 0 and 14 lie just outside the answered codes 1..13. The return value is the only sign of
// failure, since the caller's area keeps what it held.
TEST(GetInfo, CodesOutsideTheTableAnswerZeroAndWriteNothing) {
  for (uint16_t code : {0, 14, 0xFFFF}) {
    uint32_t area = 0xDEADBEEF;
    EXPECT_EQ(VwGetInfo(&area, code), 0);
    EXPECT_EQ(area, 0xDEADBEEFu);
  }
}

TEST(InstanceRecord, StartsZeroAndItsBlocksRoundTrip) {
  VwProcData *proc = VwAllocProc();
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc->self, proc);

  // Filled with 0xFF so that the zeros compared below can only have come from the two get calls.
  std::vector<uint8_t> save(MDB_SAVE_BLOCK_SIZE, 0xFF), section(MDB_SECTION_BLOCK_SIZE, 0xFF);
  VwGetData(save.data(), proc);
  VwGetSectionData(section.data(), proc);
  EXPECT_EQ(save, std::vector<uint8_t>(MDB_SAVE_BLOCK_SIZE, 0));
  EXPECT_EQ(section, std::vector<uint8_t>(MDB_SECTION_BLOCK_SIZE, 0));

  // Blocks in and out byte for byte, the 256th column entry included; the
  // working part stays as it was.
  for (size_t i = 0; i < save.size(); ++i) save[i] = static_cast<uint8_t>(i * 7 + 1);
  // The two patterns start 1, 8, 15 and 5, 18, 31. Both multipliers are odd, so each repeats only
  // after 256 bytes, and a shifted or swapped block would not compare equal.
  for (size_t i = 0; i < section.size(); ++i) section[i] = static_cast<uint8_t>(i * 13 + 5);
  // These fields are set before the blocks go in, so a block copy that ran into the working part
  // would change them.
  proc->page[100] = 0x42;
  proc->pageNumber = 7;
  proc->charSet = 0x13A40000;
  VwSetUser(11, 22, proc);
  VwSetData(save.data(), proc);
  VwSetSectionData(section.data(), proc);
  std::vector<uint8_t> save2(MDB_SAVE_BLOCK_SIZE), section2(MDB_SECTION_BLOCK_SIZE);
  VwGetData(save2.data(), proc);
  VwGetSectionData(section2.data(), proc);
  EXPECT_EQ(save2, save);
  EXPECT_EQ(section2, section);
  // Column entries start 48 bytes into the section block and take 56 bytes each: entry 255 begins
  // at 48 + 14280 = 14328 and ends at 14384, the number GetInfo expects for code 11.
  EXPECT_EQ(std::memcmp(&proc->section.columns[255], &section[48 + 255 * 56], 56), 0);
  EXPECT_EQ(proc->page[100], 0x42);
  EXPECT_EQ(proc->pageNumber, 7);
  EXPECT_EQ(proc->charSet, 0x13A40000u);
  EXPECT_EQ(proc->user1, 11u);
  EXPECT_EQ(proc->user2, 22u);
  EXPECT_EQ(proc->self, proc);
  VwFreeProc(proc);
}

TEST(InstanceRecord, FreeWithoutSelfDoesNothing) {
  VwProcData *proc = VwAllocProc();
  // The pointer is kept and put back so that the second VwFreeProc really releases the record. Had
  // the first call released it, the second would free it twice.
  void *self = proc->self;
  proc->self = nullptr;
  VwFreeProc(proc);  // releases nothing
  proc->self = self;
  VwFreeProc(proc);
}

// The buffer option and the heap's failure count outlive a single test, so they are put back here,
// even when an ASSERT ends a test early.
class LocalObject : public ::testing::Test {
 protected:
  void TearDown() override {
    UTSetGlobalOption(MDB_OPTION_LOCAL_BUFFER_KB, nullptr, 0);
#ifndef _WIN32
    ProcessHeapFailAfter(-1);
#endif
  }
};

// The option counts kilobytes: 5 gives 5 * 1024 = 5120 bytes. With no option set the buffer has
// 2048.
TEST_F(LocalObject, BufferSizeFollowsOptionAndHostValueComesBack) {
  struct Case {
    bool set;
    uint32_t kilobytes;
    uint32_t bytes;
  };
  for (const Case c : {Case{false, 0, 2048}, Case{true, 5, 5120}, Case{true, 1, 1024}}) {
    if (c.set) UTSetGlobalOption(MDB_OPTION_LOCAL_BUFFER_KB, &c.kilobytes, sizeof c.kilobytes);
    VwProcData *proc = VwAllocProc();
    VwLocalData *local = nullptr;
    VwLocalUp(0x1122334455667788ull, &local, proc);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->bufferSize, c.bytes);
    EXPECT_EQ(local->self, local);
    EXPECT_NE(local->buffer, nullptr);
    EXPECT_EQ(local->reserved0, 0u);
    EXPECT_EQ(local->reserved8, 0u);
    uint64_t back = 0;
    VwLocalDown(local, &back);
    EXPECT_EQ(back, 0x1122334455667788ull);
    VwFreeProc(proc);
    // Cleared within the loop as well, so that no case starts with the option of the one before.
    UTSetGlobalOption(MDB_OPTION_LOCAL_BUFFER_KB, nullptr, 0);
  }
}

// VwLocalUp puts SODummy in every slot, so a host has to register its routines after that call,
// not before.
TEST_F(LocalObject, ResetsEveryRoutineSlotEvenAfterRegistrations) {
  VwProcData *proc = VwAllocProc();
  VwSetSoRtn(SO_FIELD, reinterpret_cast<SoRoutine>(&VwDoSpecial), proc);  // lost
  VwLocalData *local = nullptr;
  VwLocalUp(0, &local, proc);
  for (SoRoutine r : proc->routines.main) EXPECT_EQ(r, &SODummy);
  for (SoRoutine r : proc->routines.second) EXPECT_EQ(r, &SODummy);
  uint64_t back = 0;
  VwLocalDown(local, &back);
  VwFreeProc(proc);
}

#ifndef _WIN32
TEST_F(LocalObject, HeapFailuresGiveNullObjectsAndSlotsAreStillReset) {
  ProcessHeapFailAfter(0);
  EXPECT_EQ(VwAllocProc(), nullptr);
  ProcessHeapFailAfter(-1);

  // The record is allocated before the limit is set, so the count covers only VwLocalUp's own
  // allocations. The start value 0x1 shows that null was really stored in either case.
  for (int64_t allowed : {0, 1}) {  // the object fails, or its buffer fails
    VwProcData *proc = VwAllocProc();
    VwLocalData *local = reinterpret_cast<VwLocalData *>(0x1);
    ProcessHeapFailAfter(allowed);
    VwLocalUp(5, &local, proc);
    ProcessHeapFailAfter(-1);
    EXPECT_EQ(local, nullptr);
    EXPECT_EQ(proc->routines.main[0], &SODummy);
    uint64_t back = 77;
    VwLocalDown(local, &back);  // a null object: nothing released, nothing stored
    EXPECT_EQ(back, 77u);
    VwFreeProc(proc);
  }
}
#endif

// Every number 1..145 has a slot of its own, except 119 and 120 (none) and
// 121, which also writes number 4's slot.
TEST(RoutineTable, EveryNumberHasItsOwnSlot) {
  // 0 means unclaimed, which works because routine numbers start at 1.
  std::vector<int> mainOwner(kMainSlots, 0), secondOwner(kSecondSlots, 0);
  for (int n = 1; n <= 145; ++n) {
    RoutineSlot s = SlotForNumber(n);
    if (n == 119 || n == 120) {
      EXPECT_EQ(s.run, RoutineSlot::kNone) << n;
      continue;
    }
    ASSERT_NE(s.run, RoutineSlot::kNone) << n;
    std::vector<int> &owner = s.run == RoutineSlot::kMain ? mainOwner : secondOwner;
    ASSERT_LT(s.index, owner.size()) << n;
    EXPECT_EQ(owner[s.index], 0) << "numbers " << owner[s.index] << " and " << n;
    owner[s.index] = n;
  }
  // The loop above shows that no slot is shared; this shows that none is left over. Together they
  // tie the 143 numbers with a slot to exactly kMainSlots + kSecondSlots slots.
  for (int i = 0; i < kMainSlots; ++i) EXPECT_NE(mainOwner[i], 0) << "main " << i;
  for (int i = 0; i < kSecondSlots; ++i) EXPECT_NE(secondOwner[i], 0) << "second " << i;
  // The numbers the filter calls, spot-checked against their slots.
  EXPECT_EQ(SlotForNumber(SO_BREAK).index, 9);
  EXPECT_EQ(SlotForNumber(SO_CHAR_SET).index, 104);
  EXPECT_EQ(SlotForNumber(SO_TEXT_BEGIN).index, 117);
  EXPECT_EQ(SlotForNumber(143).run, RoutineSlot::kSecond);
  EXPECT_EQ(SlotForNumber(143).index, 12);
}

// A made-up address, different for each n, to be compared only; calling it would crash.
SoRoutine Fake(int n) {
  return reinterpret_cast<SoRoutine>(static_cast<uintptr_t>(0x1000 + n));
}

TEST(RoutineTable, RegistrationRules) {
  VwProcData *proc = VwAllocProc();
  VwLocalData *local = nullptr;
  VwLocalUp(0, &local, proc);
  // A copy of the whole table, so that an ignored number that wrote to some unrelated slot would
  // be noticed too.
  const SoRoutineTable before = proc->routines;
  for (int n : {0, 146, -1, 119, 120, -32768, 32767}) {
    VwSetSoRtn(static_cast<int16_t>(n), Fake(n), proc);
  }
  EXPECT_EQ(std::memcmp(&before, &proc->routines, sizeof before), 0) << "an ignored number";

  // A later registration replaces the earlier one, and a null routine puts SODummy back, so the
  // slot stays callable.
  VwSetSoRtn(SO_BREAK, Fake(1), proc);
  VwSetSoRtn(SO_BREAK, Fake(2), proc);
  EXPECT_EQ(proc->routines.main[9], Fake(2));
  VwSetSoRtn(SO_BAIL, Fake(3), proc);
  VwSetSoRtn(SO_BAIL, nullptr, proc);
  EXPECT_EQ(proc->routines.main[24], &SODummy);

  // 121 writes second[0] and also main[8], the slot of number 4, while 4 writes main[8] alone.
  // Whichever is registered last therefore holds main[8], and registering 4 again leaves second[0]
  // with 121's routine.
  VwSetSoRtn(4, Fake(4), proc);
  VwSetSoRtn(121, Fake(121), proc);
  EXPECT_EQ(proc->routines.second[0], Fake(121));
  EXPECT_EQ(proc->routines.main[8], Fake(121));
  VwSetSoRtn(4, Fake(44), proc);
  EXPECT_EQ(proc->routines.main[8], Fake(44));
  EXPECT_EQ(proc->routines.second[0], Fake(121));
  uint64_t back = 0;
  VwLocalDown(local, &back);
  VwFreeProc(proc);
}

TEST(Dummy, TakesAnyArgumentsAndTheCloseIsTheSameFunction) {
  using Many = void (*)(int, void *, double, uint64_t, uint64_t, uint64_t, uint64_t);
  reinterpret_cast<Many> (&SODummy)(1, nullptr, 2.0, 3, 4, 5, 6);
  reinterpret_cast<VwStreamCloseFn> (&VwStreamClose)(nullptr, nullptr);
  using DoSpecial = int32_t (*)(int, int, int);
  EXPECT_EQ(reinterpret_cast<DoSpecial>(reinterpret_cast<void (*)()>(&VwDoSpecial))(1, 2, 3), 0);
}

}  // namespace

// The entry points that do not read the file: the table of entry points, the
// information codes, the instance record's life and its two blocks, the local
// object, the output routines and the user words, and the do-nothing
// function. Those that read the file are in stream_entries.cpp.
//
// The host's order of calls, and why:
//   1. VwGetRtns, VwGetInfo      need no record and touch no state
//   2. VwAllocProc               the record, all zeros, `self` set
//   3. VwLocalUp                 resets every routine slot to SODummy, so it
//                                comes before the registrations
//   4. VwSetSoRtn per routine    unregistered numbers stay SODummy
//   5. VwSetUser                 the words every output call passes last
//   6. VwStreamOpen              0 open; 9 or 10 and the file is not read
//   7. per section VwStreamSection, then VwStreamRead until a break is
//      answered with non-zero or the end-of-file break was sent; between calls
//      VwStreamTell/VwGetData/VwGetSectionData save a position and
//      VwSetData/VwSetSectionData/VwStreamSeek return to it
//   8. VwStreamClose, VwLocalDown, VwFreeProc
//
// Invariants: after VwLocalUp no routine slot is null; the record owns nothing
// but its own block; the filter keeps no state outside the record.
#include <cstring>

#include "base/proc_data.h"
#include "base/routine_table.h"
#include "entry/build_info.h"
#include "mdbfilter/hostutil.h"
#include "platform/process_heap.h"
#ifdef MDBFILTER_GUARD_ZONES
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Entries of the host's table that VwGetRtns writes, and the least host
// number that asks for each group.
constexpr int kEntriesAlways = 18;  // 0..17 whenever the number is not 0
constexpr int kEntryDoSpecial = 18;
constexpr uint16_t kCountForDoSpecial = 19;
constexpr int kFirstNullEntryA = 19;  // 19..22
constexpr int kLastNullEntryA = 22;
constexpr uint16_t kCountForNullEntriesA = 23;
constexpr int kFirstNullEntryB = 23;  // 23..33
constexpr int kLastNullEntryB = 33;
constexpr uint16_t kCountForNullEntriesB = 30;
constexpr int kTrailingNullEntries[] = {34, 35};  // null in every case

// Information codes and their answers: a fixed word of 2 or 4 bytes, or one
// of the build's texts (its width includes the NUL).
struct InfoAnswer {
  uint16_t code;
  uint8_t width;
  uint32_t word;
  const char *(*text)();
};
constexpr InfoAnswer kInfoAnswers[] = {
    {MDB_INFO_SAVE_BLOCK_SIZE, 2, MDB_SAVE_BLOCK_SIZE, nullptr},
    {MDB_INFO_FIXED_WORD_2, 2, 16928, nullptr},
    {MDB_INFO_FIXED_WORD_3, 2, 416, nullptr},
    {MDB_INFO_FIXED_WORD_4, 2, 400, nullptr},
    {MDB_INFO_FIXED_WORD_5, 2, 440, nullptr},
    {MDB_INFO_FIXED_WORD_6, 2, 1, nullptr},
    {MDB_INFO_FILTER_TYPE, 2, kFilterType, nullptr},
    {MDB_INFO_BUILD_DATE, MDB_INFO_BUILD_DATE_BYTES, 0, &BuildDate},
    {MDB_INFO_BUILD_TIME, MDB_INFO_BUILD_TIME_BYTES, 0, &BuildTime},
    {MDB_INFO_FIXED_WORD_10, 2, 0, nullptr},
    {MDB_INFO_SECTION_BLOCK_SIZE, 2, MDB_SECTION_BLOCK_SIZE, nullptr},
    {MDB_INFO_FIXED_WORD_12, 4, 0x12345678, nullptr},
    {MDB_INFO_FIXED_WORD_13, 4, 0, nullptr},
};

constexpr uint32_t kOptionAnswerBytes = 16;
constexpr uint32_t kDefaultLocalBufferKb = 2;
constexpr uint32_t kBytesPerKb = 1024;

void Put16(void *answer, uint16_t v) {
  std::memcpy(answer, &v, sizeof v);
}
void Put32(void *answer, uint32_t v) {
  std::memcpy(answer, &v, sizeof v);
}

template <typename Fn>
void *Entry(Fn fn) {
  return reinterpret_cast<void *>(fn);
}

}  // namespace

extern "C" {

void SODummy(void) {}

// The same function under its second name. On Windows the .def file exports
// both names at SODummy's address; the alias gives the code (VwGetRtns, the
// static test build) the second name as well.
#if defined(_WIN32)
void VwStreamClose(void) __attribute__((alias("SODummy")));
#else
__attribute__((visibility("default"))) void VwStreamClose(void) __attribute__((alias("SODummy")));
#endif

void VwGetRtns(void **table, uint16_t count) {
  for (int e : kTrailingNullEntries) table[e] = nullptr;
  if (count == 0) return;
  void *const entries[kEntriesAlways] = {
      Entry(&VwStreamOpen),     Entry(&VwStreamSection),  Entry(&VwStreamRead),
      Entry(&VwStreamTell),     Entry(&VwStreamSeek),     Entry(&VwGetInfo),
      Entry(&VwGetData),        Entry(&VwSetData),        Entry(&VwLocalUp),
      Entry(&VwLocalDown),      Entry(&VwAllocProc),      Entry(&VwFreeProc),
      Entry(&VwSetUser),        Entry(&VwSetSoRtn),       Entry(&VwStreamClose),
      Entry(&VwGetSectionData), Entry(&VwSetSectionData), Entry(&VwStreamReadRecord),
  };
  for (int e = 0; e < kEntriesAlways; ++e) table[e] = entries[e];
  if (count >= kCountForDoSpecial) table[kEntryDoSpecial] = Entry(&VwDoSpecial);
  if (count >= kCountForNullEntriesA) {
    for (int e = kFirstNullEntryA; e <= kLastNullEntryA; ++e) table[e] = nullptr;
  }
  if (count >= kCountForNullEntriesB) {
    for (int e = kFirstNullEntryB; e <= kLastNullEntryB; ++e) table[e] = nullptr;
  }
}

int32_t VwGetInfo(void *answer, uint16_t code) {
  for (const InfoAnswer &a : kInfoAnswers) {
    if (a.code != code) continue;
    if (a.text != nullptr) {
      std::memcpy(answer, a.text(), a.width);
    } else if (a.width == 2) {
      Put16(answer, static_cast<uint16_t>(a.word));
    } else {
      Put32(answer, a.word);
    }
    return 1;
  }
  return 0;
}

VwProcData *VwAllocProc(void) {
  void *block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(VwProcData));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(VwProcData));
  VwProcData *proc = static_cast<VwProcData *>(block);
  proc->self = block;
#ifdef MDBFILTER_GUARD_ZONES
  ASAN_POISON_MEMORY_REGION(proc->guardAfterSection, kGuardZoneSize);
  ASAN_POISON_MEMORY_REGION(proc->guardBeforePage, kGuardZoneSize);
  ASAN_POISON_MEMORY_REGION(proc->guardAfterPage, kGuardZoneSize);
#endif
  return proc;
}

void VwFreeProc(VwProcData *proc) {
  if (proc == nullptr || proc->self == nullptr) return;
#ifdef MDBFILTER_GUARD_ZONES
  ASAN_UNPOISON_MEMORY_REGION(proc->guardAfterSection, kGuardZoneSize);
  ASAN_UNPOISON_MEMORY_REGION(proc->guardBeforePage, kGuardZoneSize);
  ASAN_UNPOISON_MEMORY_REGION(proc->guardAfterPage, kGuardZoneSize);
#endif
  HeapFree(GetProcessHeap(), 0, proc->self);
}

void VwLocalUp(uint64_t hostValue, VwLocalData **local, VwProcData *proc) {
  uint8_t answer[kOptionAnswerBytes] = {};
  uint32_t answerSize = kOptionAnswerBytes;
  uint32_t kilobytes = kDefaultLocalBufferKb;
  if (UTGetGlobalOption(MDB_OPTION_LOCAL_BUFFER_KB, answer, &answerSize) == 0) {
    std::memcpy(&kilobytes, answer, sizeof kilobytes);
  }
  uint32_t bufferSize = kilobytes * kBytesPerKb;

  HANDLE heap = GetProcessHeap();
  VwLocalData *made = static_cast<VwLocalData *>(HeapAlloc(heap, 0, sizeof(VwLocalData)));
  if (made != nullptr) {
    made->self = made;
    made->buffer = HeapAlloc(heap, 0, bufferSize);
    if (made->buffer == nullptr) {
      HeapFree(heap, 0, made->self);
      made = nullptr;
    } else {
      made->hostValue = hostValue;
      made->bufferSize = bufferSize;
      made->reserved0 = 0;
      made->reserved8 = 0;
    }
  }
  *local = made;
  ResetRoutines(proc);
}

void VwLocalDown(VwLocalData *local, uint64_t *hostValue) {
  // A null object (VwLocalUp could not make one): nothing to release or give.
  if (local == nullptr) return;
  uint64_t value = local->hostValue;
  HANDLE heap = GetProcessHeap();
  if (local->buffer != nullptr) HeapFree(heap, 0, local->buffer);
  HeapFree(heap, 0, local->self);
  *hostValue = value;
}

void VwSetSoRtn(int16_t number, SoRoutine routine, VwProcData *proc) {
  SetRoutine(number, routine, proc);
}

void VwSetUser(uint64_t user1, uint64_t user2, VwProcData *proc) {
  proc->user1 = user1;
  proc->user2 = user2;
}

void VwGetData(void *area, VwProcData *proc) {
  std::memcpy(area, &proc->save, sizeof proc->save);
}

void VwSetData(const void *area, VwProcData *proc) {
  std::memcpy(&proc->save, area, sizeof proc->save);
  proc->columnPlanReady = false;  // the variant may be another
  // The position may lie anywhere now: the pages the walks met before it are
  // marked again before their next move.
  proc->dataPagesKnown = false;
  proc->catalogPagesKnown = false;
}

void VwGetSectionData(void *area, VwProcData *proc) {
  std::memcpy(area, &proc->section, sizeof proc->section);
}

void VwSetSectionData(const void *area, VwProcData *proc) {
  std::memcpy(&proc->section, area, sizeof proc->section);
  proc->columnPlanReady = false;
}

int32_t VwDoSpecial(void) {
  return 0;
}

}  // extern "C"

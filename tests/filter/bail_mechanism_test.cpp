// How a bail leaves the filter, on every platform the filter is built for.
//
// A host's SoBail jumps out of the filter back to its own driver; a SoBail
// that returns (or none registered) makes the filter's own jump end the
// running entry point at once. Both cross frames of the filter, so each case
// runs in process and across a module boundary (the probe module stands for
// the loaded filter), many times on one record: a jump that left the stack or
// the record's guard in a bad state fails or crashes a later round.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "mdbfilter/mdbfilter.h"
#include "rig/bail_probe.h"
#include "rig/routine_adapter.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using bailprobe::ProbeEntryFn;
using bailprobe::ProbeRun;

enum class HostBail { kJumpsOut, kReturns, kNotRegistered };
enum class Where { kInProcess, kAcrossModule };

struct BailCase {
  const char *name;
  HostBail bail;
  Where where;
};

struct HostState {
  std::jmp_buf driver;
  bool jumpOut = false;
  int bails = 0;
  int32_t lastCode = 0;
};

void HostBailRoutine(int32_t code, uint64_t user1, uint64_t) {
  HostState *host = reinterpret_cast<HostState *>(user1);
  ++host->bails;
  host->lastCode = code;
  if (host->jumpOut) std::longjmp(host->driver, 1);
}

struct ProbeModule {
#ifdef _WIN32
  HMODULE handle = LoadLibraryA(BAIL_PROBE_NAME);
  ProbeEntryFn Entry() const {
    return reinterpret_cast<ProbeEntryFn>(
        reinterpret_cast<void *>(GetProcAddress(handle, "BailProbeEntry")));
  }
  ~ProbeModule() {
    if (handle) FreeLibrary(handle);
  }
#else
  void *handle = dlopen(BAIL_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
  ProbeEntryFn Entry() const {
    return reinterpret_cast<ProbeEntryFn>(dlsym(handle, "BailProbeEntry"));
  }
  ~ProbeModule() {
    if (handle) dlclose(handle);
  }
#endif
};

int32_t InProcessEntry(VwProcData *proc, ProbeRun *run) {
  return bailprobe::ProbeEntry(proc, run);
}

// Calls the entry point as a host does: its SoBail may jump back here.
// Answers true when it did.
bool Drive(ProbeEntryFn entry, VwProcData *proc, HostState *host, ProbeRun *run, int32_t *result) {
  if (setjmp(host->driver) != 0) return true;
  *result = entry(proc, run);
  return false;
}

class BailMechanism : public ::testing::TestWithParam<BailCase> {};

TEST_P(BailMechanism, LeavesTheFilterAtOnceAndTheRecordStaysUsable) {
  const BailCase &c = GetParam();
  ProbeModule module;
  ProbeEntryFn entry = &InProcessEntry;
  if (c.where == Where::kAcrossModule) {
    ASSERT_NE(module.handle, nullptr);
    entry = module.Entry();
    ASSERT_NE(entry, nullptr);
  }

  HostState host;
  host.jumpOut = c.bail == HostBail::kJumpsOut;
  VwProcData *proc = VwAllocProc();
  ASSERT_NE(proc, nullptr);
  VwLocalData *local = nullptr;
  VwLocalUp(0, &local, proc);
  if (c.bail != HostBail::kNotRegistered) {
    routinetable::RoutineTable routines;
    routines.soBail = &HostBailRoutine;
    routinetable::RegisterRoutines(routines, proc);
  }
  VwSetUser(reinterpret_cast<uint64_t>(&host), 0, proc);

  // Without damage the probe runs to its end and counts its steps.
  {
    ProbeRun clean{3, 0, 0};
    int32_t result = 0;
    EXPECT_FALSE(Drive(entry, proc, &host, &clean, &result));
    EXPECT_EQ(result, bailprobe::kFinished);
    EXPECT_EQ(clean.afterDamage, clean.depth + 2);
    EXPECT_EQ(host.bails, 0);
  }

  constexpr int kRounds = 200;
  const int32_t depths[] = {0, 1, 7, 24};
  for (int round = 0; round < kRounds; ++round) {
    const int32_t depth = depths[round % 4];
    SCOPED_TRACE("round " + std::to_string(round) + ", depth " + std::to_string(depth));
    ProbeRun run{depth, kPageSize, 0};
    proc->lastDamage = DamageSite{nullptr, 0};
    const int bailsBefore = host.bails;
    int32_t result = 0;
    const bool jumpedOut = Drive(entry, proc, &host, &run, &result);

    EXPECT_EQ(jumpedOut, c.bail == HostBail::kJumpsOut);
    if (!jumpedOut) {
      EXPECT_EQ(result, bailprobe::kEndedByDamage);
    }
    EXPECT_EQ(run.afterDamage, 0) << "filter code ran after the damage report";
    ASSERT_NE(proc->lastDamage.file, nullptr);
    EXPECT_NE(std::strstr(proc->lastDamage.file, "bail_probe.h"), nullptr);
    if (c.bail == HostBail::kNotRegistered) {
      EXPECT_EQ(host.bails, 0);
    } else {
      EXPECT_EQ(host.bails, bailsBefore + 1);
      EXPECT_EQ(host.lastCode, MDB_BAIL_DAMAGED);
    }
    if (::testing::Test::HasFailure()) break;
  }

  uint64_t hostValue = 1;
  VwLocalDown(local, &hostValue);
  EXPECT_EQ(hostValue, 0u);
  VwFreeProc(proc);
}

const BailCase kBailCases[] = {
    {"HostJumpsOutInProcess", HostBail::kJumpsOut, Where::kInProcess},
    {"HostJumpsOutAcrossModule", HostBail::kJumpsOut, Where::kAcrossModule},
    {"SoBailReturnsInProcess", HostBail::kReturns, Where::kInProcess},
    {"SoBailReturnsAcrossModule", HostBail::kReturns, Where::kAcrossModule},
    {"NoSoBailInProcess", HostBail::kNotRegistered, Where::kInProcess},
    {"NoSoBailAcrossModule", HostBail::kNotRegistered, Where::kAcrossModule},
};

INSTANTIATE_TEST_SUITE_P(Cases, BailMechanism, ::testing::ValuesIn(kBailCases),
                         [](const ::testing::TestParamInfo<BailCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace

// The built library, loaded as a host loads it: every entry point resolves by
// name, and VwStreamClose is SODummy under a second name.
#include <gtest/gtest.h>

#include <string>

#include "rig/loaded_library.h"

namespace {

const char *const kEntryPoints[] = {
    "VwGetRtns",    "VwGetInfo",       "VwAllocProc",      "VwFreeProc",
    "VwLocalUp",    "VwLocalDown",     "VwSetSoRtn",       "VwSetUser",
    "VwGetData",    "VwSetData",       "VwGetSectionData", "VwSetSectionData",
    "VwStreamOpen", "VwStreamSection", "VwStreamRead",     "VwStreamReadRecord",
    "VwStreamSeek", "VwStreamTell",    "VwStreamClose",    "VwDoSpecial",
    "SODummy",
};

using Library = testhost::LoadedLibrary;

TEST(Exports, EveryEntryPointResolvesAndTheDummyHasTwoNames) {
  Library lib;
  ASSERT_NE(lib.handle, nullptr);
  for (const char *name : kEntryPoints) EXPECT_NE(lib.Find(name), nullptr) << name;
  EXPECT_EQ(lib.Find("VwStreamClose"), lib.Find("SODummy"));
  // Inner operations stay hidden.
  EXPECT_EQ(lib.Find("ReadPage"), nullptr);
  EXPECT_EQ(lib.Find("_Z8ReadPagetP10VwProcData"), nullptr);
}

}  // namespace

// The built library, loaded as a host loads it: every entry point resolves by
// name, and VwStreamClose is SODummy under a second name.
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

const char *const kEntryPoints[] = {
    "VwGetRtns",    "VwGetInfo",       "VwAllocProc",      "VwFreeProc",
    "VwLocalUp",    "VwLocalDown",     "VwSetSoRtn",       "VwSetUser",
    "VwGetData",    "VwSetData",       "VwGetSectionData", "VwSetSectionData",
    "VwStreamOpen", "VwStreamSection", "VwStreamRead",     "VwStreamReadRecord",
    "VwStreamSeek", "VwStreamTell",    "VwStreamClose",    "VwDoSpecial",
    "SODummy",
};

struct Library {
#ifdef _WIN32
  HMODULE handle = LoadLibraryA(MDBFILTER_LIBRARY_NAME);
  void *Find(const char *name) const {
    return reinterpret_cast<void *>(GetProcAddress(handle, name));
  }
  ~Library() {
    if (handle) FreeLibrary(handle);
  }
#else
  void *handle = dlopen(MDBFILTER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  void *Find(const char *name) const {
    return dlsym(handle, name);
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
#endif
};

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

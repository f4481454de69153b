// The built filter library, loaded at run time as a host loads it, with its
// entry points found by name.
#ifndef MDBFILTER_TESTS_LOADED_LIBRARY_H
#define MDBFILTER_TESTS_LOADED_LIBRARY_H

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace testhost {

struct LoadedLibrary {
#ifdef _WIN32
  HMODULE handle = LoadLibraryA(MDBFILTER_LIBRARY_NAME);
  void *Find(const char *name) const {
    return reinterpret_cast<void *>(GetProcAddress(handle, name));
  }
  ~LoadedLibrary() {
    if (handle) FreeLibrary(handle);
  }
#else
  void *handle = dlopen(MDBFILTER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  void *Find(const char *name) const {
    return dlsym(handle, name);
  }
  ~LoadedLibrary() {
    if (handle) dlclose(handle);
  }
#endif
  LoadedLibrary() = default;
  LoadedLibrary(const LoadedLibrary &) = delete;
  LoadedLibrary &operator=(const LoadedLibrary &) = delete;
};

}  // namespace testhost

#endif  // MDBFILTER_TESTS_LOADED_LIBRARY_H

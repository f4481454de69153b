// The libraries only some commands need (SQLite for convert, uchardet and
// ICU for the code page detection and for folding the case of names beyond
// ASCII) are loaded when a command first calls them, not when the program
// starts: a command that never needs one does not pay for loading it. Each
// has a table of the calls the host makes (sqlite_calls.h, detector_calls.h,
// unicode_calls.h), filled once, on its first use, from the library named by
// its SONAME, or, where the build links the library (no SONAME known, or
// Windows), from the functions linked in.
#ifndef MDBFILTER_HOST_LATE_LIBRARY_H
#define MDBFILTER_HOST_LATE_LIBRARY_H

#include <string>

#include "system/host_error.h"
#include "system/platform.h"

// The name a function is exported under: a library that renames its
// functions with macros (ICU adds its version) is asked for the name the
// macro makes.
#define MDBHOST_EXPORTED_NAME(name) MDBHOST_EXPORTED_NAME_OF(name)
#define MDBHOST_EXPORTED_NAME_OF(name) #name
// One member of a table of calls, typed as the function it stands for.
#define MDBHOST_CALL_MEMBER(name) decltype(&::name) name = nullptr;
// Filling a member: from the loaded library, or the function linked in.
#define MDBHOST_FIND_CALL(name)                        \
  calls.name = reinterpret_cast<decltype(calls.name)>( \
      FindLateSymbol(library, MDBHOST_EXPORTED_NAME(name)));
#define MDBHOST_TAKE_CALL(name) calls.name = &::name;

namespace mdbhost {

// A library loaded for the rest of the process; throws HostError (kFailure)
// naming it and what needed it.
struct LateLibrary {
  void *handle;
  const char *fileName;
  const char *neededFor;
};

inline LateLibrary LoadLateLibrary(const char *fileName, const char *neededFor) {
  void *handle = platform::OpenLibrary(fileName);
  if (handle == nullptr) {
    throw HostError(ExitCode::kFailure, std::string(neededFor) + " needs " + fileName +
                                            ", which cannot be loaded: " + platform::LoaderError());
  }
  return LateLibrary{handle, fileName, neededFor};
}

inline void *FindLateSymbol(const LateLibrary &library, const char *name) {
  void *symbol = platform::FindSymbol(library.handle, name);
  if (symbol == nullptr) {
    throw HostError(ExitCode::kFailure, std::string(library.neededFor) + " needs " +
                                            library.fileName + ", which has no " + name);
  }
  return symbol;
}

}  // namespace mdbhost

#endif

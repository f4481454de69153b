// The filter library, loaded at run time as a document-conversion host loads
// it: one symbol (VwGetRtns) is looked up by name, every other entry point
// comes from the table it fills. The host never links the filter's code.
#ifndef MDBFILTER_HOST_FILTER_LIBRARY_H
#define MDBFILTER_HOST_FILTER_LIBRARY_H

#include <cstdint>
#include <string>

#include "mdbfilter/mdbfilter.h"

namespace mdbhost {

// The entry points a host drives, taken from the VwGetRtns table.
struct FilterEntries {
  VwStreamOpenFn streamOpen = nullptr;
  VwStreamFn streamSection = nullptr;
  VwStreamFn streamRead = nullptr;
  VwStreamFn streamTell = nullptr;
  VwStreamFn streamSeek = nullptr;
  VwGetInfoFn getInfo = nullptr;
  VwGetDataFn getData = nullptr;
  VwSetDataFn setData = nullptr;
  VwLocalUpFn localUp = nullptr;
  VwLocalDownFn localDown = nullptr;
  VwAllocProcFn allocProc = nullptr;
  VwFreeProcFn freeProc = nullptr;
  VwSetUserFn setUser = nullptr;
  VwSetSoRtnFn setSoRtn = nullptr;
  VwStreamCloseFn streamClose = nullptr;
  VwGetDataFn getSectionData = nullptr;
  VwSetDataFn setSectionData = nullptr;
  VwStreamReadRecordFn streamReadRecord = nullptr;
};

class FilterLibrary {
 public:
  // The library beside the running executable, or where an installed
  // program finds it (../lib from bin/) when there is none beside it.
  static std::string DefaultPath();

  // Loads the library and takes its entry points; throws HostError when the
  // file cannot be loaded or is not this filter.
  explicit FilterLibrary(const std::string &path);
  // A filter linked into the host's own program (a host that builds it in,
  // such as a fuzz target): its VwGetRtns, and a name for messages.
  FilterLibrary(VwGetRtnsFn getRtns, const std::string &name);
  ~FilterLibrary();
  FilterLibrary(const FilterLibrary &) = delete;
  FilterLibrary &operator=(const FilterLibrary &) = delete;

  const FilterEntries &entries() const { return entries_; }
  // The type number the filter accepts at open (information code 7).
  uint16_t typeNumber() const { return typeNumber_; }
  // When the library was built (information codes 8 and 9).
  std::string buildStamp() const;
  const std::string &path() const { return path_; }

 private:
  void *FindSymbol(const char *name) const;
  // Takes the entry points from VwGetRtns and checks them; throws HostError
  // (unloading the library) when they are not this filter's.
  void TakeEntries(VwGetRtnsFn getRtns);
  void Unload();

  std::string path_;
  void *handle_ = nullptr;
  FilterEntries entries_;
  uint16_t typeNumber_ = MDB_FILTER_TYPE;
};

}  // namespace mdbhost

#endif

/*
 * Opens a shared library, has its one named symbol fill a table of pointers, and copies these into
 * typed slots the host calls the filter through. Both constructors end in TakeEntries, which
 * checks the table first and the library's answers about itself second, because those answers are
 * asked through a slot of that table. A throwing constructor runs no destructor, so each failure
 * after the load unloads the library before it throws.
 */
#include "reading/filter_library.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "system/host_error.h"
#include "system/platform.h"

namespace mdbhost {

namespace {

// The host's table: the filter writes entries 0..35 for a count of 30 or more.
constexpr uint16_t kTableCount = MDB_RTN_TABLE_MIN_ENTRIES;

// Information codes the host checks before it trusts the library.
constexpr uint16_t kInfoSaveBlockSize = 1;
constexpr uint16_t kInfoTypeNumber = 7;
constexpr uint16_t kInfoBuildDate = 8;
constexpr uint16_t kInfoBuildTime = 9;
constexpr uint16_t kInfoSectionBlockSize = 11;

template <typename Fn>
void Take(Fn &slot, void *entry) {
  // The slot's own type picks the cast, so a pointer takes the signature its field is declared
  // with; nothing checks that the table entry really has it.
  slot = reinterpret_cast<Fn>(entry);
}

// The number is the first two bytes of the answer in the machine's byte order: 07 00 reads as 7 on
// a little-endian one. A refused code may leave 0 here, so the caller must look at ok and not at
// the value.
uint16_t Info16(VwGetInfoFn getInfo, uint16_t code, bool *ok) {
  unsigned char answer[16] = {};
  *ok = getInfo(answer, code) == 1;
  uint16_t v;
  std::memcpy(&v, answer, sizeof v);
  return v;
}

}  // namespace

std::string FilterLibrary::DefaultPath() {
  const std::string folder = platform::ExecutableDirectory() + platform::PathSeparator();
  const std::string beside = folder + platform::FilterLibraryFileName();
#ifdef MDBFILTER_LIBRARY_DIR_FROM_PROGRAM
  // Installed: the program in bin/, the library in lib/ (the path between the
  // two is the build's). Beside the program comes first, as in the build tree.
  std::error_code ignored;
  // The error_code form does not throw: a check that fails counts as no file, and the installed
  // path is returned.
  if (!std::filesystem::exists(beside, ignored)) {
    std::filesystem::path installed = std::filesystem::path(folder) /
                                      MDBFILTER_LIBRARY_DIR_FROM_PROGRAM /
                                      platform::FilterLibraryFileName();
    // Folds the path by its text alone, without asking the disk: /opt/bin/../lib becomes /opt/lib.
    return installed.lexically_normal().string();
  }
#endif
  return beside;
}

void *FilterLibrary::FindSymbol(const char *name) const {
  return platform::FindSymbol(handle_, name);
}

FilterLibrary::FilterLibrary(const std::string &path) : path_(path) {
  handle_ = platform::OpenLibrary(path);
  if (handle_ == nullptr) {
    throw HostError(ExitCode::kFailure, "cannot load the filter library " + path + ": " +
                                            platform::LoaderError() + " (use --filter PATH)");
  }
  auto getRtns = reinterpret_cast<VwGetRtnsFn>(FindSymbol("VwGetRtns"));
  if (getRtns == nullptr) {
    Unload();
    throw HostError(ExitCode::kFailure, path + " is not a filter library: it has no VwGetRtns");
  }
  TakeEntries(getRtns);
}

FilterLibrary::FilterLibrary(VwGetRtnsFn getRtns, const std::string &name) : path_(name) {
  // handle_ stays null on this way in, so Unload does nothing for a filter linked into the
  // program.
  TakeEntries(getRtns);
}

void FilterLibrary::TakeEntries(VwGetRtnsFn getRtns) {
  const std::string &path = path_;
  void *table[kTableCount] = {};
  getRtns(table, kTableCount);
  Take(entries_.streamOpen, table[VW_RTN_STREAM_OPEN]);
  Take(entries_.streamSection, table[VW_RTN_STREAM_SECTION]);
  Take(entries_.streamRead, table[VW_RTN_STREAM_READ]);
  Take(entries_.streamTell, table[VW_RTN_STREAM_TELL]);
  Take(entries_.streamSeek, table[VW_RTN_STREAM_SEEK]);
  Take(entries_.getInfo, table[VW_RTN_GET_INFO]);
  Take(entries_.getData, table[VW_RTN_GET_DATA]);
  Take(entries_.setData, table[VW_RTN_SET_DATA]);
  Take(entries_.localUp, table[VW_RTN_LOCAL_UP]);
  Take(entries_.localDown, table[VW_RTN_LOCAL_DOWN]);
  Take(entries_.allocProc, table[VW_RTN_ALLOC_PROC]);
  Take(entries_.freeProc, table[VW_RTN_FREE_PROC]);
  Take(entries_.setUser, table[VW_RTN_SET_USER]);
  Take(entries_.setSoRtn, table[VW_RTN_SET_SO_RTN]);
  Take(entries_.streamClose, table[VW_RTN_STREAM_CLOSE]);
  Take(entries_.getSectionData, table[VW_RTN_GET_SECTION_DATA]);
  Take(entries_.setSectionData, table[VW_RTN_SET_SECTION_DATA]);
  Take(entries_.streamReadRecord, table[VW_RTN_STREAM_READ_RECORD]);
  // The table began as nulls, so an entry the library left unwritten is found here, before getInfo
  // is called just below.
  for (int i = 0; i <= VW_RTN_STREAM_READ_RECORD; ++i) {
    if (table[i] == nullptr) {
      Unload();
      throw HostError(ExitCode::kFailure,
                      path + ": the filter's entry point table has no entry " + std::to_string(i));
    }
  }
  // Sessions pass their save and section blocks by address with no length, so a library with other
  // block sizes could write past them.
  bool ok1 = false, ok7 = false, ok11 = false;
  uint16_t saveSize = Info16(entries_.getInfo, kInfoSaveBlockSize, &ok1);
  typeNumber_ = Info16(entries_.getInfo, kInfoTypeNumber, &ok7);
  uint16_t sectionSize = Info16(entries_.getInfo, kInfoSectionBlockSize, &ok11);
  if (!ok1 || !ok7 || !ok11 || saveSize != MDB_SAVE_BLOCK_SIZE ||
      sectionSize != MDB_SECTION_BLOCK_SIZE) {
    Unload();
    throw HostError(ExitCode::kFailure, path + " is not the filter this host was built for");
  }
}

FilterLibrary::~FilterLibrary() {
  Unload();
}

void FilterLibrary::Unload() {
  if (handle_ == nullptr) return;
  platform::CloseLibrary(handle_);
  handle_ = nullptr;
}

std::string FilterLibrary::buildStamp() const {
  char date[16] = {};
  char time[16] = {};
  if (entries_.getInfo(date, kInfoBuildDate) != 1) return std::string();
  if (entries_.getInfo(time, kInfoBuildTime) != 1) return std::string();
  // An answer that fills all 16 bytes is cut to 15 characters, so the string has an end.
  date[sizeof date - 1] = '\0';
  time[sizeof time - 1] = '\0';
  return std::string(date) + " " + time;
}

}  // namespace mdbhost

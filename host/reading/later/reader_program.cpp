#include <filesystem>
#include <system_error>

#include "reading/later/later_reader.h"
#include "system/platform.h"

namespace mdbhost {
namespace later {

namespace {

constexpr const char *kProgramName = "mdbfilter-later-reader";

}  // namespace

std::string LaterReaderPath() {
  const std::filesystem::path folder = platform::ExecutableDirectory();
  const std::filesystem::path beside = folder / kProgramName;
#ifdef MDBFILTER_LATER_READER_DIR_FROM_PROGRAM
  // Installed: the program in bin/, its helper in libexec/mdbfilter/ (the
  // path between the two is the build's). Beside the program comes first, as
  // in the build tree.
  std::error_code ignored;
  if (!std::filesystem::exists(beside, ignored)) {
    return (folder / MDBFILTER_LATER_READER_DIR_FROM_PROGRAM / kProgramName)
        .lexically_normal()
        .string();
  }
#endif
  return beside.string();
}

}  // namespace later
}  // namespace mdbhost

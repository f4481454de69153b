// The files a command reads, known by which file they are, so that no
// output of the command is one of them: not by its name, not through a
// symbolic link, not as a hard link (the same device and file number).
#ifndef MDBFILTER_HOST_INPUT_FILES_H
#define MDBFILTER_HOST_INPUT_FILES_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/platform.h"

namespace mdbhost {

class InputFiles {
 public:
  // "-" is standard input, known when it is a file.
  explicit InputFiles(const std::vector<std::string> &paths);

  // Throws HostError (kOutputExists), one line naming both, when the output
  // path (its links followed, a descriptor it names included) leads to an
  // input; an output not there yet is no input.
  void RefuseAsOutput(const std::string &output) const;
  // The same for an output already open (standard output).
  void RefuseAsOutput(int fd, const std::string &name) const;
  // The same for every name in the folder that ends in the extension: the
  // names a command may make there, refused before any is written.
  void RefuseInFolder(const std::string &folder, std::string_view extension) const;

 private:
  void Refuse(const platform::FileFacts &output, const std::string &name) const;

  std::vector<std::pair<std::string, platform::FileFacts>> inputs_;
};

}  // namespace mdbhost

#endif

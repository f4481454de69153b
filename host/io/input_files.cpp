/*
 * Holds the identity of each input and throws when an output proves to be the same file. The
 * constructor gathers the facts once; both RefuseAsOutput forms look up the output, by path or by
 * descriptor, and leave the comparison to Refuse. RefuseInFolder sends each matching name through
 * the path form.
 */
#include "io/input_files.h"

#include <filesystem>

#include "io/output.h"
#include "system/host_error.h"

namespace mdbhost {

namespace {

constexpr int kStandardInput = 0;

}  // namespace

InputFiles::InputFiles(const std::vector<std::string> &paths) {
  for (const std::string &path : paths) {
    platform::FileFacts facts;
    bool known = path == "-" ? platform::FactsOfFile(kStandardInput, &facts)
                             : platform::FactsOfPath(path, true, &facts);
    // An input that cannot be looked up or identified is left out without an error, so no output
    // is compared with it.
    if (known && facts.identified)
      inputs_.emplace_back(path == "-" ? "standard input" : path, facts);
  }
}

void InputFiles::Refuse(const platform::FileFacts &output, const std::string &name) const {
  for (const auto &input : inputs_) {
    if (!platform::SameFile(output, input.second)) continue;
    throw HostError(ExitCode::kOutputExists, name + " is the input " + input.first +
                                                 " (the same file); name another output");
  }
}

void InputFiles::RefuseAsOutput(const std::string &output) const {
  if (inputs_.empty()) return;
  platform::FileFacts facts;
  // A name such as /dev/stdout is judged by the descriptor behind it, which catches a shell
  // redirection into an input.
  int fd = DescriptorNamed(output);
  bool known =
      fd >= 0 ? platform::FactsOfFile(fd, &facts) : platform::FactsOfPath(output, true, &facts);
  if (known) Refuse(facts, output);
}

void InputFiles::RefuseAsOutput(int fd, const std::string &name) const {
  platform::FileFacts facts;
  if (!inputs_.empty() && platform::FactsOfFile(fd, &facts)) Refuse(facts, name);
}

void InputFiles::RefuseInFolder(const std::string &folder, std::string_view extension) const {
  if (inputs_.empty()) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  // A folder that cannot be listed sets ec and ends the loop with nothing refused.
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The length test comes first because the subtraction would wrap for a shorter name.
    if (name.size() < extension.size() ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
      continue;
    }
    RefuseAsOutput(it->path().string());
  }
}

}  // namespace mdbhost

// mdbfilter: the command-line host. Dispatches to the commands and turns a
// failure into its one line on standard error and its exit code.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/usage.h"
#include "io/output.h"
#include "mdbfilter/hostutil.h"
#include "reading/filter_library.h"
#include "reading/later/later_source.h"
#include "system/platform.h"
#include "text/terminal.h"

#ifndef MDBFILTER_VERSION
#define MDBFILTER_VERSION "0.0.0"
#endif

namespace {

// The local buffer the reader sets aside for its host, in kilobytes (the
// host utility option the filter asks for).
constexpr uint32_t kLocalBufferKb = 8;

using mdbhost::ExitCode;

struct Command {
  const char *name;
  ExitCode (*run)(const mdbhost::Args &);
};
constexpr Command kCommands[] = {
    {"tables", mdbhost::RunTables},   {"schema", mdbhost::RunSchema},
    {"columns", mdbhost::RunColumns}, {"export", mdbhost::RunExport},
    {"convert", mdbhost::RunConvert}, {"info", mdbhost::RunInfo},
    {"trace", mdbhost::RunTrace},     {"queries", mdbhost::RunQueries},
    {"objects", mdbhost::RunObjects},
};

int Version(const mdbhost::Args &args) {
  std::printf("mdbfilter %s\n", MDBFILTER_VERSION);
  std::string filter = mdbhost::FilterLibrary::DefaultPath();
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--filter") filter = args[i + 1];
  }
  try {
    mdbhost::FilterLibrary library(filter);
    std::printf("filter %s, built %s\n", library.path().c_str(), library.buildStamp().c_str());
  } catch (const mdbhost::HostError &e) {
    std::printf("filter: %s\n", e.what());
  }
  std::printf("%s\n", mdbhost::LaterLayoutsLine().c_str());
  return 0;
}

// Standard output written through stdio (the manual, --version) is checked
// before the end: a full disk or /dev/full is a failure like any other.
int Finish(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    mdbhost::Warn(std::string("cannot write standard output: ") + std::strerror(errno));
    return code == 0 ? static_cast<int>(ExitCode::kFailure) : code;
  }
  return code;
}

int Run(const std::vector<std::string> &args) {
  if (args.empty()) {
    std::fputs(mdbhost::ShortUsage().c_str(), stderr);
    return static_cast<int>(ExitCode::kUsage);
  }
  const std::string &first = args[0];
  if (first == "--help" || first == "-h" || first == "help") {
    if (args.size() > 1 && !mdbhost::CommandHelp(args[1]).empty()) {
      std::fputs(mdbhost::CommandHelp(args[1]).c_str(), stdout);
    } else {
      std::fputs(mdbhost::ManualText().c_str(), stdout);
    }
    return 0;
  }
  if (first == "--version") return Version(args);

  UTSetGlobalOption(MDB_OPTION_LOCAL_BUFFER_KB, &kLocalBufferKb, sizeof kLocalBufferKb);
  mdbhost::RemovePendingOnInterrupt();
  for (const Command &command : kCommands) {
    if (first != command.name) continue;
    try {
      return static_cast<int>(command.run(mdbhost::Args(args.begin() + 1, args.end())));
    } catch (const mdbhost::HostError &e) {
      mdbhost::Warn(mdbhost::Printable(e.what()));
      return static_cast<int>(e.code());
    } catch (const std::exception &e) {
      mdbhost::Warn(mdbhost::Printable(e.what()));
      return static_cast<int>(ExitCode::kFailure);
    }
  }
  mdbhost::Warn("no command '" + mdbhost::Printable(first) + "' (mdbfilter --help lists them)");
  return static_cast<int>(ExitCode::kUsage);
}

}  // namespace

int main(int argc, char **argv) {
  // Standard output carries traces, CSV, JSON and SQL byte for byte, on
  // every system: no newline may become CR LF on the way out.
  mdbhost::platform::SetBinaryStandardOutput();
  return Finish(Run(std::vector<std::string>(argv + 1, argv + argc)));
}

// The commands of `mdbfilter`. Each takes the arguments after its name,
// writes its results, and answers the exit code; failures are thrown as
// HostError with the line to print.
#ifndef MDBFILTER_HOST_COMMANDS_H
#define MDBFILTER_HOST_COMMANDS_H

#include <string>
#include <vector>

#include "system/host_error.h"

namespace mdbhost {

// The arguments after the command's name.
using Args = std::vector<std::string>;

ExitCode RunTables(const Args &args);
ExitCode RunSchema(const Args &args);
ExitCode RunColumns(const Args &args);
ExitCode RunInfo(const Args &args);
ExitCode RunExport(const Args &args);
ExitCode RunConvert(const Args &args);
ExitCode RunTrace(const Args &args);
ExitCode RunQueries(const Args &args);
ExitCode RunObjects(const Args &args);

}  // namespace mdbhost

#endif

// The usage texts: a short usage (mdbfilter alone), the whole manual
// (mdbfilter --help, also made into the manual page) and a short page per
// command (mdbfilter COMMAND --help).
#ifndef MDBFILTER_HOST_USAGE_H
#define MDBFILTER_HOST_USAGE_H

#include <string>

namespace mdbhost {

std::string ShortUsage();
std::string ManualText();
// Empty for a name that is no command.
std::string CommandHelp(const std::string &command);

}  // namespace mdbhost

#endif

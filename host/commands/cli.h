// The command line: options in the long form --name VALUE or --name=VALUE
// (a few also in a short form, -o OUT or -oOUT), positional arguments, and
// "--" to end the options. Each command lists the options it takes; any other is a usage
// error.
#ifndef MDBFILTER_HOST_CLI_H
#define MDBFILTER_HOST_CLI_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "system/span.h"

namespace mdbhost {

struct OptionDef {
  const char *name;  // without the dashes
  char shortName;    // 0 for none
  bool takesValue;
};

class ParsedArgs {
 public:
  std::vector<std::string> positional;

  bool Has(const std::string &name) const { return values_.count(name) != 0; }
  // The last value given, or the fallback.
  std::string Get(const std::string &name, const std::string &fallback = std::string()) const;
  // A number (decimal or 0x hexadecimal) of at most 32 bits.
  uint32_t GetNumber(const std::string &name, uint32_t fallback) const;

  void Set(const std::string &name, const std::string &value) { values_[name].push_back(value); }

 private:
  std::map<std::string, std::vector<std::string>> values_;
};

// Throws HostError (kUsage) naming the command.
ParsedArgs ParseArgs(const std::vector<std::string> &args, Span<const OptionDef> optionDefs,
                     const std::string &command);

}  // namespace mdbhost

#endif

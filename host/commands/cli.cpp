/*
 * Matches a command's argument strings against its table of OptionDef entries and collects the
 * result in a ParsedArgs. ParseArgs walks the arguments once, asks OptionOf which entry a dash
 * argument names, and stores the value under the long name, so lookups work the same for -o and
 * --output. Number syntax is checked later, when a command calls GetNumber.
 */
#include "commands/cli.h"

#include <cerrno>
#include <cstdlib>

#include "system/host_error.h"

namespace mdbhost {

std::string ParsedArgs::Get(const std::string &name, const std::string &fallback) const {
  auto it = values_.find(name);
  // An option given as --name= holds an empty string, which is returned as it is; the fallback is
  // for an absent option.
  return it == values_.end() || it->second.empty() ? fallback : it->second.back();
}

uint32_t ParsedArgs::GetNumber(const std::string &name, uint32_t fallback) const {
  if (!Has(name)) return fallback;
  std::string text = Get(name);
  char *end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would look
  // like a bad number.
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // strtoull accepts a minus sign and wraps, so -18446744073709551615 would pass the range test as
  // 1.
  if (text.empty() || *end != '\0' || errno != 0 || v > 0xFFFFFFFFull || text[0] == '-') {
    throw HostError(ExitCode::kUsage, "--" + name + " takes a number, not '" + text + "'");
  }
  return static_cast<uint32_t>(v);
}

namespace {

// The option an argument names (--name, --name=VALUE, -x, -xVALUE), or null
// for none; a value given within the argument goes to *value.
const OptionDef *OptionOf(const std::string &arg, Span<const OptionDef> optionDefs,
                          std::string *value, bool *hasValue) {
  const OptionDef *def = nullptr;
  if (arg[1] == '-') {
    std::string name = arg.substr(2);
    size_t eq = name.find('=');
    if (eq != std::string::npos) {
      *value = name.substr(eq + 1);
      *hasValue = true;
      name.resize(eq);
    }
    for (const OptionDef &s : optionDefs) {
      if (name == s.name) def = &s;
    }
    return def;
  }
  for (const OptionDef &s : optionDefs) {
    if (s.shortName != 0 && arg[1] == s.shortName) def = &s;
  }
  // A short option's value may follow its letter at once (-j4, -fjsonl), as
  // getopt takes it; a flag takes nothing after its letter.
  if (def != nullptr && arg.size() > 2) {
    // Flags cannot be bundled: -qf is reported as an unknown option.
    if (!def->takesValue) return nullptr;
    *value = arg.substr(2);
    *hasValue = true;
  }
  return def;
}

}  // namespace

ParsedArgs ParseArgs(const std::vector<std::string> &args, Span<const OptionDef> optionDefs,
                     const std::string &command) {
  ParsedArgs parsed;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // A lone - is positional, so it can stand for a standard stream.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string inlineValue;
    bool hasInlineValue = false;
    const OptionDef *def = OptionOf(arg, optionDefs, &inlineValue, &hasInlineValue);
    if (def == nullptr) {
      throw HostError(ExitCode::kUsage, command + ": unknown option " + arg + " (mdbfilter " +
                                            command + " --help lists them)");
    }
    if (!def->takesValue) {
      if (hasInlineValue) {
        throw HostError(ExitCode::kUsage, command + ": --" + def->name + " takes no value");
      }
      parsed.Set(def->name, "1");
      continue;
    }
    if (!hasInlineValue) {
      if (i + 1 >= args.size()) {
        throw HostError(ExitCode::kUsage, command + ": --" + def->name + " needs a value");
      }
      // The next argument is taken whatever it looks like: --limit --force stores "--force" as the
      // limit.
      inlineValue = args[++i];
    }
    parsed.Set(def->name, inlineValue);
  }
  return parsed;
}

}  // namespace mdbhost

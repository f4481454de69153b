/*
 * Holds the command-line steps that the reading commands share. A command joins its own options to
 * the common ones, runs ParseCommand, and, unless help was answered, builds its ReadOptions and
 * loads the filter library from the same ParsedArgs. TakeValueOptions then adds to that
 * ReadOptions and passes matching settings to the host utility library through global options.
 */
#include "commands/command_args.h"

#include <cstdio>

#include "commands/usage.h"
#include "mdbfilter/hostutil.h"
#include "system/host_error.h"
#include "text/code_page.h"
#include "text/code_page_detect.h"
#include "text/terminal.h"

namespace mdbhost {

namespace {

// --codepage auto: the code page is detected (the default).
constexpr const char *kAutoCodePage = "auto";

}  // namespace

const OptionDef kReadingOptions[] = {
    {"help", 'h', false},
    {"filter", 0, true},
    {"charset", 0, true},
    {"codepage", 0, true},
};
// Counted here because the header declares the array without a size, so sizeof cannot be applied
// to it elsewhere.
const size_t kReadingOptionCount = sizeof kReadingOptions / sizeof kReadingOptions[0];

std::vector<OptionDef> WithReadingOptions(std::initializer_list<OptionDef> own) {
  std::vector<OptionDef> optionDefs(own);
  // The shared options go last, and OptionOf keeps the last match, so a shared entry would win
  // over a command's own of the same name.
  optionDefs.insert(optionDefs.end(), kReadingOptions, kReadingOptions + kReadingOptionCount);
  return optionDefs;
}

bool ParseCommand(const Args &args, const std::vector<OptionDef> &optionDefs,
                  const std::string &command, ParsedArgs *parsed) {
  *parsed = ParseArgs(args, Span<const OptionDef>(optionDefs.data(), optionDefs.size()), command);
  // The whole line is parsed first, so an unknown option is an error even beside --help.
  if (!parsed->Has("help")) return false;
  std::fputs(CommandHelp(command).c_str(), stdout);
  return true;
}

std::unique_ptr<FilterLibrary> LoadFilter(const ParsedArgs &parsed) {
  return std::make_unique<FilterLibrary>(parsed.Get("filter", FilterLibrary::DefaultPath()));
}

const OptionDef kKeepGoingOption = {"keep-going", 0, false};

ExitCode Outcome(const ReadSummary &summary) {
  if (summary.problem != ExitCode::kOk) Warn(Printable(summary.problemLine));
  return summary.problem;
}

ReadOptions ReadOptionsOf(const ParsedArgs &parsed) {
  ReadOptions options;
  options.keepGoing = parsed.Has("keep-going");
  if (parsed.Has("charset")) options.charSet = ParseCharSet(parsed.Get("charset"));
  options.codePage = parsed.Get("codepage");
  // From here on, auto is the same as no --codepage: with --charset also given, the source becomes
  // kCharSetOption and detection stays off. A named code page takes precedence over --charset as
  // the source.
  if (options.codePage == kAutoCodePage) options.codePage.clear();
  if (!options.codePage.empty()) {
    options.codePageSource = CodePageSource::kCodePageOption;
  } else if (parsed.Has("charset")) {
    options.codePageSource = CodePageSource::kCharSetOption;
  } else {
    options.detectCodePage = CodePageDetectionBuiltIn();
  }
  // Refuse an unknown code page before any file is read.
  TextDecoder probe(options.codePage.empty() ? DefaultCodePage(options.charSet) : options.codePage);
  return options;
}

void SetReaderOptions(bool keepControls, bool binaryValues, bool wholeValues) {
  const uint32_t on = 1;
  // Off is expressed by a length of zero, not by a zero value; the pointer is the same either way.
  UTSetGlobalOption(MDB_OPTION_KEEP_CONTROLS, &on, keepControls ? sizeof on : 0);
  UTSetGlobalOption(MDB_OPTION_BINARY_VALUES, &on, binaryValues ? sizeof on : 0);
  UTSetGlobalOption(MDB_OPTION_WHOLE_VALUES, &on, wholeValues ? sizeof on : 0);
}

void SetSystemTablesOption(bool on) {
  const uint32_t word = 1;
  UTSetGlobalOption(MDB_OPTION_SYSTEM_TABLES, &word, on ? sizeof word : 0);
}

void TakeValueOptions(const ParsedArgs &parsed, ReadOptions *options) {
  options->keepControls = !parsed.Has("blank-controls");
  const std::string form = parsed.Get("binary", "hex");
  if (form == "hex") {
    options->binary = BinaryForm::kHex;
  } else if (form == "base64") {
    options->binary = BinaryForm::kBase64;
  } else if (form == "omit") {
    options->binary = BinaryForm::kOmit;
  } else {
    throw HostError(ExitCode::kUsage, "--binary is hex, base64 or omit, not '" + form + "'");
  }
  // Comes last so that a bad --binary throws before any global option is changed. Only omit turns
  // binary values off in the reader, so a later change from hex to kBytes needs no second call.
  SetReaderOptions(options->keepControls, options->binary != BinaryForm::kOmit, true);
}

BinaryForm BytesUnlessOmitted(BinaryForm form) {
  // Hex and base64 are text forms, so both become kBytes here; only omit is kept.
  return form == BinaryForm::kOmit ? BinaryForm::kOmit : BinaryForm::kBytes;
}

const OptionDef kDropOption = {"drop", 0, false};
const OptionDef kLimitOption = {"limit", 0, true};

std::string OneFile(const ParsedArgs &parsed, const std::string &command) {
  if (parsed.positional.size() != 1) {
    throw HostError(ExitCode::kUsage,
                    command + " takes one FILE (mdbfilter " + command + " --help shows how)");
  }
  return parsed.positional[0];
}

std::string FirstFile(const ParsedArgs &parsed, const std::string &command) {
  if (parsed.positional.empty()) {
    throw HostError(ExitCode::kUsage,
                    command + " takes a FILE (mdbfilter " + command + " --help shows how)");
  }
  // Further positionals are not refused; they stay in parsed.positional for the caller to read
  // from index 1.
  return parsed.positional[0];
}

}  // namespace mdbhost

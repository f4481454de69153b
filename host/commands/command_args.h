// What the reading commands share: the options every one of them takes, the
// parse that answers --help, the filter library they load, and the one FILE
// of a command that reads one.
#ifndef MDBFILTER_HOST_COMMAND_ARGS_H
#define MDBFILTER_HOST_COMMAND_ARGS_H

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/commands.h"
#include "reading/database_reader.h"
#include "reading/filter_library.h"

namespace mdbhost {

// The options every reading command takes.
extern const OptionDef kReadingOptions[];
extern const size_t kReadingOptionCount;
// The optionDefs of a command: its own and the reading options.
std::vector<OptionDef> WithReadingOptions(std::initializer_list<OptionDef> own);
// Parses, and prints the command's help (answering true) when --help is given.
bool ParseCommand(const Args &args, const std::vector<OptionDef> &optionDefs,
                  const std::string &command, ParsedArgs *parsed);
std::unique_ptr<FilterLibrary> LoadFilter(const ParsedArgs &parsed);
// --keep-going, for the commands that take it.
extern const OptionDef kKeepGoingOption;
// The end of a command that read with --keep-going: the line about what went
// wrong, and its exit code (kOk when nothing did).
ExitCode Outcome(const ReadSummary &summary);
ReadOptions ReadOptionsOf(const ParsedArgs &parsed);
// The reader's two options, which it asks of the host utility library when
// it opens a file: control characters kept in text and memos, OLE and Binary
// values sent as binary values, and whole values (a Currency's 8 bytes, every
// date as stored). Set once, before any file is opened (convert opens files
// on several threads).
void SetReaderOptions(bool keepControls, bool binaryValues, bool wholeValues);
// The reader's option that makes the system tables sections like the user
// tables. Set, like the two above, before any file is opened.
void SetSystemTablesOption(bool on);
// The export and convert options of the first two: --blank-controls and
// --binary hex|base64|omit (hex unless given); sets them for the reader,
// with whole values, which these commands always ask for.
void TakeValueOptions(const ParsedArgs &parsed, ReadOptions *options);
// The binary form for outputs that hold bytes themselves (SQL, SQLite).
BinaryForm BytesUnlessOmitted(BinaryForm form);
// --drop (schema, export --format sql).
extern const OptionDef kDropOption;
// --limit N (export, convert): at most N rows of each table.
extern const OptionDef kLimitOption;
// The one FILE of a command, or a usage error.
std::string OneFile(const ParsedArgs &parsed, const std::string &command);
// The FILE before a command's TABLE names, or a usage error.
std::string FirstFile(const ParsedArgs &parsed, const std::string &command);

}  // namespace mdbhost

#endif

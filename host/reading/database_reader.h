// One database read whole for a command: the host's identification, the
// filter's open, every table handed to a consumer, and every way this can
// fail turned into one error line naming the file (and the table) with its
// exit code.
#ifndef MDBFILTER_HOST_DATABASE_READER_H
#define MDBFILTER_HOST_DATABASE_READER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "system/host_error.h"
#include "text/code_page_detect.h"

#include "reading/filter_library.h"
#include "reading/filter_session.h"
#include "reading/table_model.h"

namespace mdbhost {

class FileStream;
struct ReadProgress;

// How the code page of a read was chosen. kFile: the file names it (a
// database of a later layout).
enum class CodePageSource { kDefault, kDetected, kCodePageOption, kCharSetOption, kFile };
// "default", "detected", "--codepage", "--charset", "the file's".
const char *CodePageSourceName(CodePageSource source);

struct ReadOptions {
  uint32_t charSet = 0;
  std::string codePage;  // empty: the default of the charSet word
  // Before the real read, a sample pass and the detector choose the code
  // page and the charSet word (the two above are not used then).
  bool detectCodePage = false;
  // The detector's confidence also where it cannot change the code page
  // (for `info`, which shows it).
  bool detectionDetails = false;
  CodePageSource codePageSource = CodePageSource::kDefault;
  // Where the line goes that says a detected code page is not
  // windows-1252; standard error when empty.
  std::function<void(const std::string &)> say;
  // What the reader was asked for (SetReaderOptions), and the form binary
  // values take in the records.
  bool keepControls = false;
  BinaryForm binary = BinaryForm::kOmit;
  // Salvage: go on past a table the reader gives up in, and past what is
  // missing; the summary says what went wrong instead of an exception, and
  // a line on standard error names each table cut short or lost (unless
  // sayLosses is off, for a read whose findings a later read says).
  bool keepGoing = false;
  bool sayLosses = true;
  // A file without user tables is no failure but a fact: the summary tells
  // what is known of the file, and its problem is kNoUserTables (info).
  bool noTablesIsAFact = false;
  // The filter's options for this read alone (the code page sample keeps
  // those set for all).
  std::optional<OpenOptions> openWith;
};

struct ReadSummary {
  // The code page the text was read in, the charSet word the filter was
  // opened with, and how they were chosen; with detection, what the
  // detector said.
  std::string codePage;
  uint32_t charSet = 0;
  CodePageSource codePageSource = CodePageSource::kDefault;
  Detection detection;
  uint16_t dbFormat = 0;
  // Which reader read the file: the filter, or for a later layout the
  // later-layout reader, with the format it found ("Jet 4", ...), its page
  // size and the version of the library it reads with.
  enum class Reader { kFilter, kLaterLayouts };
  Reader reader = Reader::kFilter;
  std::string format;
  uint32_t pageSize = MDB_PAGE_SIZE;
  std::string library;
  uint64_t fileSize = 0;
  int tables = 0;
  uint64_t rows = 0;
  // With keepGoing: kDamaged or kIncomplete and the line saying so, and the
  // tables kept in part (those the reader gave up in, and those whose pages
  // go on beyond the end of the file). kOk when the file was read whole.
  ExitCode problem = ExitCode::kOk;
  std::string problemLine;
  std::vector<std::string> partialTables;
};

// A line of a read on standard error, or where options.say sends it.
void Say(const ReadOptions &options, const std::string &line);
// The line that says how many of a table's dates were written as null, when
// there were any.
void SayDatesOutOfRange(const ReadOptions &options, const std::string &path,
                        const TableInfo &table);

// Options that read the next time as this read did, without detecting again.
ReadOptions SameCodePage(const ReadOptions &options, const ReadSummary &summary);

// Throws HostError (without keepGoing, also for damage and for what is
// missing). `progress`, when given, follows the reading. A database of a
// later layout is read by the later-layout reader (reading/later/), where
// the build has it.
ReadSummary ReadDatabase(const FilterLibrary &library, const std::string &path,
                         const ReadOptions &options, TableConsumer &consumer,
                         ReadProgress *progress = nullptr);
// The same on a stream already open, for a file read more than once:
// standard input can be read only once, so a command that reads "-" twice
// keeps its FileStream. `path` names the file in messages.
ReadSummary ReadDatabase(const FilterLibrary &library, FileStream &stream, const std::string &path,
                         const ReadOptions &options, TableConsumer &consumer,
                         ReadProgress *progress = nullptr);

}  // namespace mdbhost

#endif

/*
 * Runs a read of a later-layout database for the host: options and two environment variables
 * become LaterOptions, the child reader's tables go to the caller's consumer, and its summary is
 * turned into the host's ReadSummary. The options are built first, so a bad timeout is refused
 * before the file's descriptor is asked for. A wrapper around the consumer adds the notes about
 * dates. Without MDBFILTER_LATER_LAYOUTS the same two public functions only refuse the file or say
 * that it cannot be read.
 */
#include "reading/later/later_source.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/file_stream.h"
#include "text/code_page.h"

#ifdef MDBFILTER_LATER_LAYOUTS
#include <filesystem>
#include <system_error>

#include "mdbfilter/hostutil.h"
#include "reading/later/later_reader.h"
#include "reading/later/later_structure.h"
#endif

namespace mdbhost {

#ifdef MDBFILTER_LATER_LAYOUTS

namespace {

constexpr const char *kReaderVariable = "MDBFILTER_LATER_READER";
constexpr const char *kTimeoutVariable = "MDBFILTER_LATER_TIMEOUT";
// In seconds, one day. The message in SilenceLimitMs spells the bound out as 86400, so the two
// change together. In milliseconds it is 86400000, which still fits a 32-bit int.
constexpr long kLongestTimeout = 24 * 3600;
constexpr const char *kUnicodeText = "UTF-16";

std::string ReaderProgram() {
  // A variable that is set but empty counts as not set. The path is not checked here.
  const char *set = std::getenv(kReaderVariable);
  return set != nullptr && *set != '\0' ? std::string(set) : later::LaterReaderPath();
}

int SilenceLimitMs() {
  const char *set = std::getenv(kTimeoutVariable);
  if (set == nullptr || *set == '\0') return later::kDefaultSilenceLimitMs;
  char *end = nullptr;
  // strtol leaves `end` at the first character it did not take, so "10s" is refused for its "s"
  // and "0" for being below 1. A number too large for a long comes back as the largest long, which
  // the upper bound refuses.
  const long seconds = std::strtol(set, &end, 10);
  if (*end != '\0' || seconds < 1 || seconds > kLongestTimeout) {
    throw HostError(ExitCode::kUsage, std::string(kTimeoutVariable) +
                                          " is a number of seconds from 1 to 86400, not '" + set +
                                          "'");
  }
  return static_cast<int>(seconds * 1000);
}

// The option set for every file (--system), as the filter would find it.
bool SystemTablesAsked() {
  // Zero from the start, so the answer is no unless the call succeeds and gives a word other than
  // zero.
  uint32_t word = 0;
  uint32_t size = sizeof word;
  return UTGetGlobalOption(MDB_OPTION_SYSTEM_TABLES, &word, &size) == 0 && word != 0;
}

// Builds everything but `facts`, which ReadLaterLayout adds when its caller wants structures.
later::LaterOptions LaterOptionsOf(const ReadOptions &options) {
  later::LaterOptions o;
  o.program = ReaderProgram();
  o.silenceLimitMs = SilenceLimitMs();
  // The code page a command line chose is the Jet 3 text's; a detection
  // is not made: the file names its code page.
  if (options.codePageSource == CodePageSource::kCodePageOption ||
      options.codePageSource == CodePageSource::kCharSetOption) {
    // A code page given by name wins; the character set's default page serves only when the name
    // is empty.
    o.textCodePage = options.codePage.empty() ? DefaultCodePage(options.charSet) : options.codePage;
  }
  o.binary = options.binary;
  // When openWith is there it decides both keepControls and systemTables. Otherwise the first
  // comes from these options and the second from the global option.
  o.keepControls = options.openWith ? options.openWith->keepControls : options.keepControls;
  o.keepGoing = options.keepGoing;
  o.noTablesIsAFact = options.noTablesIsAFact;
  o.systemTables = options.openWith ? options.openWith->systemTables : SystemTablesAsked();
  return o;
}

// Says, as a read of the older layout does, how many of a table's dates
// were written as null.
class SayingDates : public TableConsumer {
 public:
  // Keeps references only, so the consumer, the path and the options must outlive it.
  // ReadLaterLayout holds it on its stack for the length of the read.
  SayingDates(TableConsumer &inner, const std::string &path, const ReadOptions &options)
      : inner_(inner), path_(path), options_(options) {}
  bool BeginTable(const TableInfo &table) override { return inner_.BeginTable(table); }
  void Row(const TableInfo &table, Span<const Value> values) override { inner_.Row(table, values); }
  void EndTable(const TableInfo &table) override {
    // Said before the inner consumer ends the table, so the note comes ahead of whatever that
    // consumer does at the end.
    SayDatesOutOfRange(options_, path_, table);
    inner_.EndTable(table);
  }
  bool PassOverRest(const TableInfo &table) override { return inner_.PassOverRest(table); }

 private:
  TableConsumer &inner_;
  const std::string &path_;
  const ReadOptions &options_;
};

ReadSummary SummaryOf(const later::LaterSummary &s, const later::LaterOptions &o,
                      const ReadOptions &options) {
  ReadSummary summary;
  summary.reader = ReadSummary::Reader::kLaterLayouts;
  summary.format = later::LaterFormatName(s.hello.format) + " (" +
                   later::LaterFormatProducts(s.hello.format) + ")";
  summary.pageSize = s.hello.pageSize;
  summary.library = s.hello.library;
  summary.codePage = s.hello.textCodePage.empty() ? kUnicodeText : s.hello.textCodePage;
  // The command line is named as the source only when a page was asked for and the Hello names one
  // too. With --codepage given but no page in the Hello, the summary says UTF-16, taken from the
  // file.
  summary.codePageSource = !s.hello.textCodePage.empty() && !o.textCodePage.empty()
                               ? options.codePageSource
                               : CodePageSource::kFile;
  summary.charSet = options.charSet;
  summary.fileSize = s.fileSize;
  summary.tables = s.tables;
  summary.rows = s.rows;
  summary.problem = s.problem;
  summary.problemLine = s.problemLine;
  summary.partialTables = s.partialTables;
  return summary;
}

}  // namespace

ReadSummary ReadLaterLayout(FileStream &stream, const std::string &path, const Identification &,
                            const ReadOptions &options, TableConsumer &consumer,
                            ReadProgress *progress, const LaterFacts *facts) {
  later::LaterOptions o = LaterOptionsOf(options);
  if (facts != nullptr) {
    // The lambda copies just the pointer, so `facts` must stay alive until ReadLaterDatabase
    // returns. Its `take` must be set, as calling an empty std::function throws.
    o.facts = [facts](const TableInfo &table, const later::TableStart &start,
                      const later::TableFacts &given) {
      facts->take(later::StructureOfTable(table, start, given, facts->warn));
    };
  }
  const int fd = stream.SharedDescriptor();
  if (fd < 0) {
    throw HostError(ExitCode::kCannotRead, path + ": cannot hand the file to the later-layout " +
                                               "reader: " + std::strerror(errno));
  }
  stream.ReportTo(progress);
  SayingDates saying(consumer, path, options);
  later::LaterSummary s = later::ReadLaterDatabase(fd, stream.size(), path, o, saying);
  // The reader does not tell how far into the file it is; at its end it is
  // through.
  if (progress != nullptr) progress->reached.store(stream.size(), std::memory_order_relaxed);
  return SummaryOf(s, o, options);
}

std::string LaterLayoutsLine() {
  const std::string program = ReaderProgram();
  // With an error_code, exists does not throw: a path that cannot be examined is shown as missing,
  // and the version line still comes out.
  std::error_code error;
  const bool there = std::filesystem::exists(program, error);
  return std::string("later layouts: Jet 3, Jet 4 and ACE read with libmdb ") +
         MDBFILTER_LIBMDB_VERSION + " by " + program + (there ? "" : " (missing)");
}

#else

ReadSummary ReadLaterLayout(FileStream &stream, const std::string &, const Identification &id,
                            const ReadOptions &, TableConsumer &, ReadProgress *,
                            const LaterFacts *) {
  RequireOlderLayout(stream, id);  // refuses it, saying this build cannot read it
  // Reached only if the call above returns. There is no summary to give, so the function must end
  // in an exception, here with the identification's own reason.
  throw HostError(ExitCode::kNotThisFormat, stream.path() + ": " + id.reason);
}

std::string LaterLayoutsLine() {
  return "later layouts: not read by this build (it has no later-layout reader)";
}

#endif

}  // namespace mdbhost

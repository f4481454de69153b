#include "reading/database_reader.h"

#include <memory>

#include "io/file_stream.h"
#include "reading/filter_session.h"
#include "reading/identify.h"
#include "reading/later/later_source.h"
#include "reading/salvage_losses.h"
#include "reading/sample_pass.h"
#include "reading/stated_counts.h"
#include "reading/table_reader.h"
#include "system/host_error.h"
#include "text/code_page.h"
#include "text/terminal.h"

namespace mdbhost {

namespace {

// Says a line on standard error, or where the options send such lines.

TableRead TableReadOf(const TableInfo &table) {
  TableRead t;
  t.rowPosition = table.catalogRowPos;
  t.definitionPage = table.definitionPage;
  t.name = table.outputName.empty() ? table.name : table.outputName;
  t.rows = table.rows;
  t.passedOver = table.passedOver;
  t.partial = table.partial;
  return t;
}

// Counts the rows of every table on their way to the real consumer, notes
// where each table stands, and says how many of a table's dates could not
// be written.
class Counting : public TableConsumer {
 public:
  Counting(TableConsumer &inner, const std::string &path, const ReadOptions &options)
      : inner_(inner), path_(path), options_(options) {}
  bool BeginTable(const TableInfo &table) override { return inner_.BeginTable(table); }
  void Row(const TableInfo &table, Span<const Value> values) override { inner_.Row(table, values); }
  void EndTable(const TableInfo &table) override {
    rows += table.rows;
    tablesRead.push_back(TableReadOf(table));
    SayDatesOutOfRange(options_, path_, table);
    if (table.columns.empty() && table.rows > 0 && lostRecords.empty()) {
      lostRecords = "table \"" + table.outputName + "\": " + std::to_string(table.rows) +
                    " records without column descriptions could not be read";
    }
    inner_.EndTable(table);
  }
  // A table without column descriptions is read to its first record, which
  // tells whether records are lost (an incomplete file), as a full read does.
  bool PassOverRest(const TableInfo &table) override {
    if (table.columns.empty() && table.rows == 0) return false;
    return inner_.PassOverRest(table);
  }
  uint64_t rows = 0;
  std::string lostRecords;  // the first table whose records have no fields
  std::vector<TableRead> tablesRead;

 private:
  TableConsumer &inner_;
  const std::string &path_;
  const ReadOptions &options_;
};

// Names the table being read, by its whole name also when the filter gave
// up before the table's fields were complete.
std::string WhereReadingStopped(TableReader &reader, const FilterSession &session) {
  reader.TakeWholeName(session.sectionColumns().block);
  const TableInfo *table = reader.current();
  if (table == nullptr) return std::string();
  std::string where = " in table \"" + table->name + "\"";
  if (table->rows > 0) where += " after " + std::to_string(table->rows) + " records";
  return where;
}

// The code page and charSet word of the read: the options', or those the
// detector finds in a sample of the file's text.
void ChooseCodePage(const FilterLibrary &library, FileStream &stream, const std::string &path,
                    const ReadOptions &options, ReadSummary *summary) {
  summary->charSet = options.charSet;
  summary->codePage =
      options.codePage.empty() ? DefaultCodePage(options.charSet) : options.codePage;
  summary->codePageSource = options.codePageSource;
  // Where a code page that the file records for its text would come in: one
  // that all its text columns record, other than windows-1252 (which real
  // files record even over Greek text), taken before any detection.
  if (!options.detectCodePage) return;
  // Before the stream claims the largest length: the sample pass notes
  // nothing as missing, and what it cannot read the real read reports.
  CodePageDetector detector;
  Sample sample = SampleText(library, stream, SampleLimits(), &detector);
  summary->detection = detector.Finish(sample.text, options.detectionDetails);
  summary->codePage = summary->detection.codePage;
  summary->charSet = summary->detection.charSet;
  if (!summary->detection.leftDefault) return;
  summary->codePageSource = CodePageSource::kDetected;
  Say(options,
      path + ": text read as " + summary->codePage + " (detected); --codepage NAME to choose");
}

// One file read through the filter: the session (a new one for each table
// the salvage goes on after) and what it reads into.
struct Reading {
  const FilterLibrary &library;
  FileStream &stream;
  const std::string &path;
  TableReader &reader;
  std::unique_ptr<FilterSession> session;
  uint32_t charSet;
  bool keepGoing;
  bool sayLosses;
  TextDecoder &decoder;
  std::vector<TableRead> &tablesRead;
};

// With keepGoing, a file that is cut off: a line for each table it cuts
// short or loses. Answers what they add up to ("" for nothing).
std::string SayLosses(Reading &r, ReadSummary *summary) {
  if (!r.keepGoing || r.stream.Missing().empty()) return std::string();
  SalvageLosses losses = FindLosses(
      [&r](uint32_t page, uint8_t *bytes) { return r.stream.ReadWholePage(page, bytes); },
      r.tablesRead, [&r](const std::string &name) { return r.decoder.Decode(name); });
  if (r.sayLosses) {
    for (const std::string &line : losses.lines) Warn(Printable(r.path + ": " + line));
  }
  summary->partialTables.insert(summary->partialTables.end(), losses.cutShort.begin(),
                                losses.cutShort.end());
  return losses.summary;
}

// The counts the file keeps against the tables read whole: the first line
// of damage ("" for none). With keepGoing each damaged table gets its line,
// its records kept, and counts among the tables read in part.
std::string CheckCounts(Reading &r, ReadSummary *summary) {
  const CountDamage found = CheckStatedCounts(
      [&r](uint32_t page, uint8_t *bytes) { return r.stream.ReadWholePage(page, bytes); },
      r.tablesRead);
  if (found.lines.empty()) return std::string();
  const std::string prefix = r.path + ": damaged file: ";
  if (r.keepGoing) {
    for (const std::string &line : found.lines) {
      Warn(Printable(prefix + line + "; its records kept"));
    }
    summary->partialTables.insert(summary->partialTables.end(), found.tables.begin(),
                                  found.tables.end());
  }
  return prefix + found.lines.front();
}

constexpr const char *kNoUserTables = ": the database has no user tables";

// The filter's open; a file it does not open is thrown as the line that
// says why. False for a file without user tables, when that is a fact.
bool Open(Reading &r, bool noTablesIsAFact) {
  int32_t opened = r.session->Open(r.stream, r.charSet);
  if (!r.stream.readError().empty()) {
    throw HostError(ExitCode::kCannotRead, r.path + ": read error: " + r.stream.readError());
  }
  if (opened != MDB_OPEN_OK) {
    // A refusal that a missing part explains is the missing part.
    std::string missing = r.stream.Missing();
    if (!missing.empty()) {
      ReadSummary ignored;
      std::string lost = SayLosses(r, &ignored);
      throw HostError(ExitCode::kIncomplete,
                      r.path + ": incomplete: " + (lost.empty() ? "" : lost + "; ") + missing);
    }
  }
  if (opened == MDB_OPEN_NO_TABLES) {
    if (noTablesIsAFact) return false;
    throw HostError(ExitCode::kNoUserTables, r.path + kNoUserTables);
  }
  if (opened != MDB_OPEN_OK) {
    throw HostError(ExitCode::kNotThisFormat,
                    r.path +
                        ": not a database of the 2048-byte-page layout, or damaged at its "
                        "start (the reader refused it)");
  }
  return true;
}

// Reads every table. Where the filter gives up inside one, the read ends
// with that error, or with keepGoing what was read of the table is kept and
// the read goes on with the next table on the file opened again. Answers the
// first line about damage ("" for none) and how the last session ended.
std::string ReadWithSalvage(Reading &r, bool keepGoing, ReadSummary *summary,
                            FilterSession::Outcome *outcome) {
  *outcome = r.session->Run();
  std::string damage;
  std::vector<FilterSession::Position> resumedFrom;
  while (*outcome != FilterSession::Outcome::kFinished) {
    if (!r.stream.readError().empty()) {
      throw HostError(ExitCode::kCannotRead, r.path + ": read error" +
                                                 WhereReadingStopped(r.reader, *r.session) + ": " +
                                                 r.stream.readError());
    }
    std::string line =
        r.path + ": damaged file: " +
        (*outcome == FilterSession::Outcome::kBailed ? "the reader gave up"
                                                     : "the reader did not come to its end") +
        WhereReadingStopped(r.reader, *r.session);
    if (!keepGoing) {
      std::string missing = r.stream.Missing();
      if (!missing.empty()) {
        throw HostError(
            ExitCode::kIncomplete,
            r.path + ": incomplete" + WhereReadingStopped(r.reader, *r.session) + ": " + missing);
      }
      throw HostError(ExitCode::kDamaged, line);
    }
    if (damage.empty()) damage = line;
    const TableInfo *table = r.reader.current();
    TableRead given;
    if (table != nullptr) {
      given = TableReadOf(*table);
      given.partial = true;
      summary->partialTables.push_back(given.name);
      Warn(Printable(line) + "; " + std::to_string(table->rows) +
           " records kept as a partial table");
    }
    size_t ended = r.tablesRead.size();
    r.reader.AbandonTable();
    // A table given up in before its fields were complete has not ended.
    if (table != nullptr && r.tablesRead.size() == ended) r.tablesRead.push_back(given);
    if (!GoOnAfterTable(r.session, r.library, r.reader, r.stream, r.charSet, resumedFrom,
                        outcome)) {
      break;
    }
  }
  return damage;
}

// The summary's problem: what is missing (incomplete, with the tables it
// cut short or lost), else the damage.
void NoteProblem(const std::string &path, const std::string &missing, const std::string &damage,
                 const std::string &lost, ReadSummary *summary) {
  if (!missing.empty()) {
    summary->problem = ExitCode::kIncomplete;
    summary->problemLine =
        path + ": incomplete: " + (lost.empty() ? "" : lost + ", every other table whole; ") +
        missing;
    return;
  }
  if (damage.empty()) return;
  summary->problem = ExitCode::kDamaged;
  summary->problemLine = damage;
  if (summary->partialTables.empty()) return;
  std::string names;
  for (const std::string &t : summary->partialTables) {
    names += (names.empty() ? "\"" : ", \"") + t + "\"";
  }
  size_t n = summary->partialTables.size();
  summary->problemLine = path + ": damaged file: " + std::to_string(n) +
                         (n == 1 ? " table" : " tables") + " read in part (" + names +
                         "), every other table whole";
}

}  // namespace

void Say(const ReadOptions &options, const std::string &line) {
  if (options.say) {
    options.say(line);
  } else {
    Warn(Printable(line));
  }
}

void SayDatesOutOfRange(const ReadOptions &options, const std::string &path,
                        const TableInfo &table) {
  if (table.datesOutOfRange == 0) return;
  Say(options, path + ": table \"" + table.outputName +
                   "\": " + std::to_string(table.datesOutOfRange) +
                   " dates outside 0100-01-01 to 9999-12-31, or no number, written as null");
}

const char *CodePageSourceName(CodePageSource source) {
  switch (source) {
    case CodePageSource::kDetected:
      return "detected";
    case CodePageSource::kCodePageOption:
      return "--codepage";
    case CodePageSource::kCharSetOption:
      return "--charset";
    case CodePageSource::kFile:
      return "the file's";
    case CodePageSource::kDefault:
      break;
  }
  return "default";
}

ReadOptions SameCodePage(const ReadOptions &options, const ReadSummary &summary) {
  ReadOptions same = options;
  same.detectCodePage = false;
  same.codePage = summary.codePage;
  same.charSet = summary.charSet;
  same.codePageSource = summary.codePageSource;
  return same;
}

ReadSummary ReadDatabase(const FilterLibrary &library, const std::string &path,
                         const ReadOptions &options, TableConsumer &consumer,
                         ReadProgress *progress) {
  FileStream stream(path);
  return ReadDatabase(library, stream, path, options, consumer, progress);
}

ReadSummary ReadDatabase(const FilterLibrary &library, FileStream &stream, const std::string &path,
                         const ReadOptions &options, TableConsumer &consumer,
                         ReadProgress *progress) {
  const Identification id = Identify(stream);
  if (id.kind == Identification::Kind::kLaterLayout) {
    return ReadLaterLayout(stream, path, id, options, consumer, progress);
  }
  RequireOlderLayout(stream, id);
  ReadSummary summary;
  ChooseCodePage(library, stream, path, options, &summary);
  TextDecoder decoder(summary.codePage);
  Counting counting(consumer, path, options);
  TableReader reader(counting, decoder, options.binary);
  reader.set_catalogPages(
      [&stream](uint32_t page, uint8_t *bytes) { return stream.ReadWholePage(page, bytes); });
  Reading reading{library,
                  stream,
                  path,
                  reader,
                  std::make_unique<FilterSession>(library, reader),
                  summary.charSet,
                  options.keepGoing,
                  options.sayLosses,
                  decoder,
                  counting.tablesRead};
  if (options.openWith) reading.session->set_openOptions(*options.openWith);
  stream.ReportTo(progress);
  stream.ClaimLargestLength();
  bool opened = Open(reading, options.noTablesIsAFact);
  SavedPosition saved = reading.session->savedPosition();
  summary.dbFormat = saved.dbFormat;
  summary.fileSize = stream.size();
  if (!opened) {
    summary.problem = ExitCode::kNoUserTables;
    summary.problemLine = path + kNoUserTables;
    return summary;
  }
  FilterSession::Outcome outcome;
  std::string damage = ReadWithSalvage(reading, options.keepGoing, &summary, &outcome);
  std::string countDamage = CheckCounts(reading, &summary);
  if (damage.empty()) damage = countDamage;
  // What the salvage did not come back from is damage too.
  std::string lost = SayLosses(reading, &summary);
  std::string missing = stream.Missing();
  if (missing.empty() && outcome == FilterSession::Outcome::kFinished) {
    missing = counting.lostRecords;
  }
  NoteProblem(path, missing, damage, lost, &summary);
  if (summary.problem != ExitCode::kOk && !options.keepGoing) {
    throw HostError(summary.problem, summary.problemLine);
  }
  summary.tables = reader.tablesSeen();
  summary.rows = counting.rows;
  return summary;
}

}  // namespace mdbhost

#include "reading/database_reader.h"

#include <memory>

#include "io/file_stream.h"
#include "reading/filter_session.h"
#include "reading/identify.h"
#include "reading/later/later_source.h"
#include "reading/sample_pass.h"
#include "reading/table_reader.h"
#include "system/host_error.h"
#include "text/code_page.h"
#include "text/terminal.h"

namespace mdbhost {

namespace {

// Counts the rows of every table on their way to the real consumer.
class Counting : public TableConsumer {
 public:
  explicit Counting(TableConsumer &inner) : inner_(inner) {}
  bool BeginTable(const TableInfo &table) override { return inner_.BeginTable(table); }
  void Row(const TableInfo &table, Span<const Value> values) override { inner_.Row(table, values); }
  void EndTable(const TableInfo &table) override {
    rows += table.rows;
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

 private:
  TableConsumer &inner_;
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
  if (!options.detectCodePage) return;
  // Before the stream claims the largest length: the sample pass notes
  // nothing as missing, and what it cannot read the real read reports.
  summary->detection = DetectCodePage(SampleText(library, stream).text);
  summary->codePage = summary->detection.codePage;
  summary->charSet = summary->detection.charSet;
  if (!summary->detection.leftDefault) return;
  summary->codePageSource = CodePageSource::kDetected;
  std::string line =
      path + ": text read as " + summary->codePage + " (detected); --codepage NAME to choose";
  if (options.say) {
    options.say(line);
  } else {
    Warn(Printable(line));
  }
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
};

// The filter's open; a file it does not open is thrown as the line that
// says why.
void Open(Reading &r) {
  int32_t opened = r.session->Open(r.stream, r.charSet);
  if (!r.stream.readError().empty()) {
    throw HostError(ExitCode::kCannotRead, r.path + ": read error: " + r.stream.readError());
  }
  if (opened != MDB_OPEN_OK) {
    // A refusal that a missing part explains is the missing part.
    std::string missing = r.stream.Missing();
    if (!missing.empty()) {
      throw HostError(ExitCode::kIncomplete, r.path + ": incomplete: " + missing);
    }
  }
  if (opened == MDB_OPEN_NO_TABLES) {
    throw HostError(ExitCode::kNoUserTables, r.path + ": the database has no user tables");
  }
  if (opened != MDB_OPEN_OK) {
    throw HostError(ExitCode::kNotThisFormat,
                    r.path +
                        ": not a database of the 2048-byte-page layout, or damaged at its "
                        "start (the reader refused it)");
  }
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
    if (table != nullptr) {
      summary->partialTables.push_back(table->outputName.empty() ? table->name : table->outputName);
      Warn(Printable(line) + "; " + std::to_string(table->rows) +
           " records kept as a partial table");
    }
    r.reader.AbandonTable();
    if (!GoOnAfterTable(r.session, r.library, r.reader, r.stream, r.charSet, resumedFrom,
                        outcome)) {
      break;
    }
  }
  return damage;
}

// The summary's problem: what is missing (incomplete), else the damage.
void NoteProblem(const std::string &path, const std::string &missing, const std::string &damage,
                 ReadSummary *summary) {
  if (!missing.empty()) {
    summary->problem = ExitCode::kIncomplete;
    summary->problemLine = path + ": incomplete: " + missing;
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
  Counting counting(consumer);
  TableReader reader(counting, decoder, options.binary);
  reader.set_catalogPages(
      [&stream](uint32_t page, uint8_t *bytes) { return stream.ReadWholePage(page, bytes); });
  Reading reading{
      library,        stream, path, reader, std::make_unique<FilterSession>(library, reader),
      summary.charSet};
  stream.ReportTo(progress);
  stream.ClaimLargestLength();
  Open(reading);
  SavedPosition saved = reading.session->savedPosition();
  FilterSession::Outcome outcome;
  std::string damage = ReadWithSalvage(reading, options.keepGoing, &summary, &outcome);
  // What the salvage did not come back from is damage too.
  std::string missing = stream.Missing();
  if (missing.empty() && outcome == FilterSession::Outcome::kFinished) {
    missing = counting.lostRecords;
  }
  NoteProblem(path, missing, damage, &summary);
  if (summary.problem != ExitCode::kOk && !options.keepGoing) {
    throw HostError(summary.problem, summary.problemLine);
  }
  summary.dbFormat = saved.dbFormat;
  summary.fileSize = stream.size();
  summary.tables = reader.tablesSeen();
  summary.rows = counting.rows;
  return summary;
}

}  // namespace mdbhost

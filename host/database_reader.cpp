#include "database_reader.h"

#include "code_page.h"
#include "file_stream.h"
#include "filter_session.h"
#include "host_error.h"
#include "identify.h"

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
  uint64_t rows = 0;
  std::string lostRecords;  // the first table whose records have no fields

 private:
  TableConsumer &inner_;
};

std::string WhereReadingStopped(const TableReader &reader) {
  const TableInfo *table = reader.current();
  if (table == nullptr) return std::string();
  std::string where = " in table \"" + table->name + "\"";
  if (table->rows > 0) where += " after " + std::to_string(table->rows) + " records";
  return where;
}

}  // namespace

ReadSummary ReadDatabase(const FilterLibrary &library, const std::string &path,
                         const ReadOptions &options, TableConsumer &consumer,
                         ReadProgress *progress) {
  FileStream stream(path);
  RequireOlderLayout(stream);
  TextDecoder decoder(options.codePage.empty() ? DefaultCodePage(options.charSet)
                                               : options.codePage);
  Counting counting(consumer);
  TableReader reader(counting, decoder);
  reader.set_catalogPages([&stream](uint32_t page, uint8_t *bytes) {
    return stream.ReadAt(static_cast<uint64_t>(page) * MDB_PAGE_SIZE, bytes, MDB_PAGE_SIZE) ==
           MDB_PAGE_SIZE;
  });
  FilterSession session(library, reader);
  stream.ReportTo(progress);
  stream.ClaimLargestLength();

  int32_t opened = session.Open(stream, options.charSet);
  if (!stream.readError().empty()) {
    throw HostError(ExitCode::kCannotRead, path + ": read error: " + stream.readError());
  }
  if (opened != MDB_OPEN_OK) {
    // A refusal that a missing part explains is the missing part.
    std::string missing = stream.Missing();
    if (!missing.empty()) throw HostError(ExitCode::kIncomplete, path + ": incomplete: " + missing);
  }
  if (opened == MDB_OPEN_NO_TABLES) {
    throw HostError(ExitCode::kNoUserTables, path + ": the database has no user tables");
  }
  if (opened != MDB_OPEN_OK) {
    throw HostError(ExitCode::kNotThisFormat,
                    path +
                        ": not a database of the 2048-byte-page layout, or damaged at its "
                        "start (the reader refused it)");
  }
  FilterSession::Outcome outcome = session.Run();
  if (!stream.readError().empty()) {
    throw HostError(ExitCode::kCannotRead, path + ": read error" + WhereReadingStopped(reader) +
                                               ": " + stream.readError());
  }
  std::string missing = stream.Missing();
  if (missing.empty() && outcome == FilterSession::Outcome::kFinished) {
    missing = counting.lostRecords;
  }
  if (!missing.empty()) {
    throw HostError(ExitCode::kIncomplete,
                    path + ": incomplete" + WhereReadingStopped(reader) + ": " + missing);
  }
  if (outcome == FilterSession::Outcome::kBailed) {
    throw HostError(ExitCode::kDamaged,
                    path + ": damaged file: the reader gave up" + WhereReadingStopped(reader));
  }
  if (outcome == FilterSession::Outcome::kReadLimit) {
    throw HostError(
        ExitCode::kDamaged,
        path + ": damaged file: the reader did not come to its end" + WhereReadingStopped(reader));
  }
  ReadSummary summary;
  SavedPosition saved = session.savedPosition();
  summary.dbFormat = saved.dbFormat;
  summary.fileSize = stream.size();
  summary.tables = reader.tablesSeen();
  summary.rows = counting.rows;
  return summary;
}

}  // namespace mdbhost

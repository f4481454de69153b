#include "database_reader.h"

#include "code_page.h"
#include "file_stream.h"
#include "filter_session.h"
#include "host_error.h"
#include "identify.h"
#include "table_names.h"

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
    inner_.EndTable(table);
  }
  uint64_t rows = 0;

 private:
  TableConsumer &inner_;
};

// Names the table being read, by its whole name even when its section did
// not come to its fields.
std::string WhereReadingStopped(TableReader &reader, const FilterSession &session) {
  reader.TakeWholeName(session.sectionColumns().block);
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
  TableNames names(stream);
  TableReader reader(counting, decoder, options.binary, &names);
  FilterSession session(library, reader);
  stream.ReportTo(progress);

  int32_t opened = session.Open(stream, options.charSet);
  if (!stream.readError().empty()) {
    throw HostError(ExitCode::kCannotRead, path + ": read error: " + stream.readError());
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
    throw HostError(
        ExitCode::kCannotRead,
        path + ": read error" + WhereReadingStopped(reader, session) + ": " + stream.readError());
  }
  if (outcome == FilterSession::Outcome::kBailed) {
    throw HostError(ExitCode::kDamaged, path + ": damaged file: the reader gave up" +
                                            WhereReadingStopped(reader, session));
  }
  if (outcome == FilterSession::Outcome::kReadLimit) {
    throw HostError(ExitCode::kDamaged, path +
                                            ": damaged file: the reader did not come to its end" +
                                            WhereReadingStopped(reader, session));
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

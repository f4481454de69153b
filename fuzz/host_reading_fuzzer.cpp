// Fuzzes the host's reading layer in process over the filter: the input is a
// database file behind a two-byte control header, read as the commands read
// it (identification, the code page sample, the filter session, the table
// reader with the whole names from the catalog, the salvage), and every
// table goes to every writer at once, each writing into memory: CSV, TSV,
// JSON, JSON Lines, SQL of each dialect, and SQLite into an in-memory
// database. With bit 7 of byte 1 the structure is read first, as the
// commands that write SQL read it, and the SQL and SQLite keep it (keys,
// indexes, NOT NULL, defaults, checks, foreign keys, comments), and it is
// written as JSON.
//
// Offset | Size | Field
//      0 |    1 | bits 0-2 code page: 0 detected (where the host detects;
//        |      |          windows-1252 elsewhere), 1 windows-1252,
//        |      |          2 windows-1253, 3 windows-1251, 4 Shift_JIS,
//        |      |          5 GB2312, 6 EUC-KR, 7 Big5
//        |      | bit 3    --keep-going
//        |      | bit 4    control characters kept
//        |      | bits 5-6 binary values: omitted, hex, base64, bytes (the
//        |      |          commands give bytes only to SQL and SQLite: the
//        |      |          other writers are left out then)
//        |      | bit 7    the writers pass over every other table, and the
//        |      |          rest of the others after a few rows
//      1 |    1 | bits 0-1 CSV delimiter: ',' ';' tab '0'
//        |      | bit 2    no header rows
//        |      | bit 3    a null text of their own (CSV NULL, TSV \N\N)
//        |      | bits 4-5 SQL tables: made, dropped and made, rows only
//        |      | bit 6    JSON of a file per table
//        |      | bit 7    the structure read first and kept by SQL and SQLite
//      2 |  ... | the database file
//
// What counts as a finding, besides a sanitizer report, a hang or an
// exception other than the host's own error: the host's error with exit 1
// (the host itself failed, as when SQLite refuses what the writer made);
// a TSV record that is not one line of one field per column; a CSV that
// does not parse back into one record per row; JSON (a document, or a
// line of JSON Lines) that does not parse; SQL of the SQLite dialect that
// SQLite refuses, or that makes other tables or rows than were written;
// the structure's JSON that does not parse. With the structure, rows that
// break what the database declares (a key, NOT NULL, a check) may stop
// SQLite, as they stop convert: that is no finding.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/csv_writer.h"
#include "formats/json_writer.h"
#include "formats/sql_structure.h"
#include "formats/sql_writer.h"
#include "formats/sqlite_writer.h"
#include "formats/structure_json.h"
#include "formats/tsv_writer.h"
#include "io/file_stream.h"
#include "io/output.h"
#include "mdbfilter/mdbfilter.h"
#include "reading/database_reader.h"
#include "reading/filter_library.h"
#include "reading/structure_reader.h"
#include "system/host_error.h"
#include "text/code_page.h"
#include "text/code_page_detect.h"

namespace {

using namespace mdbhost;

constexpr size_t kControlBytes = 2;
// Rows of a table given to the writers before the rest is passed over, so
// that every input ends quickly; with bit 7 of byte 0, far fewer.
constexpr uint64_t kRowsPerTable = 2000;
constexpr uint64_t kFewRows = 3;

const char *const kCodePages[] = {nullptr,     "windows-1252", "windows-1253", "windows-1251",
                                  "Shift_JIS", "GB2312",       "EUC-KR",       "Big5"};
constexpr BinaryForm kBinaryForms[] = {BinaryForm::kOmit, BinaryForm::kHex, BinaryForm::kBase64,
                                       BinaryForm::kBytes};
constexpr char kDelimiters[] = {',', ';', '\t', '0'};
constexpr SqlWriter::Tables kSqlTables[] = {
    SqlWriter::Tables::kCreate, SqlWriter::Tables::kDropAndCreate, SqlWriter::Tables::kRowsOnly,
    SqlWriter::Tables::kCreate};

[[noreturn]] void Finding(const std::string &what, const std::string &detail = "") {
  // Standard output: the target may run with standard error closed.
  std::printf("finding: %s\n%s\n", what.c_str(), detail.substr(0, 4000).c_str());
  std::fflush(stdout);
  std::abort();
}

struct Control {
  ReadOptions options;
  bool sparse = false;  // bit 7 of byte 0
  CsvOptions csv;
  std::string tsvNull = TsvWriter::kCopyNull;
  SqlWriter::Tables sqlTables = SqlWriter::Tables::kCreate;
  bool jsonPerTable = false;
  bool structure = false;  // bit 7 of byte 1
};

Control ControlOf(const uint8_t *c) {
  Control k;
  const char *codePage = kCodePages[c[0] & 7];
  if (codePage == nullptr) {
    k.options.detectCodePage = CodePageDetectionBuiltIn();
  } else {
    WindowsCodePage page = WindowsCodePageOf(codePage);
    k.options.codePage = page.name;
    k.options.charSet = page.charSet;
    k.options.codePageSource = CodePageSource::kCodePageOption;
  }
  k.options.keepGoing = (c[0] & 0x08) != 0;
  k.options.keepControls = (c[0] & 0x10) != 0;
  k.options.binary = kBinaryForms[(c[0] >> 5) & 3];
  k.options.say = [](const std::string &) {};
  k.sparse = (c[0] & 0x80) != 0;
  k.csv.delimiter = kDelimiters[c[1] & 3];
  k.csv.header = (c[1] & 0x04) == 0;
  if ((c[1] & 0x08) != 0) {
    k.csv.nullText = "NULL";
    k.tsvNull = "\\N\\N";
  }
  k.sqlTables = kSqlTables[(c[1] >> 4) & 3];
  k.jsonPerTable = (c[1] & 0x40) != 0;
  k.structure = (c[1] & 0x80) != 0;
  return k;
}

// One writer and what it has written: one text for the whole file, or a
// text per table for a writer whose file holds one table.
struct Written {
  std::unique_ptr<FormatWriter> writer;  // null: left out
  std::vector<std::string> files;
  std::unique_ptr<Output> out;
  bool perTable = false;

  void Open() {
    files.emplace_back();
    out = std::make_unique<Output>(&files.back(), "memory");
    writer->BeginFile(*out);
  }
  void Close() {
    writer->EndFile(*out);
    out->Flush();
    out.reset();
  }
};

// What a table was given to the writers.
struct TableWritten {
  size_t columns = 0;
  uint64_t rows = 0;
};

// Every table to every writer, and to SQLite in memory.
class Tee : public TableConsumer {
 public:
  Tee(const Control &k, std::vector<Written> &writers, SqliteWriter &sqlite)
      : k_(k), writers_(writers), sqlite_(sqlite) {}

  bool BeginTable(const TableInfo &table) override {
    active_ = !(k_.sparse && table.index % 2 == 1);
    for (Written &w : writers_) {
      if (!w.writer) continue;
      if (!active_) {
        w.writer->PassOver(table);
        continue;
      }
      if (w.perTable) w.Open();
      w.writer->BeginTable(*w.out, table);
    }
    if (!active_) return false;
    sqliteTable_ = sqlite_.BeginTable(table);
    tables.push_back({table.columns.size(), 0});
    return true;
  }
  void Row(const TableInfo &table, Span<const Value> values) override {
    if (!active_ || tables.back().rows >= Limit()) return;
    ++tables.back().rows;
    for (Written &w : writers_) {
      if (w.writer) w.writer->Row(*w.out, table, values);
    }
    if (sqliteTable_) sqlite_.Row(table, values);
  }
  bool PassOverRest(const TableInfo &) override {
    return !active_ || tables.back().rows >= Limit();
  }
  void EndTable(const TableInfo &table) override {
    if (!active_) return;
    active_ = false;
    for (Written &w : writers_) {
      if (!w.writer) continue;
      w.writer->EndTable(*w.out, table);
      if (w.perTable) w.Close();
    }
    sqlite_.EndTable(table);
  }
  std::vector<TableWritten> tables;

 private:
  uint64_t Limit() const { return k_.sparse ? kFewRows : kRowsPerTable; }

  const Control &k_;
  std::vector<Written> &writers_;
  SqliteWriter &sqlite_;
  bool active_ = false;
  bool sqliteTable_ = false;
};

// Indices into the writers, in the order they are made.
enum WriterIndex { kCsv, kTsv, kJson, kJsonLines, kSqlite, kPostgres, kMysql, kWriterCount };

std::vector<Written> MakeWriters(const Control &k) {
  std::vector<Written> w(kWriterCount);
  if (k.options.binary != BinaryForm::kBytes) {
    w[kCsv].writer = std::make_unique<CsvWriter>(k.csv);
    w[kTsv].writer = std::make_unique<TsvWriter>(k.csv.header, k.tsvNull);
    w[kJson].writer = std::make_unique<JsonWriter>(JsonWriter::Form::kDocument, k.jsonPerTable);
    w[kJsonLines].writer = std::make_unique<JsonWriter>(JsonWriter::Form::kLines, k.jsonPerTable);
    w[kJson].perTable = w[kJsonLines].perTable = k.jsonPerTable;
  }
  const Dialect dialects[] = {Dialect::kSqlite, Dialect::kPostgres, Dialect::kMysql};
  for (int d = 0; d < 3; ++d) {
    w[kSqlite + d].writer = std::make_unique<SqlWriter>(dialects[d], k.sqlTables);
  }
  for (Written &each : w) {
    if (each.writer && !each.writer->HoldsSeveralTables()) each.perTable = true;
  }
  return w;
}

// The records of COPY's text format: one per line, its fields split at
// tabs.
void CheckTsv(const std::string &text, const TableWritten &t, bool header) {
  if (t.columns == 0) return;
  uint64_t lines = 0;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    size_t tabs = 0;
    for (size_t i = start; i < end; ++i) tabs += text[i] == '\t' ? 1 : 0;
    if (tabs + 1 != t.columns) Finding("a TSV record of another field count", text);
    ++lines;
  }
  if (start != text.size() || lines != t.rows + (header ? 1 : 0)) {
    Finding("TSV lines other than the records", text);
  }
}

// RFC 4180: fields in quotes may hold anything, a quote doubled.
void CheckCsv(const std::string &text, const TableWritten &t, const CsvOptions &csv) {
  if (t.columns == 0) return;
  uint64_t records = 0;
  size_t fields = 1;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && (i + 1 == text.size() || text[i + 1] != '"')) quoted = false;
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
    } else if (c == '"') {
      quoted = true;
    } else if (c == csv.delimiter) {
      ++fields;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      if (fields != t.columns) Finding("a CSV record of another field count", text);
      ++records;
      fields = 1;
      ++i;
    } else if (c == '\r' || c == '\n') {
      Finding("a line break outside quotes in CSV", text);
    }
  }
  if (quoted || records != t.rows + (csv.header ? 1 : 0)) Finding("CSV records", text);
}

void CheckJson(const Written &json, bool lines) {
  for (const std::string &file : json.files) {
    if (!lines) {
      if (!nlohmann::json::accept(file)) Finding("JSON that does not parse", file);
      continue;
    }
    size_t start = 0;
    for (size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1) {
      if (!nlohmann::json::accept(file.substr(start, end - start))) {
        Finding("a JSON line that does not parse", file.substr(start, end - start));
      }
    }
  }
}

int CountRows(void *total, int, char **values, char **) {
  *static_cast<uint64_t *>(total) += std::strtoull(values[0], nullptr, 10);
  return 0;
}

int CollectNames(void *names, int, char **values, char **) {
  static_cast<std::vector<std::string> *>(names)->push_back(values[0]);
  return 0;
}

// The SQLite dialect's SQL run by SQLite: every table with columns made
// once, every row in it, nothing else.
void CheckSqliteSql(const std::string &sql, const std::vector<TableWritten> &tables,
                    bool structure) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) Finding("no SQLite");
  char *error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string why = error != nullptr ? error : "";
    sqlite3_free(error);
    const bool broken = structure && sqlite3_errcode(db) == SQLITE_CONSTRAINT;
    sqlite3_close(db);
    if (broken) return;  // rows that break a key or a rule
    Finding("SQL that SQLite refuses: " + why, sql);
  }
  std::vector<std::string> names;
  sqlite3_exec(db, "SELECT name FROM sqlite_master WHERE type = 'table'", CollectNames, &names,
               nullptr);
  uint64_t rows = 0, expectedRows = 0;
  size_t expectedTables = 0;
  for (const TableWritten &t : tables) {
    if (t.columns == 0) continue;
    ++expectedTables;
    expectedRows += t.rows;
  }
  for (const std::string &name : names) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    sqlite3_exec(db, ("SELECT count(*) FROM " + quoted + "\"").c_str(), CountRows, &rows, nullptr);
  }
  sqlite3_close(db);
  if (names.size() != expectedTables || rows != expectedRows) {
    Finding("SQL that makes other tables or rows than were written", sql);
  }
}

void Check(const Control &k, const std::vector<Written> &w, const std::vector<TableWritten> &t) {
  if (w[kCsv].writer) {
    if (w[kCsv].files.size() != t.size() || w[kTsv].files.size() != t.size()) {
      Finding("a file per table for CSV and TSV");
    }
    for (size_t i = 0; i < t.size(); ++i) {
      CheckCsv(w[kCsv].files[i], t[i], k.csv);
      CheckTsv(w[kTsv].files[i], t[i], k.csv.header);
    }
    CheckJson(w[kJson], false);
    CheckJson(w[kJsonLines], true);
  }
  if (k.sqlTables != SqlWriter::Tables::kRowsOnly) {
    CheckSqliteSql(w[kSqlite].files[0], t, k.structure);
  }
}

// Whether the host's error is SQLite stopped by rows that break what the
// database declares (see SqliteWriter::ConstraintHint).
bool BrokenRows(const Control &k, const HostError &e) {
  return k.structure && std::string_view(e.what()).find(
                            "the rows break what the database "
                            "declares") != std::string_view::npos;
}

// The structure, read as the commands read it; its JSON parses. The code
// page the pass chose goes to the read after it.
DatabaseStructure StructureOf(const FilterLibrary &library, FileStream &stream,
                              ReadOptions *options) {
  ReadSummary first;
  DatabaseStructure structure = ReadStructure(
      library, stream, "input", *options, [](const std::string &) {}, &first);
  if (!first.codePage.empty()) *options = SameCodePage(*options, first);
  std::string json;
  Output out(&json, "memory");
  WriteStructureJson(out, structure);
  out.Flush();
  if (!nlohmann::json::accept(json)) Finding("structure JSON that does not parse", json);
  return structure;
}

// The passes over the file: the structure's with bit 7 of byte 1, then the
// rows'.
void ReadTables(const FilterLibrary &library, const Control &k, const uint8_t *data, size_t size) {
  std::vector<Written> writers = MakeWriters(k);
  for (Written &w : writers) {
    if (w.writer && !w.perTable) w.Open();
  }
  SqliteWriter sqlite(":memory:", "memory");
  Tee tee(k, writers, sqlite);
  FileStream stream("input", std::vector<uint8_t>(data, data + size));
  ReadOptions options = k.options;
  DatabaseStructure structure;
  std::unique_ptr<SqlStructure> sql[3];
  try {
    if (k.structure) {
      structure = StructureOf(library, stream, &options);
      const Dialect dialects[] = {Dialect::kSqlite, Dialect::kPostgres, Dialect::kMysql};
      for (int d = 0; d < 3; ++d) {
        sql[d] = std::make_unique<SqlStructure>(structure, StructureOptions(), dialects[d], false);
        static_cast<SqlWriter &>(*writers[kSqlite + d].writer).set_structure(sql[d].get(), true);
      }
      sqlite.set_structure(sql[0].get());
    }
    ReadDatabase(library, stream, "input", options, tee);
  } catch (const HostError &e) {
    if (e.code() == ExitCode::kFailure && !BrokenRows(k, e)) {
      Finding(std::string("the host failed: ") + e.what());
    }
    return;  // the file is refused, damaged or incomplete: said, nothing to check
  }
  for (Written &w : writers) {
    if (w.writer && !w.perTable) w.Close();
  }
  sqlite.Commit();
  Check(k, writers, tee.tables);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static FilterLibrary library(&VwGetRtns, "the linked filter");
  if (size < kControlBytes) return 0;
  Control k = ControlOf(data);
  try {
    ReadTables(library, k, data + kControlBytes, size - kControlBytes);
  } catch (const HostError &e) {
    Finding(std::string("the host's error after the read: ") + e.what());
  }
  return 0;
}

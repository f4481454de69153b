// SQL text: CREATE TABLE for each table (after DROP TABLE IF EXISTS when
// asked, or none: rows only, into tables made before) and its rows, in one
// transaction per file. The rows go as each server loads them fastest: for
// PostgreSQL one COPY ... FROM stdin block per table, in COPY's text format
// (the escapes of the TSV writer) and ended by \.; for MySQL and SQLite
// INSERTs of many rows, each at most about kBatchBytes long; or, when asked,
// one INSERT per row in every dialect. Every identifier is quoted and every
// value written as a literal of the dialect (or a field of COPY's text
// format), so nothing in the file can change what a statement does.
#ifndef MDBFILTER_HOST_SQL_WRITER_H
#define MDBFILTER_HOST_SQL_WRITER_H

#include <string>

#include "formats/format_writer.h"
#include "formats/sql_dialect.h"
#include "formats/sql_structure.h"
#include "text/names.h"

namespace mdbhost {

class SqlWriter : public FormatWriter {
 public:
  enum class Tables { kCreate, kDropAndCreate, kRowsOnly };
  explicit SqlWriter(Dialect dialect, Tables tables = Tables::kCreate)
      : dialect_(dialect), tables_(tables) {}

  void BeginFile(Output &out) override;
  // The most bytes of rows one INSERT of many rows takes (a row longer than
  // that goes alone): well within every server's packet limit.
  static constexpr size_t kBatchBytes = 1024 * 1024;

  void BeginTable(Output &out, const TableInfo &table) override;
  void Row(Output &out, const TableInfo &table, Span<const Value> values) override;
  void EndTable(Output &out, const TableInfo &table) override;
  void EndFile(Output &out) override;
  void PassOver(const TableInfo &table) override { TableName(table); }
  const char *extension() const override { return ".sql"; }

  Dialect dialect() const { return dialect_; }
  // The database named in warnings.
  void set_source(const std::string &source) { source_ = source; }
  // What the SQL keeps of the database's structure (sql_structure.h): keys,
  // indexes and comments with each table, foreign keys and saved queries
  // at the end of a file that holds every table (`whole`).
  void set_structure(const SqlStructure *structure, bool whole) {
    structure_ = structure;
    whole_ = whole;
  }
  // The statements that put the tables into a schema of their own (see
  // UseSchemaStatements), written before the transaction.
  void set_useSchema(std::string statements) { useSchema_ = std::move(statements); }
  // One INSERT per row, in every dialect: for tools that cannot run COPY or
  // take statements of many rows.
  void set_insertPerRow(bool on) { insertPerRow_ = on; }

  // A value as a literal of the dialect, appended to out.
  void AppendLiteral(std::string &out, const Value &v) const;

 private:
  // The table's SQL name, unique among the tables of the file.
  std::string TableName(const TableInfo &table);
  // MySQL rows into tables with foreign keys: their checks are off meanwhile.
  bool RowsIntoKeyedTables() const;
  // A row as a line of COPY's text format, appended to line_.
  void AppendCopyRow(Span<const Value> values);
  // Ends the COPY block or the INSERT of many rows that is open.
  void EndRows(Output &out);

  Dialect dialect_;
  Tables tables_;
  std::string source_;
  std::string useSchema_;
  UniqueNames tableNames_;
  const SqlStructure *structure_ = nullptr;
  bool whole_ = false;
  std::string name_;  // the SQL name of the table being written
  bool insertPerRow_ = false;
  // "INSERT INTO ... VALUES " or "COPY ... FROM stdin;\n"; empty for a table
  // without columns.
  std::string rowsPrefix_;
  bool copying_ = false;    // PostgreSQL's rows go as COPY
  bool rowsOpen_ = false;   // a COPY block or an INSERT of many rows is open
  size_t batchLength_ = 0;  // bytes of the open INSERT
  std::string line_;
};

}  // namespace mdbhost

#endif

// SQL text: CREATE TABLE for each table (after DROP TABLE IF EXISTS when
// asked, or none: rows only, into tables made before) and one INSERT per
// row, in one transaction per file. Every identifier is quoted and every value written
// as a literal of the dialect, so nothing in the file can change what a
// statement does.
#ifndef MDBFILTER_HOST_SQL_WRITER_H
#define MDBFILTER_HOST_SQL_WRITER_H

#include <string>

#include "formats/format_writer.h"
#include "formats/sql_dialect.h"
#include "text/names.h"

namespace mdbhost {

class SqlWriter : public FormatWriter {
 public:
  enum class Tables { kCreate, kDropAndCreate, kRowsOnly };
  explicit SqlWriter(Dialect dialect, Tables tables = Tables::kCreate)
      : dialect_(dialect), tables_(tables) {}

  void BeginFile(Output &out) override;
  void BeginTable(Output &out, const TableInfo &table) override;
  void Row(Output &out, const TableInfo &table, Span<const Value> values) override;
  void EndFile(Output &out) override;
  void PassOver(const TableInfo &table) override { TableName(table); }
  const char *extension() const override { return ".sql"; }

  // The database named in warnings.
  void set_source(const std::string &source) { source_ = source; }
  // The statements that put the tables into a schema of their own (see
  // UseSchemaStatements), written before the transaction.
  void set_useSchema(std::string statements) { useSchema_ = std::move(statements); }

  // A value as a literal of the dialect, appended to out.
  void AppendLiteral(std::string &out, const Value &v) const;

 private:
  // The table's SQL name, unique among the tables of the file.
  std::string TableName(const TableInfo &table);

  Dialect dialect_;
  Tables tables_;
  std::string source_;
  std::string useSchema_;
  UniqueNames tableNames_;
  std::string insertPrefix_;  // empty for a table without columns
  std::string line_;
};

}  // namespace mdbhost

#endif

/*
 * Writes tables as an SQL script, one transaction per file. The calls come as BeginFile, then
 * BeginTable, Row and EndTable for each table, then EndFile. BeginTable prepares the head of the
 * row statements in rowsPrefix_; Row writes it when a statement opens, and EndRows closes what is
 * open. An empty rowsPrefix_ marks a table that is left out, and Row and EndTable then do nothing
 * for it. With a structure set, SqlStructure supplies the CREATE TABLE text and what follows the
 * rows and the tables.
 */
#include "formats/sql_writer.h"

#include "formats/tsv_writer.h"
#include "text/terminal.h"

namespace mdbhost {

void SqlWriter::BeginFile(Output &out) {
  // Names are unique within one file, so a new file starts with none taken.
  tableNames_.Clear();
  switch (dialect_) {
    case Dialect::kSqlite:
      out.Write("BEGIN TRANSACTION;\n");
      break;
    case Dialect::kPostgres:
      out.Write("SET client_encoding = 'UTF8';\n" + useSchema_ + "BEGIN;\n");
      break;
    case Dialect::kMysql:
      out.Write(kMysqlSetNames);
      // USE and CREATE DATABASE before the transaction, which they would end.
      out.Write(useSchema_ + "START TRANSACTION;\n");
      break;
  }
  if (RowsIntoKeyedTables()) out.Write("SET FOREIGN_KEY_CHECKS = 0;\n");
}

// BeginFile and EndFile both ask this, and the answer must be the same, or the checks would be
// switched off and not on again.
bool SqlWriter::RowsIntoKeyedTables() const {
  // MySQL checks each row against the foreign keys as it comes, and the
  // tables' rows come table by table: the checks wait for the end.
  return dialect_ == Dialect::kMysql && tables_ == Tables::kRowsOnly && structure_ != nullptr &&
         structure_->HasRelations();
}

// Takes a new name at each call, so it is called once per table. PassOver calls it too: a table
// that is not written still uses up its name, and later ones keep the names they have in
// SqlStructure.
std::string SqlWriter::TableName(const TableInfo &table) {
  return tableNames_.Take(SqlTableName(table.outputName, dialect_), "Table",
                          IdentifierLimit(dialect_));
}

void SqlWriter::BeginTable(Output &out, const TableInfo &table) {
  // Taken before the test for columns, so that a table left out still uses up its name.
  std::string name = TableName(table);
  out.Put('\n');
  rowsPrefix_.clear();
  rowsOpen_ = false;
  if (table.columns.empty()) {
    // No SQL table can be made without a column: the table is left out, and
    // said so on standard error (never in the SQL, where a name could end a
    // comment).
    Warn(NoColumnsLine(source_, table.outputName));
    return;
  }
  if (tables_ == Tables::kDropAndCreate) out.Write(DropTableStatement(name, dialect_));
  if (tables_ != Tables::kRowsOnly) {
    out.Write(structure_ != nullptr ? structure_->CreateTable(table, name)
                                    : CreateTableStatement(table, name, dialect_));
  }
  // EndTable needs the same name again, and a second TableName call would give another.
  name_ = name;
  copying_ = dialect_ == Dialect::kPostgres && !insertPerRow_;
  rowsPrefix_ = (copying_ ? "COPY " : "INSERT INTO ") + QuoteIdentifier(name, dialect_) + " (";
  // The columns are listed by name because in rows-only mode the existing table may have them in
  // another order.
  const std::vector<std::string> columnNames = SqlColumnNames(table, dialect_);
  for (size_t i = 0; i < columnNames.size(); ++i) {
    if (i > 0) rowsPrefix_ += ", ";
    rowsPrefix_ += QuoteIdentifier(columnNames[i], dialect_);
  }
  rowsPrefix_ += copying_ ? ") FROM stdin;\n" : ") VALUES ";
}

void SqlWriter::AppendLiteral(std::string &out, const Value &v) const {
  char number[kNumberRoom];
  switch (v.type) {
    case Value::Type::kNull:
      out += "NULL";
      return;
    case Value::Type::kBoolean:
      // PostgreSQL's BOOLEAN takes no integer; the others take 1 and 0.
      if (dialect_ == Dialect::kPostgres) {
        out += v.integer != 0 ? "TRUE" : "FALSE";
      } else {
        out += v.integer != 0 ? '1' : '0';
      }
      return;
    case Value::Type::kInteger:
      // The Format functions write into number and return the end of what they wrote, which makes
      // the two arguments a range.
      out.append(number, FormatInteger(number, v.integer));
      return;
    case Value::Type::kCurrency:
      out.append(number, FormatCurrency(number, v.integer));
      return;
    case Value::Type::kReal:
      out.append(number, FormatReal(number, v.real));
      return;
    case Value::Type::kDate:
    case Value::Type::kText:
      AppendStringLiteral(out, v.text, dialect_);
      return;
    case Value::Type::kBytes:
      // PostgreSQL takes bytea from hex text; the others a hex literal.
      out += dialect_ == Dialect::kPostgres ? "decode('" : "X'";
      AppendHex(out, v.text);
      out += dialect_ == Dialect::kPostgres ? "','hex')" : "'";
      return;
  }
}

void SqlWriter::AppendCopyRow(Span<const Value> values) {
  char number[kNumberRoom];
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line_ += '\t';
    const Value &v = values[i];
    switch (v.type) {
      case Value::Type::kNull:
        line_ += TsvWriter::kCopyNull;
        break;
      case Value::Type::kBoolean:
        line_ += v.integer != 0 ? 't' : 'f';
        break;
      case Value::Type::kDate:
      case Value::Type::kText:
        AppendCopyField(line_, v.text);
        break;
      case Value::Type::kBytes:
        // bytea's hex form, \x and the digits, its backslash escaped.
        line_ += "\\\\x";
        AppendHex(line_, v.text);
        break;
      case Value::Type::kInteger:
        line_.append(number, FormatInteger(number, v.integer));
        break;
      case Value::Type::kCurrency:
        line_.append(number, FormatCurrency(number, v.integer));
        break;
      case Value::Type::kReal:
        line_.append(number, FormatReal(number, v.real));
        break;
    }
  }
  line_ += '\n';
}

void SqlWriter::Row(Output &out, const TableInfo &, Span<const Value> values) {
  if (rowsPrefix_.empty()) return;
  line_.clear();
  if (copying_) {
    // The head is written with the first row, so a table without rows gets no COPY block.
    if (!rowsOpen_) out.Write(rowsPrefix_);
    rowsOpen_ = true;
    AppendCopyRow(values);
    out.Write(line_);
    return;
  }
  line_ += '(';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line_ += ", ";
    AppendLiteral(line_, values[i]);
  }
  line_ += ')';
  // With 1,048,000 bytes in the batch, a row of 600 would pass 1,048,576, so the INSERT is closed
  // and the row opens a new one. A row over the limit closes the batch before it and is itself
  // closed by the next row.
  if (rowsOpen_ && batchLength_ + line_.size() > kBatchBytes) EndRows(out);
  if (!rowsOpen_) {
    out.Write(rowsPrefix_);
  } else {
    out.Write(",\n");
  }
  out.Write(line_);
  // With one INSERT per row nothing stays open: each row writes the head and its own semicolon.
  rowsOpen_ = !insertPerRow_;
  // Counts the rows alone; the head and the separators between rows come on top.
  batchLength_ = rowsOpen_ ? batchLength_ + line_.size() : 0;
  if (!rowsOpen_) out.Write(";\n");
}

void SqlWriter::EndRows(Output &out) {
  if (!rowsOpen_) return;
  // COPY data ends at a line holding only \. and until then the server reads whatever follows as
  // rows.
  out.Write(copying_ ? "\\.\n" : ";\n");
  rowsOpen_ = false;
  batchLength_ = 0;
}

void SqlWriter::EndTable(Output &out, const TableInfo &table) {
  // The rows must be closed first, or the statements of AfterTable would land inside them.
  EndRows(out);
  if (structure_ == nullptr || rowsPrefix_.empty()) return;
  out.Write(structure_->AfterTable(table, name_, true, tables_ != Tables::kRowsOnly));
}

void SqlWriter::EndFile(Output &out) {
  EndRows(out);
  // Foreign keys are added only when the file holds all tables, since they may name any of them,
  // and not in rows-only mode, where the tables already exist.
  if (structure_ != nullptr && whole_ && tables_ != Tables::kRowsOnly) {
    const std::string end = structure_->AtEnd();
    if (!end.empty()) out.Write("\n" + end);
  }
  out.Write("\nCOMMIT;\n");
  // After COMMIT, as the counterpart of the line in BeginFile, so that the session goes on with
  // its checks.
  if (RowsIntoKeyedTables()) out.Write("SET FOREIGN_KEY_CHECKS = 1;\n");
}

}  // namespace mdbhost

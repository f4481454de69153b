/*
 * Writes the pieces of SQL that differ between SQLite, PostgreSQL and MySQL: quoted names, string
 * literals, column types and whole CREATE TABLE statements. ParseDialect turns a dialect's name
 * into the value the other functions take, and nothing is kept between calls. CreateTableStatement
 * builds each column from QuoteIdentifier and ColumnType but uses the table name as given, so any
 * renaming by SqlTableName has to come first.
 */
#include "sql_dialect.h"

#include <algorithm>

#include "host_error.h"
#include "names.h"

namespace mdbhost {

namespace {

// A date written as text: "YYYY-MM-DD HH:MM:SS".
constexpr uint32_t kDateTextWidth = kDateLength;
// The newer variant describes a variable-length date as text of the date's
// size; such a column must be wide enough for the date written in it.
constexpr uint32_t kDateBytes = 8;
constexpr const char *kSqliteReservedPrefix = "sqlite_";
// Access column types of the integers.
constexpr uint8_t kAccessByte = 2;
constexpr uint8_t kAccessInteger = 3;

}  // namespace

Dialect ParseDialect(std::string_view name) {
  if (name == "sqlite") return Dialect::kSqlite;
  if (name == "postgres" || name == "postgresql") return Dialect::kPostgres;
  if (name == "mysql") return Dialect::kMysql;
  throw HostError(ExitCode::kUsage,
                  "--dialect is sqlite, postgres or mysql, not '" + std::string(name) + "'");
}

std::string QuoteIdentifier(std::string_view name, Dialect dialect) {
  char quote = dialect == Dialect::kMysql ? '`' : '"';
  std::string out(1, quote);
  for (char c : name) {
    out += c;
    // A doubled quote stays part of the name instead of ending it: a"b becomes "a""b".
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

void AppendStringLiteral(std::string &out, std::string_view text, Dialect dialect) {
  out += '\'';
  for (char c : text) {
    if (c == '\'') {
      out += "''";
    } else if (c == '\\' && dialect == Dialect::kMysql) {
      // MySQL by default reads a backslash as the start of an escape, so a single one would change
      // the next character or swallow the closing quote.
      out += "\\\\";
    } else if (c == '\0' && dialect == Dialect::kMysql) {
      out += "\\0";
    } else {
      out += c;
    }
  }
  out += '\'';
}

std::string ColumnType(const ColumnInfo &column, Dialect dialect) {
  const bool sqlite = dialect == Dialect::kSqlite;
  const bool mysql = dialect == Dialect::kMysql;
  switch (column.kind) {
    case FieldKind::kInteger:
      // Byte (0..255) and Integer fit in two bytes; Long and what is not
      // known need four.
      if (!sqlite && column.accessType == kAccessByte)
        return mysql ? "TINYINT UNSIGNED" : "SMALLINT";
      if (!sqlite && column.accessType == kAccessInteger) return "SMALLINT";
      return mysql ? "INT" : "INTEGER";
    case FieldKind::kBoolean:
      return "BOOLEAN";
    case FieldKind::kCurrency:
      // Nineteen digits, four of them decimals, hold any 64-bit count of ten-thousandths, at most
      // 922337203685477.5807.
      return sqlite || mysql ? "DECIMAL(19,4)" : "NUMERIC(19,4)";
    case FieldKind::kSingle:
      return mysql ? "FLOAT" : "REAL";
    case FieldKind::kDouble:
      return sqlite ? "REAL" : mysql ? "DOUBLE" : "DOUBLE PRECISION";
    case FieldKind::kDate:
      return dialect == Dialect::kPostgres ? "TIMESTAMP" : "DATETIME";
    case FieldKind::kText: {
      if (sqlite) return "TEXT";
      uint32_t size = std::max<uint32_t>(column.info.displayArg, 1);
      // A size of 8 gives VARCHAR(19), for ordinary text columns of that size too, since the size
      // alone does not tell them from dates.
      if (size == kDateBytes) size = kDateTextWidth;
      return "VARCHAR(" + std::to_string(size) + ")";
    }
    case FieldKind::kMemo:
      return mysql ? "LONGTEXT" : "TEXT";
    case FieldKind::kEmpty:
      // Joins the binary type below, the fallback for a kind without a type of its own.
      break;
  }
  return sqlite ? "BLOB" : mysql ? "LONGBLOB" : "BYTEA";
}

std::string SqlTableName(std::string_view outputName, Dialect dialect) {
  // SQLite refuses table names with this prefix in any case, hence the folding: SQLite_x becomes
  // t_SQLite_x. A name shorter than seven bytes gives a shorter substr and cannot match.
  if (dialect == Dialect::kSqlite && FoldCase(outputName.substr(0, 7)) == kSqliteReservedPrefix) {
    return "t_" + std::string(outputName);
  }
  return std::string(outputName);
}

std::string CreateTableStatement(const TableInfo &table, std::string_view name, Dialect dialect) {
  std::string s = "CREATE TABLE " + QuoteIdentifier(name, dialect) + " (";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnInfo &c = table.columns[i];
    s += i == 0 ? "\n  " : ",\n  ";
    s += QuoteIdentifier(c.outputName, dialect);
    s += ' ';
    s += ColumnType(c, dialect);
  }
  s += "\n);\n";
  return s;
}

}  // namespace mdbhost

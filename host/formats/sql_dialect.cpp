#include "formats/sql_dialect.h"

#include <algorithm>

#include "system/host_error.h"
#include "text/names.h"
#include "text/terminal.h"
#include "text/value_text.h"

namespace mdbhost {

namespace {

// A date written as text: "YYYY-MM-DD HH:MM:SS".
constexpr uint32_t kDateTextWidth = kDateLength;
// The newer variant describes a variable-length date as text of the date's
// size (8 bytes); the column table tells it from a Text column of that size
// (its values are dates, kDate). When the column table could not be trusted,
// a text of 8 is made wide enough for a date: a wider column loses nothing.
constexpr uint32_t kDateBytes = 8;
constexpr const char *kSqliteReservedPrefix = "sqlite_";
// Access column types of the integers.
constexpr uint8_t kAccessByte = 2;
constexpr uint8_t kAccessInteger = 3;
// MySQL refuses a name that ends in one of these.
constexpr const char *kMysqlTrailingBlanks = " \t\n\v\f\r";
// What MySQL's row can hold: the declared sizes of a row's columns at most
// 65535 bytes, and what the storage engine keeps in the row (each value of
// up to 255 bytes whole, a longer one or a LONGTEXT as a reference of about
// 20 bytes) about half of its 16 KB page, 8126 bytes; both with room to
// spare.
constexpr uint64_t kMysqlMostDeclared = 65500;
constexpr uint64_t kMysqlMostInRow = 8000;
constexpr uint64_t kMysqlShortBytes = 255;
constexpr uint64_t kMysqlLongInRow = 21;

}  // namespace

Dialect ParseDialect(std::string_view name) {
  if (name == "sqlite") return Dialect::kSqlite;
  if (name == "postgres" || name == "postgresql") return Dialect::kPostgres;
  if (name == "mysql") return Dialect::kMysql;
  throw HostError(ExitCode::kUsage,
                  "--dialect is sqlite, postgres or mysql, not '" + std::string(name) + "'");
}

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

void AppendHexByte(std::string &out, unsigned char c) {
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 0xF];
}

// PostgreSQL: a quoted identifier that holds a control character is written
// as U&"..." with the character as \XXXX (and a backslash as \\).
std::string PostgresUnicodeIdentifier(std::string_view name) {
  std::string out = "U&\"";
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (IsControl(c)) {
      out += "\\00";
      AppendHexByte(out, c);
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

// SQLite: a control character leaves the quotes and joins as char(N):
// 'a' || char(10) || 'b'.
void AppendSqliteLiteral(std::string &out, std::string_view text) {
  out += '\'';
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\'') {
      out += "''";
    } else if (IsControl(c)) {
      out += "' || char(" + std::to_string(c) + ") || '";
    } else {
      out += ch;
    }
  }
  out += '\'';
}

// PostgreSQL: an escape string E'...' when the text holds a control
// character (\xHH) or a backslash, so that the literal reads the same
// whatever standard_conforming_strings says; a text value cannot hold U+0000,
// which becomes U+FFFD.
void AppendPostgresLiteral(std::string &out, std::string_view text) {
  bool escaped = false;
  for (char ch : text) escaped = escaped || ch == '\\' || IsControl(static_cast<unsigned char>(ch));
  if (!escaped) {
    out += '\'';
    for (char ch : text) {
      if (ch == '\'') out += '\'';
      out += ch;
    }
    out += '\'';
    return;
  }
  out += "E'";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\'') {
      out += "''";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == 0) {
      out += "\xef\xbf\xbd";
    } else if (IsControl(c)) {
      out += "\\x";
      AppendHexByte(out, c);
    } else {
      out += ch;
    }
  }
  out += '\'';
}

// MySQL: a plain quoted string, the quote doubled, when the text holds no
// backslash and no control character; any other text is written whole as a
// hexadecimal string in UTF-8, which reads the same whether or not the
// server takes backslashes as escapes (NO_BACKSLASH_ESCAPES).
void AppendMysqlLiteral(std::string &out, std::string_view text) {
  for (char ch : text) {
    if (ch == '\\' || IsControl(static_cast<unsigned char>(ch))) {
      out += "_utf8mb4 X'";
      for (char b : text) AppendHexByte(out, static_cast<unsigned char>(b));
      out += '\'';
      return;
    }
  }
  out += '\'';
  for (char ch : text) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  out += '\'';
}

}  // namespace

std::string QuoteIdentifier(std::string_view name, Dialect dialect) {
  if (dialect == Dialect::kPostgres) {
    for (char ch : name) {
      if (IsControl(static_cast<unsigned char>(ch))) return PostgresUnicodeIdentifier(name);
    }
  }
  // SQLite and MySQL take every character but NUL (which no name holds)
  // inside the quotes; only the quote itself is doubled.
  char quote = dialect == Dialect::kMysql ? '`' : '"';
  std::string out(1, quote);
  for (char c : name) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

void AppendStringLiteral(std::string &out, std::string_view text, Dialect dialect) {
  switch (dialect) {
    case Dialect::kSqlite:
      AppendSqliteLiteral(out, text);
      return;
    case Dialect::kPostgres:
      AppendPostgresLiteral(out, text);
      return;
    case Dialect::kMysql:
      AppendMysqlLiteral(out, text);
      return;
  }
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
      if (column.accessType == 0 && size == kDateBytes) size = kDateTextWidth;
      return "VARCHAR(" + std::to_string(size) + ")";
    }
    case FieldKind::kMemo:
      return mysql ? "LONGTEXT" : "TEXT";
    case FieldKind::kEmpty:
      break;
  }
  return sqlite ? "BLOB" : mysql ? "LONGBLOB" : "BYTEA";
}

std::string SqlTableName(std::string_view outputName, Dialect dialect) {
  if (dialect == Dialect::kSqlite && FoldCase(outputName.substr(0, 7)) == kSqliteReservedPrefix) {
    return "t_" + std::string(outputName);
  }
  return SqlName(outputName, dialect);
}

std::string SqlName(std::string_view name, Dialect dialect) {
  if (dialect != Dialect::kMysql) return std::string(name);
  // The cut to the limit may end in a blank again.
  std::string_view kept = name;
  for (int pass = 0; pass < 2; ++pass) {
    size_t end = kept.find_last_not_of(kMysqlTrailingBlanks);
    kept = kept.substr(0, end == std::string_view::npos ? 0 : end + 1);
    if (pass == 0) kept = IdentifierLimit(dialect).Cut(kept);
  }
  return std::string(kept);
}

std::string NoColumnsLine(const std::string &source, std::string_view tableName) {
  return Printable(source) + ": table \"" + Printable(tableName) +
         "\" has no columns; no SQL table is made for it";
}

std::string UseSchemaStatements(std::string_view name, Dialect dialect, bool create) {
  if (dialect == Dialect::kSqlite) {
    throw HostError(ExitCode::kUsage, "--schema-name is for --dialect postgres and mysql");
  }
  const NameLimit limit = IdentifierLimit(dialect);
  if (name.empty() || !limit.Fits(name)) {
    throw HostError(ExitCode::kUsage, "--schema-name takes a name of 1 to " +
                                          std::to_string(limit.count) +
                                          (limit.characters ? " characters" : " bytes"));
  }
  const std::string quoted = QuoteIdentifier(name, dialect);
  if (dialect == Dialect::kPostgres) {
    return (create ? "CREATE SCHEMA IF NOT EXISTS " + quoted + ";\n" : std::string()) +
           "SET search_path TO " + quoted + ";\n";
  }
  return (create ? "CREATE DATABASE IF NOT EXISTS " + quoted + ";\n" : std::string()) + "USE " +
         quoted + ";\n";
}

NameLimit IdentifierLimit(Dialect dialect) {
  constexpr size_t kPostgresBytes = 63;    // NAMEDATALEN - 1
  constexpr size_t kMysqlCharacters = 64;  // NAME_CHAR_LEN
  switch (dialect) {
    case Dialect::kPostgres:
      return kPostgresBytes;
    case Dialect::kMysql:
      return NameLimit::Characters(kMysqlCharacters);
    case Dialect::kSqlite:
      break;
  }
  return NameLimit();
}

std::vector<std::string> SqlColumnNames(const TableInfo &table, Dialect dialect) {
  const NameLimit limit = IdentifierLimit(dialect);
  std::vector<std::string> names;
  names.reserve(table.columns.size());
  bool fits = true;
  for (const ColumnInfo &c : table.columns) {
    names.push_back(SqlName(c.outputName, dialect));
    fits = fits && names.back() == c.outputName && limit.Fits(names.back());
  }
  if (fits) return names;  // the output names are unique already
  UniqueNames taken;
  for (std::string &name : names) name = taken.Take(name, "Column", limit);
  return names;
}

std::string DropTableStatement(std::string_view name, Dialect dialect) {
  return "DROP TABLE IF EXISTS " + QuoteIdentifier(name, dialect) + ";\n";
}

bool MysqlRowTooLarge(const TableInfo &table) {
  uint64_t inRow = 0, declared = 0;
  for (const ColumnInfo &c : table.columns) {
    if (c.kind != FieldKind::kText) {
      inRow += c.kind == FieldKind::kMemo || c.kind == FieldKind::kEmpty ? kMysqlLongInRow : 8;
      declared += 12;
      continue;
    }
    // VARCHAR(N) of utf8mb4 holds up to 4N bytes; the storage keeps a value
    // of more than 255 bytes out of the row when it must.
    uint64_t bytes = 4ull * std::max<uint32_t>(c.info.displayArg, 1);
    inRow += bytes <= kMysqlShortBytes ? bytes + 1 : kMysqlLongInRow;
    declared += bytes + 2;
  }
  return inRow > kMysqlMostInRow || declared > kMysqlMostDeclared;
}

std::string CreateTableStatement(const TableInfo &table, std::string_view name, Dialect dialect) {
  std::string s = "CREATE TABLE " + QuoteIdentifier(name, dialect) + " (";
  const std::vector<std::string> columnNames = SqlColumnNames(table, dialect);
  const bool textAsText = dialect == Dialect::kMysql && MysqlRowTooLarge(table);
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnInfo &c = table.columns[i];
    s += i == 0 ? "\n  " : ",\n  ";
    s += QuoteIdentifier(columnNames[i], dialect);
    s += ' ';
    s += textAsText && c.kind == FieldKind::kText ? std::string("TEXT") : ColumnType(c, dialect);
  }
  // Text in UTF-8 whatever the server's default, compared byte for byte
  // (values as the data holds them).
  s += dialect == Dialect::kMysql ? "\n) DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;\n" : "\n);\n";
  return s;
}

}  // namespace mdbhost

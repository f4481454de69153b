// SQL as three databases read it: identifiers quoted ("name" for SQLite and
// PostgreSQL, `name` for MySQL, the quote character doubled inside), string
// literals in single quotes with the quote doubled (control characters and
// backslashes in each dialect's own escaped form), identifiers no longer
// than the dialect keeps, and a column type that fits each kind of field.
#ifndef MDBFILTER_HOST_SQL_DIALECT_H
#define MDBFILTER_HOST_SQL_DIALECT_H

#include <string>
#include <string_view>
#include <vector>

#include "reading/table_model.h"
#include "text/names.h"

namespace mdbhost {

enum class Dialect { kSqlite, kPostgres, kMysql };

// "sqlite", "postgres" (or "postgresql"), "mysql"; throws HostError (kUsage).
Dialect ParseDialect(std::string_view name);

std::string QuoteIdentifier(std::string_view name, Dialect dialect);
void AppendStringLiteral(std::string &out, std::string_view text, Dialect dialect);
std::string ColumnType(const ColumnInfo &column, Dialect dialect);

// The table's name as a table of this dialect may be called: SQLite keeps
// names that begin with "sqlite_" for itself; see SqlName.
std::string SqlTableName(std::string_view outputName, Dialect dialect);
// A name as the dialect may hold it, before it is made unique: MySQL
// refuses one that ends in a blank (a space, tab or line break), which is
// dropped, also where the cut to IdentifierLimit would leave one.
std::string SqlName(std::string_view name, Dialect dialect);
// What a MySQL script starts with, so that its names and text are read as
// UTF-8 whatever the server's and the client's defaults.
constexpr const char *kMysqlSetNames = "SET NAMES utf8mb4;\n";

// The longest identifier the dialect keeps whole: PostgreSQL cuts longer
// ones to 63 bytes, MySQL refuses more than 64 characters (of any script),
// SQLite has no limit. Longer names are cut, and kept unique, before they are
// used.
NameLimit IdentifierLimit(Dialect dialect);
// The table's columns as this dialect names them: unique, within the limit.
std::vector<std::string> SqlColumnNames(const TableInfo &table, Dialect dialect);

// The warning about a table that SQL output leaves out: it has no columns.
std::string NoColumnsLine(const std::string &source, std::string_view tableName);

// The statements that make the later ones work in the named PostgreSQL
// schema (SET search_path) or MySQL database (USE), after making it when
// missing unless `create` is off (rows only, into tables that exist). The
// name is refused (HostError, kUsage) for SQLite, when empty, or when longer
// than the dialect keeps.
std::string UseSchemaStatements(std::string_view name, Dialect dialect, bool create);

// DROP TABLE IF EXISTS, ended by ";\n" (the same words in every dialect).
std::string DropTableStatement(std::string_view name, Dialect dialect);
// Whether a MySQL row of the table's column types could be larger than
// MySQL takes (a table of many or wide VARCHAR columns in utf8mb4); its
// Text columns are TEXT then.
bool MysqlRowTooLarge(const TableInfo &table);
// CREATE TABLE with every column typed, ended by ";\n".
std::string CreateTableStatement(const TableInfo &table, std::string_view name, Dialect dialect);

}  // namespace mdbhost

#endif

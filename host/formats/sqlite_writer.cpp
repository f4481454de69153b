/*
 * Writes tables straight into an SQLite database file through the library's functions. The
 * constructor opens the file and one transaction; BeginTable creates a table and prepares its
 * INSERT, Row binds and runs it, and EndTable releases it and adds the indexes. Commit ends the
 * transaction and closes the file; without it the destructor only frees the handles. insert_ is
 * non-null exactly while a table is open, and SQLite errors are thrown as HostError.
 */
#include "formats/sqlite_writer.h"

#include "formats/sql_dialect.h"
#include "system/host_error.h"
#include "system/sqlite_calls.h"
#include "text/terminal.h"
#include "text/value_text.h"

namespace mdbhost {

// Units are ten-thousandths. A whole amount is stored as an integer and stays exact at any size.
// Others must have at most 15 digits: 99999999999.9999 is 999999999999999 units and is kept, while
// 100000000000.0001 is 1000000000000001 units, has 16 digits and is not.
bool SqliteKeepsCurrency(int64_t units) {
  constexpr int64_t kUnitsPerWhole = 10000;
  constexpr int64_t kFifteenDigits = 1000000000000000;  // units below this have at most 15
  return units % kUnitsPerWhole == 0 || (units > -kFifteenDigits && units < kFifteenDigits);
}

std::string RoundedCurrencyLine(const std::string &source, std::string_view tableName,
                                uint64_t count) {
  return Printable(source) + ": table \"" + Printable(tableName) + "\": " + std::to_string(count) +
         " currency amounts of more than 15 significant digits kept by SQLite as the nearest "
         "double (the text and SQL outputs keep them exactly)";
}

// The path is what gets opened; name only appears in messages.
SqliteWriter::SqliteWriter(const std::string &path, const std::string &name)
    : sqlite_(SqliteCalls()), name_(name) {
  // Each connection is used by the one thread that made it, so it needs no
  // mutex of its own.
  int rc = sqlite_.sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
  // SQLite normally sets db_ even when opening fails, so that Fail can read the reason from it.
  if (rc != SQLITE_OK) Fail("cannot open");
  // The file is written under a temporary name and renamed when complete, so
  // it needs no journal: an interrupted conversion leaves no file behind.
  Exec("PRAGMA journal_mode = OFF");
  Exec("PRAGMA synchronous = OFF");
  Exec("PRAGMA locking_mode = EXCLUSIVE");
  // One transaction spans all tables, which spares a commit per row. With the journal off SQLite
  // cannot roll it back, so after an error the file is of no use.
  Exec("BEGIN");
}

SqliteWriter::~SqliteWriter() {
  // The statement goes first: sqlite3_close refuses a connection that still has one. After Commit
  // both pointers are null and nothing is left to do.
  if (insert_ != nullptr) sqlite_.sqlite3_finalize(insert_);
  if (db_ != nullptr) sqlite_.sqlite3_close(db_);
}

// Call it right after the failed call, since sqlite3_errmsg describes the latest one on the
// connection.
void SqliteWriter::Fail(const std::string &what) {
  std::string message = name_ + ": SQLite: " + what;
  if (db_ != nullptr) message += std::string(": ") + sqlite_.sqlite3_errmsg(db_) + ConstraintHint();
  throw HostError(ExitCode::kFailure, message);
}

void SqliteWriter::Exec(const std::string &sql) {
  char *error = nullptr;
  if (sqlite_.sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : "failed";
    // The message belongs to SQLite, so it is copied above and then freed with SQLite's own
    // function, which accepts null.
    sqlite_.sqlite3_free(error);
    throw HostError(ExitCode::kFailure, name_ + ": SQLite: " + message + ConstraintHint());
  }
}

// The options are named only when a structure was applied and the latest error is a broken
// constraint; other failures have nothing to do with them.
std::string SqliteWriter::ConstraintHint() const {
  if (structure_ == nullptr || sqlite_.sqlite3_errcode(db_) != SQLITE_CONSTRAINT)
    return std::string();
  return " (the rows break what the database declares; --no-not-null, --no-checks or "
         "--no-indexes leave it out)";
}

// A false return means that nothing was created or prepared, and no rows may follow. The previous
// table must have been ended, because insert_ is overwritten here.
bool SqliteWriter::BeginTable(const TableInfo &table) {
  currencyRounded_ = 0;
  if (table.columns.empty()) return false;  // SQLite has no table without columns
  std::string name = tableNames_.Take(SqlTableName(table.outputName, Dialect::kSqlite));
  Exec(structure_ != nullptr ? structure_->CreateTable(table, name)
                             : CreateTableStatement(table, name, Dialect::kSqlite));
  table_ = name;
  // No columns are named, so the values must come in the table's column order, one for each: three
  // columns give (?, ?, ?).
  std::string sql = "INSERT INTO " + QuoteIdentifier(name, Dialect::kSqlite) + " VALUES (";
  for (size_t i = 0; i < table.columns.size(); ++i) sql += i == 0 ? "?" : ", ?";
  sql += ")";
  if (sqlite_.sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
    Fail("cannot prepare the insert into " + name);
  }
  return true;
}

void SqliteWriter::Row(const TableInfo &table, Span<const Value> values) {
  for (size_t i = 0; i < values.size(); ++i) {
    const Value &v = values[i];
    // SQLite counts parameters from 1.
    int column = static_cast<int>(i + 1);
    switch (v.type) {
      case Value::Type::kNull:
        sqlite_.sqlite3_bind_null(insert_, column);
        break;
      case Value::Type::kInteger:
      case Value::Type::kBoolean:
        sqlite_.sqlite3_bind_int64(insert_, column, v.integer);
        break;
      case Value::Type::kCurrency: {
        // The exact decimal, as text: the column's numeric affinity stores
        // it as an integer when it is whole, else as the nearest double,
        // which gives the amount back only up to 15 significant digits.
        if (!SqliteKeepsCurrency(v.integer)) ++currencyRounded_;
        char number[kNumberRoom];
        const char *end = FormatCurrency(number, v.integer);
        // SQLITE_TRANSIENT makes SQLite copy the text: number goes out of scope before the
        // statement runs.
        sqlite_.sqlite3_bind_text(insert_, column, number, static_cast<int>(end - number),
                                  SQLITE_TRANSIENT);
        break;
      }
      case Value::Type::kReal:
        sqlite_.sqlite3_bind_double(insert_, column, v.real);
        break;
      case Value::Type::kDate:
      case Value::Type::kText:
        // SQLITE_STATIC spares the copy; the text has to stay in place until the step below has
        // run.
        sqlite_.sqlite3_bind_text(insert_, column, v.text.data(), static_cast<int>(v.text.size()),
                                  SQLITE_STATIC);
        break;
      case Value::Type::kBytes:
        sqlite_.sqlite3_bind_blob(insert_, column, v.text.data(), static_cast<int>(v.text.size()),
                                  SQLITE_STATIC);
        break;
    }
  }
  if (sqlite_.sqlite3_step(insert_) != SQLITE_DONE) Fail("cannot insert into " + table.outputName);
  // Makes the statement ready for the next row. The bound values stay, so each row has to bind all
  // columns, nulls included.
  sqlite_.sqlite3_reset(insert_);
}

void SqliteWriter::EndTable(const TableInfo &table) {
  // Null for a table without columns, and when Commit finds no table open.
  if (insert_ == nullptr) return;
  sqlite_.sqlite3_finalize(insert_);
  insert_ = nullptr;
  if (structure_ != nullptr) Exec(structure_->AfterTable(table, table_, true, true));
}

void SqliteWriter::Commit() {
  // Releases a statement that is still open, as the COMMIT and the close need. The empty TableInfo
  // has no columns, so AfterTable returns no SQL: a table gets its indexes only from its own
  // EndTable call.
  EndTable(TableInfo());
  Exec("COMMIT");
  if (sqlite_.sqlite3_close(db_) != SQLITE_OK) Fail("cannot close");
  // Keeps the destructor from closing the connection a second time.
  db_ = nullptr;
}

}  // namespace mdbhost

// An SQLite database with every table of the file: typed columns, one
// prepared INSERT per table, all of it in one transaction.
#ifndef MDBFILTER_HOST_SQLITE_WRITER_H
#define MDBFILTER_HOST_SQLITE_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/sql_structure.h"
#include "reading/table_model.h"
#include "text/names.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mdbhost {
struct SqliteCallTable;
}

namespace mdbhost {

class SqliteWriter : public TableConsumer {
 public:
  // Opens (creates) the database at path; `name` is the one error lines use.
  SqliteWriter(const std::string &path, const std::string &name);
  ~SqliteWriter() override;
  SqliteWriter(const SqliteWriter &) = delete;
  SqliteWriter &operator=(const SqliteWriter &) = delete;

  // What the file keeps of the database's structure (sql_structure.h): keys
  // and foreign keys with each table, its indexes after its rows.
  void set_structure(const SqlStructure *structure) { structure_ = structure; }

  bool BeginTable(const TableInfo &table) override;
  void Row(const TableInfo &table, Span<const Value> values) override;
  void EndTable(const TableInfo &table) override;
  // Commits the transaction and closes the database.
  void Commit();
  // Currency amounts of the last table begun that SQLite holds only to the
  // nearest double (see SqliteKeepsCurrency).
  uint64_t currencyRounded() const { return currencyRounded_; }

 private:
  void Exec(const std::string &sql);
  // After a failed statement: how to leave out the constraint it broke.
  std::string ConstraintHint() const;
  [[noreturn]] void Fail(const std::string &what);

  const SqliteCallTable &sqlite_;
  std::string name_;
  sqlite3 *db_ = nullptr;
  sqlite3_stmt *insert_ = nullptr;
  const SqlStructure *structure_ = nullptr;
  std::string table_;  // the SQL name of the table being written
  UniqueNames tableNames_;
  uint64_t currencyRounded_ = 0;
};

// Whether SQLite's numeric affinity keeps an amount (in ten-thousandths)
// exactly: a whole amount becomes an integer; any other is kept as a double,
// which gives back at most 15 significant digits.
bool SqliteKeepsCurrency(int64_t units);
// The line that says how many of a table's amounts SQLite rounded.
std::string RoundedCurrencyLine(const std::string &source, std::string_view tableName,
                                uint64_t count);

}  // namespace mdbhost

#endif

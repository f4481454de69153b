#include "system/sqlite_calls.h"

namespace mdbhost {

namespace {

SqliteCallTable LoadSqlite() {
  SqliteCallTable calls;
#ifdef MDBFILTER_HOST_SQLITE_FILE
  LateLibrary library = LoadLateLibrary(MDBFILTER_HOST_SQLITE_FILE, "SQLite output");
  MDBHOST_SQLITE_CALLS(MDBHOST_FIND_CALL)
#else
  MDBHOST_SQLITE_CALLS(MDBHOST_TAKE_CALL)
#endif
  // SQLite keeps statistics of its memory under one mutex of the process,
  // which every allocation and free of every connection takes: convert's
  // workers, each writing a database of its own, would spend their time
  // waiting for it. The host reads none of them. (In a process that used
  // SQLite before, the call is refused and SQLite stays as it is.)
  calls.sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  return calls;
}

}  // namespace

const SqliteCallTable &SqliteCalls() {
  static const SqliteCallTable calls = LoadSqlite();
  return calls;
}

}  // namespace mdbhost

// The calls of SQLite the host makes (see late_library.h): SqliteCalls()
// loads SQLite at its first call and turns its memory statistics off before
// any connection is made.
#ifndef MDBFILTER_HOST_SQLITE_CALLS_H
#define MDBFILTER_HOST_SQLITE_CALLS_H

#include <sqlite3.h>

#include "system/late_library.h"

// clang-format off
#define MDBHOST_SQLITE_CALLS(X) \
  X(sqlite3_config)             \
  X(sqlite3_open_v2)            \
  X(sqlite3_close)              \
  X(sqlite3_errmsg)             \
  X(sqlite3_errcode)            \
  X(sqlite3_exec)               \
  X(sqlite3_free)               \
  X(sqlite3_prepare_v2)         \
  X(sqlite3_finalize)           \
  X(sqlite3_bind_null)          \
  X(sqlite3_bind_int64)         \
  X(sqlite3_bind_double)        \
  X(sqlite3_bind_text)          \
  X(sqlite3_bind_blob)          \
  X(sqlite3_step)               \
  X(sqlite3_reset)
// clang-format on

namespace mdbhost {

struct SqliteCallTable {
  MDBHOST_SQLITE_CALLS(MDBHOST_CALL_MEMBER)
};

// Throws HostError (kFailure) when SQLite cannot be loaded.
const SqliteCallTable &SqliteCalls();

}  // namespace mdbhost

#endif

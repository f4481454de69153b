// What a command can end with: the exit codes of `mdbfilter`, and the one
// error type that carries a code and a message naming the file.
#ifndef MDBFILTER_HOST_HOST_ERROR_H
#define MDBFILTER_HOST_HOST_ERROR_H

#include <stdexcept>
#include <string>

namespace mdbhost {

// Listed in the usage text; keep the two in step.
enum class ExitCode : int {
  kOk = 0,
  kFailure = 1,        // the host itself failed: writing, SQLite, loading the filter
  kUsage = 2,          // a bad command line
  kCannotRead = 3,     // the database file is missing or cannot be read
  kNoSuchTable = 4,    // a table named on the command line is not in the file
  kOutputExists = 5,   // convert: the output exists and --force was not given
  kNotThisFormat = 9,  // not a database of the 2048-byte-page layout
  kNoUserTables = 10,  // a database without user tables
  kDamaged = 11,       // the reader gave up on a damaged file
  kIncomplete = 12,    // the file lacks what the reading needed: cut off, or changed
};

class HostError : public std::runtime_error {
 public:
  HostError(ExitCode code, const std::string &message) : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

}  // namespace mdbhost

#endif

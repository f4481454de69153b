// Running the built `mdbfilter` in the host's tests: a scratch folder per
// test, the program's exit code and both its outputs, databases for the
// replaying stand-in filter, and a look into SQLite files.
#ifndef MDBFILTER_TESTS_HOST_CLI_HARNESS_H
#define MDBFILTER_TESTS_HOST_CLI_HARNESS_H

#include <string>
#include <vector>

namespace clitest {

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs mdbfilter with the arguments (each passed as it is), standard input
// read from the path given.
Result RunCli(const std::vector<std::string> &args, const std::string &input = "/dev/null");
// The same with the replaying stand-in filter (--filter put first).
Result RunReplay(std::vector<std::string> args);

// A fresh folder for one test, removed with the object.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  const std::string &dir() const { return dir_; }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  // Names in the folder (not recursive), sorted.
  std::vector<std::string> List(const std::string &sub = "") const;

 private:
  std::string dir_;
};

// A database for the stand-in filter: seven pages that pass the host's
// identification, then the script (trace lines).
void WriteReplayDatabase(const std::string &path, const std::string &script);
void WriteFile(const std::string &path, const std::string &bytes);
// Writes a database from a description with the fixture writer; false when
// this build has none (the test then skips).
bool WriteFixture(const std::string &path, const std::string &description);
std::string ReadFile(const std::string &path);
std::vector<std::string> Lines(const std::string &text);

// Runs an SQL query on an SQLite file and answers one line per row, values
// joined with '|' (NULL for a null), like the sqlite3 shell's list mode.
std::string Query(const std::string &database, const std::string &sql);
// Runs SQL text (several statements) on a fresh in-memory database, then
// the query; answers "error: ..." when the text is refused.
std::string ExecuteThenQuery(const std::string &sqlText, const std::string &query);

std::string SharedDir();  // "" when the shared folder is absent
bool RealFilterReads();   // the built filter gives v1_basic.mdb its expected trace

}  // namespace clitest

#endif

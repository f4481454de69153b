/*
 * Runs programs through the shell and looks at what they leave behind. A run sends both outputs to
 * files in a scratch folder of its own, reads them back into a Result and lets the folder go on
 * return. The replay variant only adds the filter option before taking the same path. The SQLite
 * helpers share one row callback and report failures as text beginning with "error: ", so a test
 * can compare any outcome as a string.
 */
#include "rig/cli_harness.h"

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace clitest {

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell leaves every character alone except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Together with the process id this keeps folder names apart, both within one process and between
// test processes running at once.
std::atomic<int> g_scratchCounter{0};

// Returning 0 tells sqlite3_exec to go on; another value would abort the query.
int AppendRow(void *arg, int columns, char **values, char **) {
  std::string &out = *static_cast<std::string *>(arg);
  for (int i = 0; i < columns; ++i) {
    if (i > 0) out += '|';
    out += values[i] != nullptr ? values[i] : "NULL";
  }
  out += '\n';
  return 0;
}

}  // namespace

Result RunCli(const std::vector<std::string> &args, const std::string &input) {
  Scratch io;
  std::string command = ShellQuote(MDBFILTER_CLI);
  for (const std::string &a : args) command += " " + ShellQuote(a);
  command += " >" + ShellQuote(io.Path("out")) + " 2>" + ShellQuote(io.Path("err")) + " <" +
             ShellQuote(input);
  int status = std::system(command.c_str());
  Result r;
  // WEXITSTATUS has a meaning only after a normal exit; -1 covers the rest, including a shell that
  // could not be started.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(io.Path("out"));
  r.err = ReadFile(io.Path("err"));
  return r;
}

// {"trace", "a.mdb"} becomes {"trace", "--filter", the filter, "a.mdb"}; an empty list gets the
// pair at its start.
Result RunReplay(std::vector<std::string> args) {
  // Options follow the command's name.
  args.insert(args.begin() + (args.empty() ? 0 : 1), {"--filter", MDBREPLAY_FILTER});
  return RunCli(args);
}

Scratch::Scratch() {
  dir_ = (fs::temp_directory_path() /
          ("mdbfilter-host-" + std::to_string(getpid()) + "-" + std::to_string(g_scratchCounter++)))
             .string();
  // A process id can come round again, so leftovers under the same name are cleared first.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

Scratch::~Scratch() {
  std::error_code ec;
  // The error_code form does not throw on a failed removal; an exception leaving a destructor
  // would end the test program.
  fs::remove_all(dir_, ec);
}

std::vector<std::string> Scratch::List(const std::string &sub) const {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(sub.empty() ? dir_ : Path(sub))) {
    names.push_back(e.path().filename().string());
  }
  // Directory order is unspecified, so sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool WriteFixture(const std::string &path, const std::string &description) {
  const std::string tool = MDBFIXTURE_TOOL;
  if (tool.empty()) return false;
  std::string text = path + ".txt";
  WriteFile(text, description);
  std::string command = ShellQuote(tool) + " " + ShellQuote(text) + " " + ShellQuote(path);
  return std::system(command.c_str()) == 0;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteReplayDatabase(const std::string &path, const std::string &script) {
  constexpr size_t kPage = 2048;
  std::string file(7 * kPage, '\0');
  // Pages 3 and 4 name the first row pages of the two catalogs (5 and 6),
  // each holding one row.
  file[3 * kPage + 12] = 5;
  file[4 * kPage + 12] = 6;
  file[5 * kPage + 8] = 1;
  file[6 * kPage + 8] = 1;
  // The script's length, and the script padded to whole pages.
  for (int i = 0; i < 4; ++i) file[i] = static_cast<char>((script.size() >> (8 * i)) & 0xFF);
  std::string padded = script;
  // Rounds up: 2049 bytes take 4096, and an empty script adds no page.
  padded.resize((script.size() + kPage - 1) / kPage * kPage, '\0');
  WriteFile(path, file + padded);
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Query(const std::string &database, const std::string &sql) {
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can hand out a handle even when the open fails, and it must be closed too.
    sqlite3_close(db);
    return "error: cannot open " + database;
  }
  std::string out;
  char *error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), AppendRow, &out, &error) != SQLITE_OK) {
    out = std::string("error: ") + (error != nullptr ? error : "?");
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return out;
}

std::string ExecuteThenQuery(const std::string &sqlText, const std::string &query) {
  sqlite3 *db = nullptr;
  // The query runs only when the whole text was accepted; an error in either replaces any rows
  // gathered.
  sqlite3_open(":memory:", &db);
  std::string out;
  char *error = nullptr;
  if (sqlite3_exec(db, sqlText.c_str(), nullptr, nullptr, &error) != SQLITE_OK ||
      sqlite3_exec(db, query.c_str(), AppendRow, &out, &error) != SQLITE_OK) {
    out = std::string("error: ") + (error != nullptr ? error : "?");
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return out;
}

std::string SharedDir() {
#ifdef MDBFILTER_SHARED_DIR
  if (fs::exists(fs::path(MDBFILTER_SHARED_DIR) / "conformance-next" / "README.md")) {
    return MDBFILTER_SHARED_DIR;
  }
#endif
  return std::string();
}

bool RealFilterReads() {
  // A static local, so the program runs at most once per test process and later calls reuse the
  // answer.
  static const bool reads = [] {
    std::string shared = SharedDir();
    if (shared.empty()) return false;
    Result r = RunCli({"trace", shared + "/conformance-next/v1_basic.mdb"});
    return r.out == ReadFile(shared + "/conformance-next/v1_basic.trace");
  }();
  return reads;
}

}  // namespace clitest

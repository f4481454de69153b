/*
 * Builds shell command lines to set up, start, query and stop the servers, and judges them by exit
 * status. Start makes the scratch folder and hands over to the subclass's Create, which fills the
 * data folder, launches the server and sets started_. Statement and Script only return argument
 * lists; Query quotes the former for the shell and runs it. The subclass destructors call Stop
 * before the base destructor deletes the folder holding the data, socket and log.
 */
#include "throwaway_servers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace bench {
namespace {

namespace fs = std::filesystem;

// A single quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool OnPath(const char *program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// What a shell command printed (standard output and error), and whether it
// succeeded.
bool Capture(const std::string &command, std::string *output) {
  output->clear();
  std::FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return false;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
  // A command killed by a signal counts as failed, like one with a nonzero exit.
  int status = pclose(p);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadLog(const std::string &path) {
  std::string out;
  Capture("tail -n 20 " + Quote(path), &out);
  return out;
}

// The folder of PostgreSQL's server programs: PATH's, else the newest
// Debian one, else "-".
std::string PostgresPrograms() {
  // The result is put straight before a program name, so it is empty or ends in a slash.
  if (OnPath("initdb") && OnPath("pg_ctl")) return std::string();
  std::string found = "-";
  std::error_code ec;
  for (const auto &e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    if (fs::exists(e.path() / "bin" / "initdb")) found = (e.path() / "bin").string() + "/";
  }
  return found;
}

}  // namespace

// dir_ is empty when Start never made a folder. The error code overload keeps a failed removal
// from throwing out of the destructor.
ThrowawayServer::~ThrowawayServer() {
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

bool ThrowawayServer::Start(std::string *problem) {
  char pattern[] = "/tmp/mdbbench-server-XXXXXX";
  if (!mkdtemp(pattern)) {
    *problem = "cannot make a scratch folder";
    return false;
  }
  // Set before Create, so the destructor removes the folder even when Create fails halfway.
  dir_ = pattern;
  return Create(problem);
}

// Output of a successful command is dropped. A failure is never empty, even from a silent command,
// because the text begins with the command itself.
std::string ThrowawayServer::Run(const std::string &command) const {
  std::string output;
  if (Capture(command, &output)) return std::string();
  return command + ": " + output;
}

bool ThrowawayServer::Query(const std::string &sql, std::string *output) const {
  std::string command;
  for (const std::string &a : Statement(sql)) command += Quote(a) + " ";
  // With /dev/null as its input the client cannot consume the caller's standard input.
  return Capture(command + "</dev/null", output);
}

// ---- PostgreSQL -------------------------------------------------------------

PostgresServer::PostgresServer() : programs_(PostgresPrograms()) {}

// Stop has to run here: by the time the base destructor runs, the override and programs_ are gone.
PostgresServer::~PostgresServer() {
  Stop();
}

std::string PostgresServer::Missing() const {
  if (programs_ == "-") return "no PostgreSQL server programs (initdb, pg_ctl)";
  if (!OnPath("psql")) return "no psql";
  if (geteuid() == 0 && std::system("id postgres >/dev/null 2>&1") != 0) {
    return "run as root, and no postgres user to run the server as";
  }
  return std::string();
}

bool PostgresServer::Create(std::string *problem) {
  if (geteuid() == 0) {
    // mkdtemp leaves the folder open to its owner alone, so it must change hands before initdb
    // runs as postgres.
    as_ = "runuser -u postgres -- ";
    *problem = Run("chown postgres " + Quote(dir_));
    if (!problem->empty()) return false;
  }
  const std::string data = dir_ + "/data";
  *problem = Run(as_ + programs_ + "initdb -D " + Quote(data) +
                 " -A trust -U pg -E UTF8 --locale=C --no-sync");
  if (!problem->empty()) return false;
  // These pass through pg_ctl as one quoted -o argument. The -k folder is the one the clients name
  // with -h, where a leading slash means a socket folder.
  const std::string settings =
      "-c listen_addresses= -c fsync=off -c synchronous_commit=off "
      "-c full_page_writes=off -k " +
      dir_;
  *problem = Run(as_ + programs_ + "pg_ctl -D " + Quote(data) + " -l " + Quote(dir_ + "/log") +
                 " -w -o " + Quote(settings) + " start");
  if (!problem->empty()) {
    *problem += ReadLog(dir_ + "/log");
    return false;
  }
  started_ = true;
  return true;
}

void PostgresServer::Stop() {
  // Makes a second call harmless, such as the destructor's after an explicit Stop.
  if (!started_) return;
  Run(as_ + programs_ + "pg_ctl -D " + Quote(dir_ + "/data") + " -m immediate stop");
  started_ = false;
}

std::vector<std::string> PostgresServer::Statement(const std::string &sql) const {
  return {"psql", "-X", "-q", "-A",       "-t", "-v", "ON_ERROR_STOP=1", "-h", dir_,
          "-U",   "pg", "-d", "postgres", "-c", sql};
}

// Without ON_ERROR_STOP psql would carry on after a failed statement in a script and still exit
// with 0.
std::vector<std::string> PostgresServer::Script() const {
  return {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", dir_, "-U", "pg", "-d", "postgres"};
}

// ---- MariaDB ----------------------------------------------------------------

MariadbServer::~MariadbServer() {
  Stop();
}

std::string MariadbServer::Missing() const {
  if (!OnPath("mariadbd") && !fs::exists("/usr/sbin/mariadbd")) return "no mariadbd";
  if (!OnPath("mariadb-install-db")) return "no mariadb-install-db";
  if (!OnPath("mariadb")) return "no mariadb client";
  if (geteuid() == 0 && std::system("id mysql >/dev/null 2>&1") != 0) {
    return "run as root, and no mysql user to run the server as";
  }
  return std::string();
}

bool MariadbServer::Create(std::string *problem) {
  // A temporary folder of its own: servers that share /tmp may take the
  // same names for their temporary tables.
  const std::string tmp = dir_ + "/tmp";
  std::error_code ec;
  fs::create_directories(tmp, ec);
  std::string own;  // the flags both programs take
  if (geteuid() == 0) {
    own = " --user=mysql";
    *problem = Run("chown -R mysql " + Quote(dir_));
    if (!problem->empty()) return false;
  }
  const std::string data = dir_ + "/data";
  own += " --tmpdir=" + Quote(tmp);
  *problem = Run("mariadb-install-db --no-defaults --datadir=" + Quote(data) + own +
                 " --auth-root-authentication-method=normal --skip-test-db");
  if (!problem->empty()) return false;
  const std::string server = OnPath("mariadbd") ? "mariadbd" : "/usr/sbin/mariadbd";
  // Started in the background; ready once the client can reach it.
  *problem = Run(server + " --no-defaults --datadir=" + Quote(data) + own + " --socket=" +
                 Quote(dir_ + "/socket") + " --skip-networking --pid-file=" + Quote(dir_ + "/pid") +
                 " --log-error=" + Quote(dir_ + "/log") +
                 " --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0"
                 " --innodb-buffer-pool-size=512M --local-infile=1 >/dev/null 2>&1 &");
  // An empty result only means the shell launched the job; a server that dies at once shows up in
  // the loop below. Its output goes to /dev/null because an inherited pipe would keep Capture
  // reading until the server exits.
  if (!problem->empty()) return false;
  // Set before the server answers, so that Stop also ends one that misses the deadline.
  started_ = true;
  const std::string create = "mariadb --no-defaults --socket=" + Quote(dir_ + "/socket") +
                             " -u root -e 'CREATE DATABASE IF NOT EXISTS bench'";
  // The probe also creates the database that Statement and Script connect to. 300 pauses of 100 ms
  // make the 30 s, with the clients' own running time on top.
  for (int i = 0; i < 300; ++i) {
    if (Run(create).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  *problem = "mariadbd did not answer within 30 s: " + ReadLog(dir_ + "/log");
  return false;
}

void MariadbServer::Stop() {
  if (!started_) return;
  // The server's own shutdown; then, should it still run, the process it
  // wrote into its pid file.
  Run("mariadb-admin --no-defaults --socket=" + Quote(dir_ + "/socket") + " -u root shutdown");
  // If the pid file is gone, cat fails, the assignment takes over that status and kill is skipped.
  Run("pid=$(cat " + Quote(dir_ + "/pid") + " 2>/dev/null) && kill \"$pid\" 2>/dev/null; true");
  started_ = false;
}

// --no-defaults has to be the first option. -N and -B leave bare, tab-separated values without
// column names.
std::vector<std::string> MariadbServer::Statement(const std::string &sql) const {
  return {"mariadb",
          "--no-defaults",
          "--socket=" + dir_ + "/socket",
          "-u",
          "root",
          "--local-infile=1",
          "-N",
          "-B",
          "-e",
          sql,
          "bench"};
}

std::vector<std::string> MariadbServer::Script() const {
  return {"mariadb", "--no-defaults", "--socket=" + dir_ + "/socket", "-u", "root", "bench"};
}

}  // namespace bench

// Database servers made for one benchmark run and thrown away after it: a
// PostgreSQL cluster or a MariaDB data folder in a scratch folder of their
// own under /tmp, reached through a Unix socket there, no TCP, nothing
// written to disk that is not needed (fsync off, the log flushed lazily).
// Run as root, the server runs as its system user (postgres, mysql), as the
// servers refuse to run as root; the clients connect as the servers' own
// administrators.
#ifndef MDBFILTER_BENCH_THROWAWAY_SERVERS_H
#define MDBFILTER_BENCH_THROWAWAY_SERVERS_H

#include <string>
#include <vector>

namespace bench {

class ThrowawayServer {
 public:
  virtual ~ThrowawayServer();
  ThrowawayServer(const ThrowawayServer &) = delete;
  ThrowawayServer &operator=(const ThrowawayServer &) = delete;

  // "" when the server's programs are installed, else what is missing.
  virtual std::string Missing() const = 0;
  // Makes the data folder and starts the server; false with *problem set.
  bool Start(std::string *problem);
  virtual void Stop() = 0;

  // The client running the SQL statements of `sql`, its standard input free
  // for data (COPY FROM STDIN, LOAD DATA LOCAL gets a file name).
  virtual std::vector<std::string> Statement(const std::string &sql) const = 0;
  // The client reading its statements from standard input.
  virtual std::vector<std::string> Script() const = 0;
  // Runs statements: true with what they printed in *output (one value a
  // line), or false with the client's messages there.
  bool Query(const std::string &sql, std::string *output) const;

 protected:
  ThrowawayServer() = default;
  virtual bool Create(std::string *problem) = 0;
  std::string Run(const std::string &command) const;  // "" or the failure
  std::string dir_;                                   // the scratch folder; the socket lies in it
  std::string as_;                                    // "runuser -u USER -- " when run as root
  bool started_ = false;
};

class PostgresServer : public ThrowawayServer {
 public:
  PostgresServer();
  ~PostgresServer() override;
  std::string Missing() const override;
  void Stop() override;
  std::vector<std::string> Statement(const std::string &sql) const override;
  std::vector<std::string> Script() const override;

 protected:
  bool Create(std::string *problem) override;

 private:
  std::string programs_;  // the folder of initdb and pg_ctl ("" on PATH)
};

class MariadbServer : public ThrowawayServer {
 public:
  ~MariadbServer() override;
  std::string Missing() const override;
  void Stop() override;
  std::vector<std::string> Statement(const std::string &sql) const override;
  std::vector<std::string> Script() const override;

 protected:
  bool Create(std::string *problem) override;
};

}  // namespace bench

#endif

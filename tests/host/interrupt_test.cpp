// An interrupted run leaves nothing behind: SIGINT and SIGTERM remove the
// temporary files of outputs not yet complete and end the run with 130 or
// 143 (a convert of several files once every worker has stopped); any later
// run that writes the same output removes what a killed run could not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rig/cli_harness.h"
#include "rig/script.h"

namespace {

using namespace clitest;

Script OneTable() {
  Script s;
  s.Open(0).Section("T", {IntegerField("n")}).Int(1).Record().End();
  return s;
}

// mdbfilter started with standard input from a path (a FIFO the test holds
// open: the child opens it and waits for this process to open the other
// end, which is why the child is forked rather than spawned).
pid_t Start(const std::vector<std::string> &args, const std::string &input) {
  std::vector<std::string> all = {MDBFILTER_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input.c_str(), O_RDONLY);
    int err = open("/dev/null", O_WRONLY);
    if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

bool WaitFor(const std::function<bool()> &done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Interrupt, ASignalRemovesTheTemporaryFilesAndEndsWithItsStatus) {
  Scratch scratch;
  std::string db = scratch.Path("db.mdb");
  WriteReplayDatabase(db, OneTable().text());
  const std::string bytes = ReadFile(db);
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    std::string fifo = scratch.Path("in-" + std::to_string(signal));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string out = scratch.Path("out-" + std::to_string(signal));
    mkdir(out.c_str(), 0755);
    // The database comes on standard input and stops half-way: the output's
    // temporary file is there, the conversion waits for the rest.
    pid_t pid =
        Start({"convert", "--filter", MDBREPLAY_FILTER, "-", "-o", out + "/db.sqlite"}, fifo);
    ASSERT_GT(pid, 0);
    int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, bytes.data(), bytes.size() / 2),
              static_cast<ssize_t>(bytes.size() / 2));
    EXPECT_TRUE(WaitFor([&] { return scratch.List("out-" + std::to_string(signal)).size() == 1; }))
        << "the temporary file appears";
    ASSERT_EQ(kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_TRUE(scratch.List("out-" + std::to_string(signal)).empty()) << "nothing is left";
  }
}

TEST(Interrupt, AnyRunThatWritesAnOutputRemovesTheTemporaryFilesOfAKilledRun) {
  // OUT stands for the output's folder.
  struct Case {
    const char *what;
    std::vector<std::string> args;
    const char *name;  // of the output in OUT
  };
  const std::vector<Case> cases = {
      {"convert -o", {"convert", "DB", "-o", "OUT/db.sqlite"}, "db.sqlite"},
      {"convert --output-dir", {"convert", "DB", "--output-dir", "OUT"}, "db.sqlite"},
      {"export -o", {"export", "DB", "-o", "OUT/t.csv"}, "t.csv"},
      {"export --output-dir", {"export", "DB", "--output-dir", "OUT", "-f", "json"}, "T.json"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    std::string db = scratch.Path("db.mdb");
    WriteReplayDatabase(db, OneTable().text());
    mkdir(scratch.Path("out").c_str(), 0755);
    // A run that was killed (its process is gone), one that still runs (this
    // test), a file of another output, and one of another output whose name
    // begins alike.
    const std::string name = c.name,
                      live = "." + name + ".partial-" + std::to_string(getpid()) + "-0",
                      alike = "." + name + ".partial-2147483646-0.x.partial-1-0";
    for (const std::string &p : {"." + name + ".partial-2147483646-0", live,
                                 std::string(".other.sqlite.partial-2147483646-0"), alike}) {
      WriteFile(scratch.Path("out/" + p), "partial");
    }
    std::vector<std::string> args;
    for (const std::string &a : c.args) {
      args.push_back(a == "DB"                     ? db
                     : a.compare(0, 3, "OUT") == 0 ? scratch.Path("out") + a.substr(3)
                                                   : a);
    }
    Result r = RunReplay(args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> left = {live, ".other.sqlite.partial-2147483646-0", alike, name};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(scratch.List("out"), left);
  }
}

TEST(Interrupt, AKilledRunLeavesWhatTheNextRunRemoves) {
  // The database comes on standard input and stops half-way: the output's
  // temporary file is there when the run is killed.
  Scratch scratch;
  std::string db = scratch.Path("db.mdb");
  WriteReplayDatabase(db, OneTable().text());
  const std::string bytes = ReadFile(db);
  std::string fifo = scratch.Path("in");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  mkdir(scratch.Path("out").c_str(), 0755);
  const std::string out = scratch.Path("out/db.sqlite");
  pid_t pid = Start({"convert", "--filter", MDBREPLAY_FILTER, "-", "-o", out}, fifo);
  ASSERT_GT(pid, 0);
  int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, bytes.data(), bytes.size() / 2), static_cast<ssize_t>(bytes.size() / 2));
  EXPECT_TRUE(WaitFor([&] { return scratch.List("out").size() == 1; }));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(writer);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(scratch.List("out").size(), 1u) << "the killed run left its temporary file";

  // A later run of the same output, --force or not.
  Result r = RunReplay({"convert", db, "-o", out});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(scratch.List("out"), std::vector<std::string>{"db.sqlite"});
}

TEST(Interrupt, AConvertOfSeveralFilesStopsEveryWorkerAndLeavesNoHalfDoneFile) {
  // Files enough that the workers are still busy when the signal comes.
  constexpr int kRows = 30000, kFiles = 24;
  Scratch scratch;
  Script script;
  script.Open(0).Section("T", {IntegerField("n"), TextField("s")});
  for (int i = 0; i < kRows; ++i) script.Int(i).Text("row").Record();
  script.End();
  const std::string out = scratch.Path("out");
  mkdir(out.c_str(), 0755);
  std::vector<std::string> args = {"convert", "--filter", MDBREPLAY_FILTER, "--jobs",
                                   "3",       "--quiet",  "--output-dir",   out};
  for (int f = 0; f < kFiles; ++f) {
    args.push_back(scratch.Path("db" + std::to_string(f) + ".mdb"));
    WriteReplayDatabase(args.back(), script.text());
  }
  pid_t pid = Start(args, "/dev/null");
  ASSERT_GT(pid, 0);
  auto partial = [&] {
    for (const std::string &name : scratch.List("out")) {
      if (name.find(".partial-") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(WaitFor(partial));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::vector<std::string> left = scratch.List("out");
  EXPECT_LT(left.size(), static_cast<size_t>(kFiles)) << "the run was stopped";
  for (const std::string &name : left) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find(".partial-"), std::string::npos);
    EXPECT_EQ(Query(out + "/" + name, "SELECT count(*) FROM T"), std::to_string(kRows) + "\n");
  }
}

}  // namespace

// An interrupted run leaves nothing behind: SIGINT and SIGTERM remove the
// temporary files of outputs not yet complete and end the run with 130 or
// 143; a --force run removes what a killed run could not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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

TEST(Interrupt, ForceRemovesTheTemporaryFilesOfAKilledRun) {
  Scratch scratch;
  std::string db = scratch.Path("db.mdb");
  WriteReplayDatabase(db, OneTable().text());
  mkdir(scratch.Path("out").c_str(), 0755);
  // A run that was killed (its process is gone), one that still runs (this
  // test), and a file of another output.
  std::string stale = scratch.Path("out/.db.sqlite.partial-2147483646-0");
  std::string live = scratch.Path("out/.db.sqlite.partial-" + std::to_string(getpid()) + "-0");
  std::string other = scratch.Path("out/.other.sqlite.partial-2147483646-0");
  for (const std::string &p : {stale, live, other}) WriteFile(p, "partial");
  WriteFile(scratch.Path("out/db.sqlite"), "old");

  Result kept = RunReplay({"convert", db, "-o", scratch.Path("out/db.sqlite")});
  EXPECT_EQ(kept.code, 5) << "without --force nothing is touched";
  EXPECT_EQ(scratch.List("out").size(), 4u);

  Result r = RunReplay({"convert", db, "-o", scratch.Path("out/db.sqlite"), "--force"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(scratch.List("out"),
            (std::vector<std::string>{".db.sqlite.partial-" + std::to_string(getpid()) + "-0",
                                      ".other.sqlite.partial-2147483646-0", "db.sqlite"}));
  EXPECT_EQ(Query(scratch.Path("out/db.sqlite"), "SELECT n FROM T"), "1\n");
}

}  // namespace

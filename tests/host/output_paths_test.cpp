// Outputs land as a user expects from a shell: a regular file is replaced
// whole (keeping its mode), a symbolic link keeps pointing at its replaced
// target, a device, a FIFO or /dev/stdout is written in place; a write that
// fails ends any command with exit 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "rig/cli_harness.h"
#include "rig/script.h"

namespace {

using namespace clitest;

Script OneTable() {
  Script s;
  s.Open(0).Section("T", {IntegerField("n"), TextField("s")}).Int(7).Text("seven").Record().End();
  return s;
}

const std::string kCsv = "n,s\r\n7,seven\r\n";

mode_t ModeOf(const std::string &path, bool follow = true) {
  struct stat st = {};
  int r = follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  return r == 0 ? st.st_mode : 0;
}

// Reads a FIFO on another thread while mdbfilter writes into it.
class FifoReader {
 public:
  explicit FifoReader(const std::string &path)
      : path_(path), thread_([this, path] {
          std::ifstream in(path, std::ios::binary);
          got_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }) {}
  // After the writer is done: a reader still waiting for a writer (the
  // program failed before it opened the FIFO) is let go with nothing.
  std::string Take() {
    int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    thread_.join();
    return got_;
  }

 private:
  std::string path_;
  std::string got_;
  std::thread thread_;
};

// The program with standard output sent to a path of the caller's.
int RunWithStdoutTo(const std::vector<std::string> &args, const std::string &path) {
  std::string command = std::string("'") + MDBFILTER_CLI + "'";
  for (const std::string &a : args) command += " '" + a + "'";
  command += " >" + path + " 2>/dev/null </dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OutputPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = scratch_.Path("db.mdb");
    WriteReplayDatabase(db_, OneTable().text());
    out_ = scratch_.Path("out");
    mkdir(out_.c_str(), 0755);
  }
  Result Export(const std::string &path) { return RunReplay({"export", db_, "--output", path}); }
  Scratch scratch_;
  std::string db_;
  std::string out_;
};

TEST_F(OutputPaths, ARegularFileIsReplacedWholeAndKeepsItsMode) {
  std::string file = out_ + "/private.csv";
  WriteFile(file, "old content, longer than the new one\n");
  chmod(file.c_str(), 0600);
  Result r = Export(file);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(file), kCsv);
  EXPECT_EQ(ModeOf(file) & 07777, 0600u);

  // A new file gets the mode a shell redirection gives it.
  mode_t mask = umask(022);
  umask(mask);
  ASSERT_EQ(Export(out_ + "/new.csv").code, 0);
  EXPECT_EQ(ModeOf(out_ + "/new.csv") & 07777, 0666u & ~mask);
  EXPECT_EQ(scratch_.List("out"), (std::vector<std::string>{"new.csv", "private.csv"}))
      << "no temporary file is left";
}

TEST_F(OutputPaths, ASymbolicLinkKeepsPointingAtItsReplacedTarget) {
  std::string target = out_ + "/target.csv";
  WriteFile(target, "old\n");
  chmod(target.c_str(), 0640);
  std::string link = out_ + "/link.csv";
  ASSERT_EQ(symlink("target.csv", link.c_str()), 0);
  Result r = Export(link);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(S_ISLNK(ModeOf(link, false)));
  EXPECT_EQ(ReadFile(target), kCsv);
  EXPECT_EQ(ModeOf(target) & 07777, 0640u);
  // A link to a file not there yet makes the file.
  std::string dangling = out_ + "/dangling.csv";
  ASSERT_EQ(symlink("made.csv", dangling.c_str()), 0);
  ASSERT_EQ(Export(dangling).code, 0);
  EXPECT_TRUE(S_ISLNK(ModeOf(dangling, false)));
  EXPECT_EQ(ReadFile(out_ + "/made.csv"), kCsv);
  EXPECT_EQ(scratch_.List("out"),
            (std::vector<std::string>{"dangling.csv", "link.csv", "made.csv", "target.csv"}));
}

TEST_F(OutputPaths, DevicesFifosAndStandardOutputAreWrittenInPlace) {
  // A device node of the null device, made where the test may make one.
  std::string device = out_ + "/null";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    Result r = Export(device);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(S_ISCHR(ModeOf(device)));
    Result c = RunReplay({"convert", db_, "-o", device, "--quiet"});
    EXPECT_EQ(c.code, 0) << c.err << " (an existing device needs no --force)";
    EXPECT_TRUE(S_ISCHR(ModeOf(device)));
  } else {
    std::printf("(mknod is not allowed here: the device case is left out)\n");
  }

  std::string fifo = out_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FifoReader reader(fifo);
  Result r = Export(fifo);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(reader.Take(), kCsv);
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
  // convert writes its finished database into the FIFO.
  FifoReader sqlite(fifo);
  Result c = RunReplay({"convert", db_, "-o", fifo, "--quiet"});
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_EQ(sqlite.Take().substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));

  Result out = Export("/dev/stdout");
  EXPECT_EQ(out.code, 0) << out.err;
  EXPECT_EQ(out.out, kCsv);
  // Nothing was left in the folders written into.
  std::vector<std::string> expected = {"fifo"};
  if (S_ISCHR(ModeOf(device))) expected.push_back("null");
  EXPECT_EQ(scratch_.List("out"), expected);
}

TEST_F(OutputPaths, AFailedWriteEndsEveryCommandWithExit1) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"--version"},
      {"export", "--help"},
      {"tables", db_, "--filter", MDBREPLAY_FILTER},
      {"schema", db_, "--filter", MDBREPLAY_FILTER},
      {"info", db_, "--filter", MDBREPLAY_FILTER},
      {"export", db_, "--filter", MDBREPLAY_FILTER},
      {"trace", db_, "--filter", MDBREPLAY_FILTER},
  };
  for (const auto &args : commands) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    EXPECT_EQ(RunWithStdoutTo(args, "/dev/full"), 1);
    EXPECT_EQ(RunWithStdoutTo(args, "/dev/null"), 0);
  }
  Result r = RunReplay({"export", db_, "--output", "/dev/full"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot write /dev/full"), std::string::npos) << r.err;
}

}  // namespace

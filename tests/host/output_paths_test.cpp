// Outputs land as a user expects from a shell: a regular file is replaced
// whole (keeping its mode), a symbolic link keeps pointing at its replaced
// target, a device, a FIFO or /dev/stdout is written in place; a write that
// fails ends any command with exit 1. No output is an input, by any name;
// a name the program makes in a folder is never written through a link.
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

// How a test names the input as an output: the input's own path, a symbolic
// link to it, or a hard link.
enum class Alias { kPath, kSymbolicLink, kHardLink };

// Makes `name` lead to `input` (for kPath, the input is moved there first and
// answered as the input's path from now on).
std::string MakeAlias(Alias alias, const std::string &input, const std::string &name) {
  switch (alias) {
    case Alias::kPath:
      EXPECT_EQ(rename(input.c_str(), name.c_str()), 0);
      return name;
    case Alias::kSymbolicLink:
      EXPECT_EQ(symlink(input.c_str(), name.c_str()), 0);
      return input;
    case Alias::kHardLink:
      EXPECT_EQ(link(input.c_str(), name.c_str()), 0);
      return input;
  }
  return input;
}

TEST_F(OutputPaths, NoOutputIsAnInputByAnyName) {
  // Each command's outputs: INPUT and OUTPUT stand for the two paths; the
  // output is made to lead to the input. An output name that the command
  // makes itself (in --output-dir, beside the input) cannot be the input's
  // own path, since the input has another extension (or gets one more).
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string output;  // in the scratch folder
    bool pathToo;        // the input's own path can be this output
  };
  const std::vector<Case> cases = {
      {"export -o", {"export", "INPUT", "-o", "OUTPUT"}, "out/any.csv", true},
      {"export -o, JSON", {"export", "INPUT", "-f", "json", "-o", "OUTPUT"}, "out/a.json", true},
      {"export --output-dir", {"export", "INPUT", "--output-dir", "out"}, "out/T.csv", true},
      {"convert -o", {"convert", "INPUT", "-o", "OUTPUT"}, "out/db.sqlite", true},
      {"convert -o --force", {"convert", "INPUT", "-o", "OUTPUT", "--force"}, "out/x", true},
      {"convert --output-dir --force",
       {"convert", "INPUT", "--output-dir", "out", "--force"},
       "out/db.sqlite",
       false},
      {"convert beside the input --force", {"convert", "INPUT", "--force"}, "db.sqlite", false},
  };
  for (Alias alias : {Alias::kPath, Alias::kSymbolicLink, Alias::kHardLink}) {
    for (const Case &c : cases) {
      if (alias == Alias::kPath && !c.pathToo) continue;
      SCOPED_TRACE(std::string(c.what) + ", alias " + std::to_string(static_cast<int>(alias)));
      Scratch scratch;
      mkdir(scratch.Path("out").c_str(), 0755);
      std::string input = scratch.Path("db.mdb");
      WriteReplayDatabase(input, OneTable().text());
      const std::string bytes = ReadFile(input);
      const std::string output = scratch.Path(c.output);
      input = MakeAlias(alias, input, output);
      const std::vector<std::string> before = scratch.List("out"), beside = scratch.List();
      std::vector<std::string> args;
      for (const std::string &a : c.args) {
        args.push_back(a == "INPUT"    ? input
                       : a == "OUTPUT" ? output
                       : a == "out"    ? scratch.Path(a)
                                       : a);
      }
      Result r = RunReplay(args);
      EXPECT_EQ(r.code, 5) << r.err;
      EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
      EXPECT_NE(r.err.find(output + " is the input " + input), std::string::npos) << r.err;
      EXPECT_EQ(ReadFile(input), bytes);
      EXPECT_EQ(scratch.List("out"), before) << "nothing is written";
      EXPECT_EQ(scratch.List(), beside);
    }
  }
  // Standard output sent to the input (appending, so that the shell does
  // not empty it first).
  std::string command = std::string("'") + MDBFILTER_CLI + "' export --filter '" +
                        MDBREPLAY_FILTER + "' '" + db_ + "' >>'" + db_ + "' 2>/dev/null";
  const std::string bytes = ReadFile(db_);
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
  EXPECT_EQ(ReadFile(db_), bytes);
}

TEST_F(OutputPaths, ANameMadeInAnOutputFolderIsNeverWrittenThroughALink) {
  // D/NAME is a link out of the folder, to a file that is there (live) or
  // not (dangling). convert counts the link as an existing output (exit 5
  // without --force); with --force, and for export, the link itself is
  // replaced by the new file and what it led to is left as it was.
  struct Case {
    const char *what;
    std::vector<std::string> args;
    const char *name;  // made in D
    bool force;
  };
  const std::vector<Case> cases = {
      {"convert", {"convert", "DB", "--output-dir", "D"}, "db.sqlite", false},
      {"convert --force", {"convert", "DB", "--output-dir", "D", "--force"}, "db.sqlite", true},
      {"export", {"export", "DB", "--output-dir", "D"}, "T.csv", true},
      {"export, SQL", {"export", "DB", "--output-dir", "D", "-f", "sql"}, "T.sql", true},
  };
  for (bool live : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (live ? ", live link" : ", dangling link"));
      Scratch scratch;
      mkdir(scratch.Path("D").c_str(), 0755);
      mkdir(scratch.Path("elsewhere").c_str(), 0755);
      std::string db = scratch.Path("db.mdb");
      WriteReplayDatabase(db, OneTable().text());
      if (live) WriteFile(scratch.Path("elsewhere/x"), "kept");
      std::string made = scratch.Path("D/") + c.name;
      ASSERT_EQ(symlink("../elsewhere/x", made.c_str()), 0);
      std::vector<std::string> args;
      for (const std::string &a : c.args) {
        args.push_back(a == "DB" ? db : a == "D" ? scratch.Path("D") : a);
      }
      Result r = RunReplay(args);
      EXPECT_EQ(r.code, c.force ? 0 : 5) << r.err;
      EXPECT_EQ(S_ISLNK(ModeOf(made, false)), !c.force) << "the link is replaced only when forced";
      if (c.force) {
        EXPECT_TRUE(S_ISREG(ModeOf(made, false)));
        EXPECT_FALSE(ReadFile(made).empty());
      }
      EXPECT_EQ(scratch.List("elsewhere"),
                live ? std::vector<std::string>{"x"} : std::vector<std::string>{});
      if (live) {
        EXPECT_EQ(ReadFile(scratch.Path("elsewhere/x")), "kept");
      }
      EXPECT_EQ(scratch.List("D"), std::vector<std::string>{c.name}) << "no temporary file is left";
    }
  }
  // An explicit -o follows its link, as a redirection does: the target is
  // written (with --force, convert), the link stays.
  std::string target = out_ + "/target.sqlite", link = out_ + "/link.sqlite";
  ASSERT_EQ(symlink("target.sqlite", link.c_str()), 0);
  Result r = RunReplay({"convert", db_, "-o", link, "--quiet"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(S_ISLNK(ModeOf(link, false)));
  EXPECT_EQ(Query(target, "SELECT s FROM T"), "seven\n");
  EXPECT_EQ(RunReplay({"convert", db_, "-o", link, "--quiet"}).code, 5);
  EXPECT_EQ(RunReplay({"convert", db_, "-o", link, "--quiet", "--force"}).code, 0);
  EXPECT_TRUE(S_ISLNK(ModeOf(link, false)));
}

}  // namespace

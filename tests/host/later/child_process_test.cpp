// How a child is started and ended: it holds only the descriptors it is
// given (none of the parent's outputs), its input read-only; how it ended is
// told; and the later-layout reader's lockdown leaves it no way to write a
// file.
#include "reading/later/child_process.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "reading/later/child/lockdown.h"

namespace {

using namespace mdbhost::later;

std::string RunShell(const std::string &script, int input, ChildEnding *ending) {
  ChildProcess child("/bin/sh", {"-c", script}, input);
  FrameBuffer unused;
  while (child.ReceiveSome(unused, 5000) == ChildProcess::Received::kBytes) {
  }
  *ending = child.End(5000);
  return child.said();
}

TEST(ChildProcess, HoldsOnlyItsOwnDescriptorsAndItsInputReadOnly) {
  // An output the parent has open, inheritable as far as it goes.
  char output[] = "/tmp/mdbfilter-output-XXXXXX";
  int out = mkstemp(output);
  ASSERT_GE(out, 0);
  fcntl(out, F_SETFD, 0);
  int input = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ChildEnding ending;
  std::string said = RunShell(
      "for f in $(seq 0 64); do [ -e /proc/$$/fd/$f ] && echo $f; done; "
      "(echo x >&4) 2>/dev/null && echo wrote-input; exit 7",
      input, &ending);
  EXPECT_EQ(said, "0\n1\n2\n3\n4\n");
  EXPECT_TRUE(ending.exited);
  EXPECT_EQ(ending.code, 7);
  EXPECT_EQ(Describe(ending), "exited with status 7");
  close(input);
  close(out);
  unlink(output);
}

TEST(ChildProcess, TellsHowItEndedAndEndsOneThatWillNot) {
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ChildEnding ending;
  RunShell("kill -SEGV $$", input, &ending);
  EXPECT_FALSE(ending.exited);
  EXPECT_EQ(Describe(ending), "was killed by signal 11 (Segmentation fault)");
  // A child that goes on past End's grace is killed.
  ChildProcess sleeper("/bin/sh", {"-c", "trap '' TERM; sleep 30"}, input);
  ending = sleeper.End(100);
  EXPECT_TRUE(ending.killedByParent);
  EXPECT_EQ(ending.signal, SIGKILL);
  close(input);
}

TEST(ChildProcess, TheChannelCarriesFramesBothWays) {
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The shell echoes what it is sent back on the channel.
  ChildProcess child("/bin/sh", {"-c", "head -c 9 <&3 >&3"}, input);
  ASSERT_TRUE(child.Send(EncodeEnd(42)));
  FrameBuffer frames;
  std::string_view payload;
  while (frames.Take(&payload) != FrameBuffer::Next::kFrame) {
    ASSERT_EQ(child.ReceiveSome(frames, 5000), ChildProcess::Received::kBytes);
  }
  uint32_t tables = 0;
  EXPECT_TRUE(DecodeEnd(payload, &tables));
  EXPECT_EQ(tables, 42u);
  EXPECT_EQ(child.ReceiveSome(frames, 5000), ChildProcess::Received::kClosed);
  EXPECT_EQ(child.End(5000).code, 0);
  // Gone: sending fails, and raises no SIGPIPE.
  EXPECT_FALSE(child.Send(EncodeEnd(1)));
  close(input);
}

bool LandlockHere() {
#ifdef SYS_landlock_create_ruleset
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, 1) >= 1;
#else
  return false;
#endif
}

// In a child of the test: the lockdown, then every way to change a file.
TEST(Lockdown, LeavesNoWayToWriteAFile) {
  char dir[] = "/tmp/mdbfilter-lockdown-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string existing = std::string(dir) + "/out.csv";
  std::ofstream(existing) << "kept\n";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    LockDown(getppid(), 0);
    int failures = 0;
    int fd = open(existing.c_str(), O_WRONLY | O_APPEND);
    if (fd >= 0 && write(fd, "x", 1) == 1) failures |= 1;
    if (open((std::string(dir) + "/new").c_str(), O_WRONLY | O_CREAT, 0600) >= 0 &&
        LandlockHere()) {
      failures |= 2;
    }
    if (LandlockHere() &&
        (unlink(existing.c_str()) == 0 || open(existing.c_str(), O_WRONLY | O_TRUNC) >= 0)) {
      failures |= 4;
    }
    _exit(failures);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(existing);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "kept\n");
  std::string cleanup = std::string("rm -rf ") + dir;
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

TEST(Lockdown, AChildWhoseParentIsGoneEndsAtOnce) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    LockDown(getppid() + 1, 0);  // not its parent
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace

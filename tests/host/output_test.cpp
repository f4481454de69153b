// The host's outputs in themselves: bytes written in any mix of pieces come
// out whole and in order, a file appears under its name only when it is
// committed (and leaves nothing behind when it is not), and a commit that
// may not replace a file keeps it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/output.h"
#include "rig/cli_harness.h"
#include "system/host_error.h"

namespace {

using namespace mdbhost;

TEST(Output, PiecesOfEverySizeComeOutWholeAndInOrder) {
  clitest::Scratch scratch;
  std::string expected;
  {
    OutputFile file(scratch.Path("o"));
    Output &out = file.out();
    const std::string large(Output::kBufferSize + 1000, 'L');
    for (int round = 0; round < 3; ++round) {
      std::string piece(static_cast<size_t>(round) * 30000 + 7, static_cast<char>('a' + round));
      out.Write(piece);
      expected += piece;
      out.Put('\n');
      expected += '\n';
      char *room = out.Room(5);
      std::memcpy(room, "12345", 5);
      out.Advance(room + 5);
      expected += "12345";
      out.Write(large);  // more than the buffer at once
      expected += large;
    }
    file.Commit();
  }
  EXPECT_EQ(clitest::ReadFile(scratch.Path("o")), expected);
}

TEST(Output, AFileAppearsOnlyWhenCommitted) {
  clitest::Scratch scratch;
  {
    OutputFile file(scratch.Path("kept.csv"));
    file.out().Write("a,b\n");
    file.out().Flush();
    // Written so far under a temporary name beside it.
    std::vector<std::string> during = scratch.List();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".kept.csv.partial-", 0), 0u) << during[0];
    file.Commit();
  }
  {
    OutputFile dropped(scratch.Path("dropped.csv"));
    dropped.out().Write("never");
  }
  EXPECT_EQ(scratch.List(), std::vector<std::string>{"kept.csv"});
  EXPECT_EQ(clitest::ReadFile(scratch.Path("kept.csv")), "a,b\n");
}

TEST(Output, ACommitThatMayNotReplaceKeepsTheFile) {
  clitest::Scratch scratch;
  clitest::WriteFile(scratch.Path("db.sqlite"), "old");
  {
    PendingPath pending(scratch.Path("db.sqlite"));
    clitest::WriteFile(pending.temporary(), "new");
    try {
      pending.Commit(false);
      ADD_FAILURE() << "an existing file was replaced";
    } catch (const HostError &e) {
      EXPECT_EQ(e.code(), ExitCode::kOutputExists);
    }
  }
  EXPECT_EQ(scratch.List(), std::vector<std::string>{"db.sqlite"});
  EXPECT_EQ(clitest::ReadFile(scratch.Path("db.sqlite")), "old");
}

}  // namespace

// The database stream the filter reads through: honest reads, seeks and
// tells across its buffer, a handle the filter moved, the largest length
// claimed, a file refused before it is read.
#include <gtest/gtest.h>

#include <unistd.h>
#include <string>

#include "io/file_stream.h"
#include "rig/cli_harness.h"
#include "system/host_error.h"

namespace {

using namespace mdbhost;

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

struct StreamReader {
  FileStream &s;
  int32_t Seek(int32_t origin, int32_t offset) {
    return s.handle()->io->Seek(s.handle()->io, origin, offset);
  }
  int32_t Read(void *dest, uint32_t count, uint32_t *got) {
    return s.handle()->io->Read(s.handle()->io, dest, count, got);
  }
  int32_t Tell(uint32_t *pos) { return s.handle()->io->Tell(s.handle()->io, pos); }
  int64_t HandlePosition() const {
    const HostStream *h = s.handle();
    return h->bufferStart + h->bufferFill - h->bufferLeft;
  }
};

TEST(FileStream, ReadsSeeksAndTellsHonestly) {
  clitest::Scratch scratch;
  const std::string content = Bytes(10000);
  clitest::WriteFile(scratch.Path("f"), content);
  FileStream stream(scratch.Path("f"), 4096);  // a buffer smaller than the file
  StreamReader r{stream};
  std::string got(5000, '\0');
  uint32_t n = 0, pos = 0;

  // Across the buffer's refills, then from positions inside and outside it.
  struct Case {
    int32_t at;
    uint32_t count;
    uint32_t expected;
  };
  for (Case c : {Case{0, 2048, 2048}, Case{2048, 5000, 5000}, Case{100, 10, 10},
                 Case{9000, 2048, 1000}, Case{10000, 2048, 0}, Case{12000, 16, 0}}) {
    SCOPED_TRACE(c.at);
    ASSERT_EQ(r.Seek(0, c.at), 0);
    ASSERT_EQ(r.Read(&got[0], c.count, &n), 0) << "a short read is still a success";
    EXPECT_EQ(n, c.expected);
    if (c.expected > 0) {
      EXPECT_EQ(got.substr(0, n), content.substr(c.at, n));
    }
    ASSERT_EQ(r.Tell(&pos), 0);
    EXPECT_EQ(pos, static_cast<uint32_t>(c.at) + c.expected);
    EXPECT_EQ(r.HandlePosition(), pos) << "the handle's fields agree with Tell";
  }
  EXPECT_EQ(r.Seek(2, 0), 0);
  EXPECT_EQ(r.Tell(&pos), 0);
  EXPECT_EQ(pos, 10000u);
  EXPECT_NE(r.Seek(0, -1), 0) << "a seek before the start fails";
  EXPECT_NE(r.Seek(7, 0), 0) << "an unknown origin fails";
  EXPECT_EQ(r.Seek(1, -16), 0);
  EXPECT_EQ(r.Tell(&pos), 0);
  EXPECT_EQ(pos, 10000u - 16);
}

TEST(FileStream, FollowsTheHandleWhereTheFilterMovedIt) {
  clitest::Scratch scratch;
  const std::string content = Bytes(8192);
  clitest::WriteFile(scratch.Path("f"), content);
  FileStream stream(scratch.Path("f"), 4096);
  StreamReader r{stream};
  HostStream *h = stream.handle();
  char page[2048];
  uint32_t n = 0;
  ASSERT_EQ(r.Seek(0, 0), 0);
  ASSERT_EQ(r.Read(page, 16, &n), 0);  // the buffer now holds bytes 0..4095

  // Inside the buffer: the filter sets bufferLeft and bufferCursor itself.
  h->bufferLeft = h->bufferFill - 1000;
  h->bufferCursor = h->bufferBase + 1000;
  ASSERT_EQ(r.Read(page, 8, &n), 0);
  EXPECT_EQ(std::string(page, 8), content.substr(1000, 8));

  // Outside it: the filter empties the buffer and names the new start.
  h->bufferLeft = 0;
  h->bufferFill = 0;
  h->bufferStart = 6000;
  ASSERT_EQ(r.Read(page, 100, &n), 0);
  EXPECT_EQ(std::string(page, 100), content.substr(6000, 100));

  // Fields that make no sense are not trusted beyond the position they give.
  h->bufferLeft = 50;
  h->bufferFill = 10;
  h->bufferStart = 100;
  ASSERT_EQ(r.Read(page, 4, &n), 0);
  EXPECT_EQ(std::string(page, 4), content.substr(60, 4));
}

TEST(FileStream, ClaimingTheLargestLengthFailsAndNotesReadsPastTheEnd) {
  clitest::Scratch scratch;
  const std::string content = Bytes(3 * 2048);
  clitest::WriteFile(scratch.Path("f"), content);
  FileStream stream(scratch.Path("f"), 4096);
  stream.ClaimLargestLength();
  StreamReader r{stream};
  uint32_t n = 0, pos = 0;
  ASSERT_EQ(r.Seek(2, 0), 0);
  ASSERT_EQ(r.Tell(&pos), 0);
  EXPECT_EQ(pos, FileStream::kLargestDatabase) << "the end lies at the largest length";
  EXPECT_EQ(stream.Missing(), "");

  std::string got(2048, '\0');
  ASSERT_EQ(r.Seek(0, 2048), 0);
  ASSERT_EQ(r.Read(&got[0], 2048, &n), 0);
  EXPECT_EQ(got, content.substr(2048, 2048));
  EXPECT_EQ(stream.Missing(), "") << "reads the file satisfies are not missing";
  // Page 5 and a read across the end fail, leaving the position.
  for (int32_t at : {5 * 2048, 2 * 2048 + 100}) {
    SCOPED_TRACE(at);
    ASSERT_EQ(r.Seek(0, at), 0);
    n = 77;
    EXPECT_NE(r.Read(&got[0], 2048, &n), 0);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(r.Tell(&pos), 0);
    EXPECT_EQ(pos, static_cast<uint32_t>(at));
  }
  EXPECT_EQ(stream.Missing(),
            "the file ends at byte 6144, and page 5 that it names lies beyond (2 reads in all)");

  // A file that shrinks while it is read.
  FileStream shrinking(scratch.Path("f"), 4096);
  shrinking.ClaimLargestLength();
  ASSERT_EQ(truncate(scratch.Path("f").c_str(), 2048), 0);
  StreamReader s{shrinking};
  ASSERT_EQ(s.Seek(0, 2048), 0);
  EXPECT_NE(s.Read(&got[0], 2048, &n), 0) << "the page is gone";
  EXPECT_EQ(shrinking.Missing(),
            "the file changed while it was read (its size was 6144 bytes, now 2048)");
}

TEST(FileStream, AMissingFileIsRefusedWithItsName) {
  try {
    FileStream stream("/nonexistent/db.mdb");
    FAIL();
  } catch (const HostError &e) {
    EXPECT_EQ(e.code(), ExitCode::kCannotRead);
    EXPECT_NE(std::string(e.what()).find("/nonexistent/db.mdb"), std::string::npos);
  }
}

}  // namespace

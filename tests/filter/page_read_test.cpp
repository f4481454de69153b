// Reading whole pages through the host stream, and the two entry points that
// bracket saving and restoring a position.
#include <gtest/gtest.h>

#include "fixture/page_builder.h"
#include "pages/page_read.h"
#include "rig/test_host.h"

namespace {

using testhost::TestHost;

// A file of `pages` pages, each filled with its own number.
std::vector<uint8_t> NumberedPages(int pages) {
  std::vector<uint8_t> file(static_cast<size_t>(pages) * kPageSize);
  // Page 0 is filled with zeros and so looks like a cleared buffer, which is why the content
  // checks below use pages 1 to 3.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i / kPageSize);
  return file;
}

// Sets by hand the stream and file size that ReadPage works from, so a test can start without
// opening a database.
struct Reader {
  explicit Reader(int pages) : host(NumberedPages(pages)) {
    host.proc()->stream = &host.stream().handle;
    host.proc()->save.fileSize = static_cast<uint32_t>(pages * kPageSize);
  }
  TestHost host;
  VwProcData *proc() { return host.proc(); }
};

TEST(ReadPage, BoundTestUsesWrappingArithmeticAndSignedPageNumbers) {
  struct Case {
    uint32_t fileSize;
    uint16_t page;
    bool read;
  };
  // The rows fit one rule: (signed page - 1) * 2048, wrapped to 32 bits, must not exceed fileSize.
  // Page 5 gives 8192 and passes, page 6 gives 10240 and fails. Page 0 wraps to 4294965248, and
  // page 32768, taken as -32768, to 4227856384.
  const Case cases[] = {
      {8192, 0, false},
      {8192, 1, true},
      {8192, 5, true},
      {8192, 6, false},
      {4294965247u, 0, false},
      {4294965248u, 0, true},
      {8192, 32768, false},
      {4227856383u, 32768, false},
      {4227856384u, 32768, true},
  };
  for (const Case &c : cases) {
    // A fresh reader for each case, so pageNumber starts at 0 and a refused page must leave it
    // there.
    Reader r(4);
    r.proc()->save.fileSize = c.fileSize;
    int readsBefore = r.host.stream().reads;
    EXPECT_EQ(ReadPage(c.page, r.proc()), c.read ? 1 : 0) << c.fileSize << " " << c.page;
    EXPECT_EQ(r.host.stream().reads - readsBefore, c.read ? 1 : 0) << "host call";
    EXPECT_EQ(r.proc()->pageNumber, c.read ? c.page : 0);
  }
}

TEST(ReadPage, ReadsTheWholePageAtItsPosition) {
  Reader r(4);
  ASSERT_EQ(ReadPage(3, r.proc()), 1);
  EXPECT_EQ(r.host.stream().readPositions.back(), 3u * kPageSize);
  EXPECT_EQ(r.proc()->page[0], 3);
  EXPECT_EQ(r.proc()->page[kPageSize - 1], 3);
}

TEST(ReadPage, FailedReadKeepsThePageNumber) {
  Reader r(4);
  ASSERT_EQ(ReadPage(2, r.proc()), 1);
  r.host.stream().failRead = [](uint32_t, uint32_t) { return true; };
  EXPECT_EQ(ReadPage(3, r.proc()), 0);
  EXPECT_EQ(r.proc()->pageNumber, 2);
}

TEST(ReadPage, ShortReadLeavesTheRestOfTheBufferZero) {
  // A chain that points just past the end of the file must not deliver the
  // previous page's rows again under the new number.
  Reader r(3);
  // Page 4 passes because 3 * 2048 = 6144 is within 6244, yet its position, 8192, lies past the
  // stream's 6144 bytes.
  r.proc()->save.fileSize = 3 * kPageSize + 100;
  ASSERT_EQ(ReadPage(2, r.proc()), 1);
  // The buffer must hold nonzero bytes here, or the zeros checked after the next read would prove
  // nothing.
  ASSERT_EQ(r.proc()->page[kPageSize - 1], 2);
  ASSERT_EQ(ReadPage(4, r.proc()), 1);  // passes the bound test, reads nothing
  EXPECT_EQ(r.proc()->pageNumber, 4);
  for (int i = 0; i < kPageSize; ++i) ASSERT_EQ(r.proc()->page[i], 0) << i;

  r.host.stream().shortReadLimit = 10;
  ASSERT_EQ(ReadPage(1, r.proc()), 1);
  EXPECT_EQ(r.proc()->page[9], 1);
  EXPECT_EQ(r.proc()->page[10], 0);
}

TEST(StreamSeek, ReadsTheDataPageOnlyWhenTheBufferHoldsAnother) {
  Reader r(4);
  HostStream other{};
  // Sharing the io lets reads through this handle work, while its different address shows that the
  // stored stream was replaced.
  other.io = &r.host.stream().io;
  r.proc()->save.dataPage = 2;
  EXPECT_EQ(VwStreamSeek(&other, r.proc()), 1);
  EXPECT_EQ(r.proc()->stream, &other);
  EXPECT_EQ(r.proc()->pageNumber, 2);
  int reads = r.host.stream().reads;
  int seeks = r.host.stream().seeks;
  // Page 2 is already in the buffer, so the call succeeds without a seek or a read.
  EXPECT_EQ(VwStreamSeek(&other, r.proc()), 1);
  EXPECT_EQ(r.host.stream().reads, reads);
  EXPECT_EQ(r.host.stream().seeks, seeks);

  r.proc()->save.dataPage = 9;  // beyond the file
  EXPECT_EQ(VwStreamSeek(&other, r.proc()), 0);
  EXPECT_EQ(r.proc()->pageNumber, 2);
}

TEST(StreamTell, ChangesNothingButTheStream) {
  Reader r(4);
  ASSERT_EQ(ReadPage(1, r.proc()), 1);
  std::vector<uint8_t> save(MDB_SAVE_BLOCK_SIZE), save2(MDB_SAVE_BLOCK_SIZE);
  VwGetData(save.data(), r.proc());
  // No io is set, as the call should only store the pointer.
  HostStream other{};
  EXPECT_EQ(VwStreamTell(&other, r.proc()), 0);
  EXPECT_EQ(r.proc()->stream, &other);
  VwGetData(save2.data(), r.proc());
  EXPECT_EQ(save, save2);
  EXPECT_EQ(r.proc()->pageNumber, 1);
  EXPECT_EQ(r.host.stream().reads, 1);
}

}  // namespace

// Page chains that lead back to a page already walked end at once (a table's
// data pages, the column catalog, a property value: as damage), however long
// the file is. A walk bounded only by the number of pages
// the file has goes round a circle up to 65535 times in a file of 128 MB or
// more (found by the fuzzer with a host stream that claims 4 GB, the bytes
// past the input reading as zeros; from 4294965248 bytes on page 0 is
// readable too).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixture/database_writer.h"
#include "fixture/description.h"
#include "rig/lean_host.h"

namespace {

// The length the host's stream claims: large enough for 65535 moves along a
// chain and for page 0 to pass the file-size test.
constexpr uint32_t kFourGigabytes = 0xFFFFF800u;
constexpr int kNextPage = 12;
// Far fewer page reads than a walk of 65535 moves needs.
constexpr uint32_t kFewReads = 100;

struct Outcome {
  uint32_t reads = 0;
  uint32_t records = 0;
  uint32_t bails = 0;
  bool endOfFile = false;
};

Outcome ReadClaimingFourGigabytes(const fixture::Bytes &image) {
  leanhost::Options options;
  options.recordAnswer = 1;
  leanhost::Host host;
  Outcome out;
  if (!host.Start(image.data(), static_cast<uint32_t>(image.size()), options)) return out;
  host.stream.claimedSize = kFourGigabytes;
  if (host.Open() != MDB_OPEN_OK) return out;
  uint32_t totalRecords = 0;
  bool needSection = true;
  for (int steps = 0; steps < 200000 && !host.endOfFile; ++steps) {
    bool sectionStart = needSection;
    uint32_t before = host.records;
    bool stayed = sectionStart ? host.Section() : host.Read();
    if (!sectionStart) totalRecords += host.records - before;
    if (!stayed) break;
    needSection = !sectionStart && host.sectionBreakInStep;
  }
  out.reads = host.stream.reads;
  out.records = totalRecords;
  out.bails = host.bails;
  out.endOfFile = host.endOfFile;
  return out;
}

TEST(CircularChain, DataPagesThatLeadBackAreDamageFoundAtOnce) {
  // Two data pages of one row each; the second leads back to the first.
  fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(R"(
table Looping rows-per-page=1
column ID long
row 1
row 2
table After
column ID long
row 3
)"));
  const std::vector<int> &pages = db.layout.Table("Looping").dataPages;
  ASSERT_EQ(pages.size(), 2u);
  db.SetU16(pages[1], kNextPage, static_cast<uint16_t>(pages[0]));

  Outcome out = ReadClaimingFourGigabytes(db.image);
  // Each row once, then the damage.
  EXPECT_FALSE(out.endOfFile);
  EXPECT_EQ(out.bails, 1u);
  EXPECT_EQ(out.records, 2u);
  EXPECT_LT(out.reads, kFewReads);
}

TEST(CircularChain, ColumnCatalogThatLeadsBackIsDamageFoundAtOnce) {
  // A column catalog of three pages; the third leads back to the second.
  fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(R"(
column-rows-per-page 1
table Wide
column A long
column B long
column C long
row 1 2 3
)"));
  const std::vector<int> &pages = db.layout.columnCatalogPages;
  ASSERT_GE(pages.size(), 3u);
  db.SetU16(pages.back(), kNextPage, static_cast<uint16_t>(pages[1]));

  Outcome out = ReadClaimingFourGigabytes(db.image);
  EXPECT_EQ(out.bails, 1u);
  EXPECT_LT(out.reads, kFewReads);
}

TEST(CircularChain, PropertyValueThatLeadsBackIsDamageFoundAtOnce) {
  // The property value's page leads back to itself, and its name table is
  // nothing but empty names, so the reading never meets the table's end.
  fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(R"(
variant 2
table Shown property-row-start=100
column Price long width=1440
row 1
)"));
  const fixture::TableLayout &table = db.layout.Table("Shown");
  ASSERT_FALSE(table.newerPropertyRows.empty());
  const fixture::RowPlace &row = table.newerPropertyRows.front();
  for (int pos = row.pos + 20; pos < fixture::kPage; ++pos) db.At(row.page, pos) = 0;
  db.SetU16(row.page, kNextPage, static_cast<uint16_t>(row.page));

  Outcome out = ReadClaimingFourGigabytes(db.image);
  EXPECT_EQ(out.bails, 1u);
  EXPECT_LT(out.reads, kFewReads);
}

}  // namespace

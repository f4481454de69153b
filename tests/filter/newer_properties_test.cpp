// The newer variant's display properties, read from property values laid out
// over chains of rows, on a record whose column table holds the names the
// field pass gathered.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalog/newer_properties.h"
#include "fixture/column_pages.h"
#include "fixture/page_builder.h"
#include "rig/damage_site.h"
#include "rig/test_host.h"

namespace {

using testhost::TestHost;

constexpr int kPropPage = 5;
constexpr int kPropPage2 = 6;
constexpr int kLastPage = 12;
constexpr uint8_t kWidthName = 0;  // numbers in the usual name table
constexpr uint8_t kFormatName = 1;
constexpr uint16_t kFixed = 4;  // "Fixed": code 4, flags 8

// A host (whose SoBail returns into the filter) with the record set up for
// the property value at row `row` of page `page`; the columns' names fill
// entries 0 on, an empty name making a hole. Entries 0..254 hold the
// defaults; columnCount counts the names.
std::unique_ptr<TestHost> Prepare(const fixture::File &file, int row,
                                  const std::vector<std::string> &columns, int page = kPropPage) {
  testhost::Options options;
  options.bailReturns = true;
  auto host = std::make_unique<TestHost>(file.Image(), options);
  VwProcData *proc = host->proc();
  proc->stream = &host->stream().handle;
  proc->save.fileSize = static_cast<uint32_t>(file.pages.size() * fixture::kPage);
  proc->save.dbFormat = kDbFormatNewer;
  proc->save.propertyPage = static_cast<uint16_t>(page);
  proc->save.propertyRow = static_cast<uint16_t>(row);
  for (int i = 0; i < kDefaultedColumnEntries; ++i) {
    ColumnDesc &c = proc->section.columns[i];
    c.format = kNoFormat;
    c.formatFlags = 0;
    c.decimals = kDefaultDecimals;
    c.width = kDefaultWidth;
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    std::strcpy(proc->section.columns[i].name, columns[i].c_str());
    if (!columns[i].empty()) ++proc->section.columnCount;
  }
  return host;
}

// Runs the reader; false when it ended in SoBail.
bool ReadProps(TestHost &host) {
  VwProcData *proc = host.proc();
  if (setjmp(proc->bailJump) != 0) return false;
  ReadNewerDisplayProperties(proc);
  return true;
}

const ColumnDesc &Column(TestHost &host, int i) {
  return host.proc()->section.columns[i];
}

// One value laid out in the first row of page kPropPage, from `at`.
std::unique_ptr<TestHost> Lay(const fixture::PropertyValue &value,
                              const std::vector<std::string> &columns, int at = 1500) {
  fixture::File file;
  file.At(kLastPage);
  int row = fixture::LayOutValue(file, value.bytes, {kPropPage, kPropPage2}, at);
  return Prepare(file, row, columns);
}

fixture::PropertyValue UsualNames() {
  fixture::PropertyValue v;
  v.Name("ColumnWidth");
  v.Name("Format");
  v.Name("ColumnOrder");
  return v;
}

TEST(NewerProperties, WidthsAndExactFormatNames) {
  fixture::PropertyValue v = UsualNames();
  v.Block("");  // properties of the table itself: no column has an empty name
  v.Width(kWidthName, 950);
  v.Entry(fixture::Bytes{12, 0, 0, 3, 2, 0, 4, 0, 0, 0, 0, 0});  // another property
  v.EndBlock();
  struct Block {
    const char *column;
    int width;           // stored width, or none
    const char *format;  // format text, or none
  };
  const Block blocks[] = {
      {"W1440", 1440, nullptr}, {"W95", 95, nullptr},     {"W94", 94, nullptr},
      {"Wm1", -1, nullptr},     {"W1900", 1900, nullptr}, {"SD", -2, "Short Date"},
      {"sd", -2, "short date"}, {"DM", -2, "dd/mm/yy"},   {"MD", -2, "Medium Date"},
      {"price", 1440, "Fixed"}, {"Ghost", 1440, "Fixed"}, {"Both", 190, "Percent"},
  };
  for (const Block &b : blocks) {
    v.Block(b.column);
    if (b.width != -2) v.Width(kWidthName, static_cast<int16_t>(b.width));
    if (b.format != nullptr) v.Format(kFormatName, b.format);
    v.EndBlock();
  }
  const std::vector<std::string> columns = {"W1440", "W95", "W94", "Wm1", "W1900", "SD",
                                            "sd",    "DM",  "MD",  "",    "Price", "Both"};
  auto host = Lay(v, columns, 1000);
  for (int i = 0; i < kDefaultedColumnEntries; ++i) host->proc()->section.columns[i].decimals = 7;
  ASSERT_TRUE(ReadProps(*host));

  struct Expected {
    int entry;
    uint16_t width;
    uint16_t format;
    uint32_t flags;
  };
  const Expected expected[] = {
      {0, 15, kNoFormat, 0}, {1, 1, kNoFormat, 0},   {2, 12, kNoFormat, 0},
      {3, 12, kNoFormat, 0}, {4, 20, kNoFormat, 0},  {5, 12, 0x688, 0x214100},
      {6, 12, kNoFormat, 0}, {7, 12, kNoFormat, 0},  {8, 12, 0x650, 0x212200},
      {9, 12, kNoFormat, 0}, {10, 12, kNoFormat, 0},  // the block said "price"
      {11, 2, 2, 0},                                  // past columnCount: found all the same
  };
  for (const Expected &e : expected) {
    SCOPED_TRACE("entry " + std::to_string(e.entry));
    EXPECT_EQ(Column(*host, e.entry).width, e.width);
    EXPECT_EQ(Column(*host, e.entry).format, e.format);
    EXPECT_EQ(Column(*host, e.entry).formatFlags, e.flags);
    EXPECT_EQ(Column(*host, e.entry).decimals, 7);
  }
  EXPECT_EQ(host->bails(), 0);
}

TEST(NewerProperties, NameTableTests) {
  struct Case {
    const char *what;
    std::vector<std::string> names;
    uint8_t widthNumber;
    uint8_t formatNumber;
    uint16_t width;
    uint16_t format;
  };
  const Case cases[] = {
      {"the usual names", {"ColumnWidth", "Format"}, 0, 1, 15, kFixed},
      {"format only", {"Format", "Other"}, 1, 0, 12, kFixed},
      {"width only", {"ColumnWidth", "Other"}, 0, 1, 15, kNoFormat},
      {"fixed characters only", {"ColXyzWidQ", "FormatWhatever"}, 0, 1, 15, kFixed},
      {"case counts", {"columnWidth", "format"}, 0, 1, 12, kNoFormat},
      {"the last name passing counts", {"Format", "ColumnWidth", "Format2"}, 1, 0, 15, kNoFormat},
      {"a name shorter than its pattern", {"Col", "Form"}, 0, 1, 12, kNoFormat},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fixture::PropertyValue v;
    for (const std::string &n : c.names) v.Name(n);
    v.Block("C");
    v.Width(c.widthNumber, 1440);
    v.Format(c.formatNumber, "Fixed");
    v.EndBlock();
    auto host = Lay(v, {"C"});
    ASSERT_TRUE(ReadProps(*host));
    EXPECT_EQ(Column(*host, 0).width, c.width);
    EXPECT_EQ(Column(*host, 0).format, c.format);
  }
}

TEST(NewerProperties, NothingChangesWithoutAUsableValue) {
  struct Case {
    const char *what;
    int page;
    bool nameTable;
  };
  const Case cases[] = {
      {"no property page", 0, true},
      {"a page past the end of the file", 200, true},
      {"a first length of 24 or more", kPropPage, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fixture::PropertyValue v = c.nameTable ? UsualNames() : fixture::PropertyValue();
    v.Block("AColumnNameOfSomeLength");
    v.Width(kWidthName, 1440);
    v.EndBlock();
    fixture::File file;
    file.At(kLastPage);
    int row = fixture::LayOutValue(file, v.bytes, {kPropPage}, 1500);
    auto host = Prepare(file, row, {"AColumnNameOfSomeLength"}, c.page);
    ASSERT_TRUE(ReadProps(*host));
    EXPECT_EQ(Column(*host, 0).width, 12);
  }
}

// A value whose blocks and entries meet the end of the first page at every
// place: a field straddling the end is put together from its two parts, one
// beginning at the end lies in row 0 of the next page from its position 10.
TEST(NewerProperties, PageEndsInsideTheValue) {
  fixture::PropertyValue v = UsualNames();
  v.Block("Pad");
  v.Width(kWidthName, 950);
  v.EndBlock();
  const size_t blockW = v.Block("W");
  const size_t formatW = v.bytes.size();
  v.Format(kFormatName, "Fixed");
  const size_t widthW = v.bytes.size();
  v.Width(kWidthName, 1440);
  v.EndBlock();
  const size_t blockX = v.Block("X");
  v.Width(kWidthName, 190);
  v.EndBlock();

  struct Case {
    const char *what;
    size_t offset;  // in the value
    int at;         // where it lies in the first page
  };
  const Case cases[] = {
      {"block at 2040", blockW, 2040},
      {"block at 2041: name entry length straddles", blockW, 2041},
      {"block at 2042: name entry at the end", blockW, 2042},
      {"block at 2043", blockW, 2043},
      {"block at 2044: name entry at 12", blockW, 2044},
      {"block at 2046: header straddles", blockW, 2046},
      {"block at 2047: length straddles", blockW, 2047},
      {"block at the end", blockW, 2048},
      {"entry runs over", widthW, 2040},
      {"entry value straddles", widthW, 2047 - 8},
      {"entry header straddles", widthW, 2045},
      {"entry length straddles", widthW, 2047},
      {"entry at the end", widthW, 2048},
      {"format entry runs over", formatW, 2044},
      {"next block at the end", blockX, 2048},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto host = Lay(v, {"W", "X"}, c.at - static_cast<int>(c.offset));
    ASSERT_TRUE(ReadProps(*host));
    EXPECT_EQ(host->bails(), 0);
    EXPECT_EQ(Column(*host, 0).width, 15);
    EXPECT_EQ(Column(*host, 0).format, kFixed);
    EXPECT_EQ(Column(*host, 1).width, 2);
  }
}

TEST(NewerProperties, OversizeEntriesAndTextsAreHandledInBounds) {
  fixture::PropertyValue v = UsualNames();
  v.Block("Pad");
  v.Width(kWidthName, 950);
  v.EndBlock();
  v.Block("W");
  fixture::Bytes longWidth = fixture::WidthEntry(kWidthName, 1440);
  longWidth.resize(100, 0xEE);
  fixture::PutU16(longWidth, 0, 100);
  const size_t longEntry = v.bytes.size();
  v.Entry(longWidth);
  v.Format(kFormatName, std::string(50, 'x'));  // longer than any format name
  v.Format(kFormatName, "Fixed");
  v.EndBlock();
  v.Block("X");
  v.Width(kWidthName, 190);
  v.EndBlock();
  for (int at : {1200, 2000}) {  // in one page; running over into the next
    SCOPED_TRACE(at);
    auto host = Lay(v, {"W", "X"}, at - static_cast<int>(longEntry));
    ASSERT_TRUE(ReadProps(*host));
    EXPECT_EQ(Column(*host, 0).width, 15);
    EXPECT_EQ(Column(*host, 0).format, kFixed);
    EXPECT_EQ(Column(*host, 1).width, 2);
  }
}

// Lengths that would make the reading stand still or go back end it; what
// was read before stays.
TEST(NewerProperties, NonAdvancingLengthsEndTheReading) {
  struct Case {
    const char *what;
    bool badNameTable;
    fixture::Bytes badEntry;  // in block B, before its width
    int16_t nameEntry;        // m of block B
    uint16_t widthA;
  };
  const Case cases[] = {
      {"name-table length -2", true, {}, 7, 12},
      {"column-name entry -6", false, {}, -6, 15},
      {"entry length 0", false, {0, 0, 0, 0, 0, 0, 0, 0}, 7, 15},
      {"entry length -3", false, {0xFD, 0xFF, 0, 0, 0, 0, 0, 0}, 7, 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fixture::PropertyValue v;
    v.Name("ColumnWidth");
    if (c.badNameTable) fixture::AppendU16(v.bytes, 0xFFFE);
    v.Name("Format");
    v.Block("AAAAAAAAAAAA");
    v.Width(kWidthName, 1440);
    v.EndBlock();
    const size_t b = v.Block("B");
    fixture::PutU16(v.bytes, b + 6, static_cast<uint16_t>(c.nameEntry));
    v.Entry(c.badEntry);
    v.Width(kWidthName, 1440);
    v.EndBlock();
    auto host = Lay(v, {"AAAAAAAAAAAA", "B"});
    ASSERT_TRUE(ReadProps(*host));
    EXPECT_EQ(host->bails(), 0);
    EXPECT_EQ(Column(*host, 0).width, c.widthA);
    EXPECT_EQ(Column(*host, 1).width, 12);
  }
}

// A chain that comes back to its own page: the rows say there is more and
// each part ends at a block boundary, so the reading would go round for
// ever. It gives up after as many pages as the file has.
TEST(NewerProperties, CyclicChainEndsPromptly) {
  fixture::PropertyValue pad;
  pad.Block("Pad");
  pad.Width(kWidthName, 950);
  pad.EndBlock();
  const fixture::Bytes block(pad.bytes.begin() + 20, pad.bytes.end());

  fixture::File file;
  file.At(kLastPage);
  fixture::Bytes first = UsualNames().bytes;
  first.insert(first.end(), block.begin(), block.end());
  fixture::PutU16(first, 0, 0xFFFF);
  fixture::Page &page = file.At(kPropPage);
  page.AddRow(first, fixture::kFlagRow, fixture::kPage - static_cast<int>(first.size()));
  page.SetNext(kPropPage2);
  fixture::Bytes again(10, 0);
  fixture::PutU16(again, 0, 0xFFFF);
  for (int i = 0; i < 20; ++i) again.insert(again.end(), block.begin(), block.end());
  file.At(kPropPage2).AddRow(again);
  file.At(kPropPage2).SetNext(kPropPage2);

  auto host = Prepare(file, 0, {"W"});
  EXPECT_FALSE(ReadProps(*host));
  EXPECT_EQ(host->bails(), 1);
  EXPECT_LE(host->stream().reads, kLastPage + 3);
}

TEST(NewerProperties, DamagedValueBails) {
  struct Case {
    const char *what;
    void (*damage)(fixture::File &file, int *row);
    const char *check;  // words of the line of the check that fires
  };
  const Case cases[] = {
      {"offset entry past the page", [](fixture::File &, int *row) { *row = 1014; },
       "PageU16OrDamage(proc, entry, MDB_HERE)"},
      {"first row too near the end",
       [](fixture::File &file, int *row) { file.At(kPropPage).SetEntry(*row, 0x1000 | 2030); },
       "SpanHas(PageSpan(proc), start, kFirstRowFixed)"},
      {"value runs past its last page",
       [](fixture::File &file, int *) { file.At(kPropPage).SetNext(0); }, "!ReadPage(next, proc)"},
      {"next row's length past its page",
       [](fixture::File &file, int *) { file.At(kPropPage2).SetEntry(0, 0x1000 | 2047); },
       "PageU16OrDamage(proc, row + kRowLength"},
  };
  fixture::PropertyValue v = UsualNames();
  v.Block("Pad");
  v.Width(kWidthName, 950);
  v.EndBlock();
  const size_t block = v.Block("W");
  v.Width(kWidthName, 1440);
  v.EndBlock();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fixture::File file;
    file.At(kLastPage);
    int row = fixture::LayOutValue(file, v.bytes, {kPropPage, kPropPage2},
                                   2044 - static_cast<int>(block));
    c.damage(file, &row);
    auto host = Prepare(file, row, {"W"});
    EXPECT_FALSE(ReadProps(*host));
    EXPECT_EQ(host->bails(), 1);
    EXPECT_TRUE(testhost::DamagedAt(host->proc(), "newer_properties.cpp", c.check));
  }
}

// An entry that ends within the page is read there; a value it names past
// the end of the page is a damaged file.
TEST(NewerProperties, ValuePastThePageInAnEntryInPlaceBails) {
  struct Case {
    const char *what;
    fixture::Bytes entry;
    const char *check;  // words of the line of the check that fires
  };
  const Case cases[] = {
      {"width", {8, 0, 0, 0, kWidthName, 0, 2, 0}, "SpanU16(view, kEntryValue, &stored)"},
      {"format text", {8, 0, 0, 0, kFormatName, 0, 5, 0}, "SpanHas(view, kEntryValue, textLength)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fixture::PropertyValue v = UsualNames();
    v.Block("Pad");
    v.Width(kWidthName, 950);
    v.EndBlock();
    v.Block("W");
    const size_t entry = v.bytes.size();
    v.Entry(c.entry);
    v.EndBlock();
    fixture::File file;
    file.At(kLastPage);
    // The value ends with the entry, at the end of the page.
    int row = fixture::LayOutValue(file, v.bytes, {kPropPage}, 2040 - static_cast<int>(entry));
    auto host = Prepare(file, row, {"W"});
    EXPECT_FALSE(ReadProps(*host));
    EXPECT_EQ(host->bails(), 1);
    EXPECT_TRUE(testhost::DamagedAt(host->proc(), "newer_properties.cpp", c.check));
  }
}

}  // namespace

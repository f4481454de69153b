// The open: its results, what it tells the host, how it measures the file,
// the variant test over page 23 and its chain, and the column defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixture/catalog_pages.h"
#include "pages/variant_detect.h"
#include "rig/test_host.h"

namespace {

using fixture::Bytes;
using fixture::File;
using fixture::kFlagRow;
using fixture::SmallDatabase;

// A catalog page that holds only a system table and whose offset table
// claims 1015 entries: the walk runs past the page.
File DamagedCatalog() {
  File f = SmallDatabase({"MSysObjects"});
  f.At(fixture::kSmallCatalogPage).SetRowCount(1015);
  return f;
}

TEST(Open, Results) {
  struct Case {
    const char *what;
    std::function<Bytes()> file;
    uint16_t type;
    int32_t result;
  };
  const Case cases[] = {
      {"a good file", [] { return SmallDatabase({"Orders"}).Image(); }, MDB_FILTER_TYPE, 0},
      {"a good file of the newer variant", [] { return SmallDatabase({"Orders"}, true).Image(); },
       MDB_FILTER_TYPE, 0},
      {"a good file with another type number", [] { return SmallDatabase({"Orders"}).Image(); },
       1219, 9},
      {"an empty file", [] { return Bytes(); }, MDB_FILTER_TYPE, 9},
      {"only system tables",
       [] {
         return SmallDatabase({"MSysObjects", "MSysACEs"}).Image();
       },
       MDB_FILTER_TYPE, 10},
      {"an object catalog without rows", [] { return SmallDatabase({}).Image(); }, MDB_FILTER_TYPE,
       9},
      {"a catalog whose offset table runs past its page", [] { return DamagedCatalog().Image(); },
       MDB_FILTER_TYPE, 9},
      {"a page-23 chain with a damaged row count",
       [] {
         File f = SmallDatabase({"Orders"});
         f.At(23).AddRow(Bytes(64, 0));
         f.At(23).SetNext(24);
         f.At(24).SetRowCount(2048);
         return f.Image();
       },
       MDB_FILTER_TYPE, 9},
  };
  for (const Case &c : cases) {
    testhost::Options options;
    options.type = c.type;
    testhost::TestHost host(c.file(), options);
    EXPECT_EQ(host.Open(), c.result) << c.what;
    // The open never calls an output routine.
    EXPECT_EQ(host.lines().size(), 1u) << c.what;
  }
}

TEST(Open, TellsTheHostTheFileTypeOnlyForItsOwnTypeNumber) {
  for (uint16_t type : {uint16_t{MDB_FILTER_TYPE}, uint16_t{1219}}) {
    testhost::Options options;
    options.type = type;
    options.charSet = 0x13A40000;
    testhost::TestHost host(SmallDatabase({"Orders"}).Image(), options);
    OpenInfoRecord &info = host.openInfo();
    info.fileId = 7;
    std::memset(info.typeName, 'x', sizeof info.typeName);
    host.Open();
    // The character-set word is taken before the type test.
    EXPECT_EQ(host.proc()->charSet, 0x13A40000u);
    if (type == MDB_FILTER_TYPE) {
      EXPECT_EQ(info.fileId, 122u);
      EXPECT_EQ(std::memcmp(info.typeName, "Microsoft Access", 17), 0);
      EXPECT_EQ(info.typeName[17], 'x');
    } else {
      EXPECT_EQ(info.fileId, 7u);
      EXPECT_EQ(info.typeName[0], 'x');
      EXPECT_EQ(host.stream().seeks + host.stream().reads, 0);
    }
  }
}

TEST(Open, StandsOnTheFirstUserTableWithTheCatalogsFound) {
  File f = SmallDatabase({"MSysObjects", "Orders", "Lines"});
  f.At(4).SetNext(77);
  testhost::TestHost host(f.Image());
  VwProcData *proc = host.proc();
  proc->save.recordNumber = 5;
  proc->save.endOfTable = 1;
  proc->save.dataMarkPage = 3;
  ASSERT_EQ(host.Open(), 0);
  EXPECT_EQ(proc->save.fileSize, f.Image().size());
  EXPECT_EQ(proc->save.recordNumber, 0);
  EXPECT_EQ(proc->save.endOfTable, 0u);
  EXPECT_EQ(proc->save.dataMarkPage, 0);
  EXPECT_EQ(proc->save.dbFormat, kDbFormatOlder);
  EXPECT_EQ(proc->columnCatalogPage, 77);
  EXPECT_EQ(proc->save.columnPage, 77);
  EXPECT_EQ(proc->save.columnRow, 0);
  EXPECT_EQ(proc->save.catalogPage, fixture::kSmallCatalogPage);
  EXPECT_EQ(proc->save.catalogRowCount, 3);
  EXPECT_EQ(proc->save.catalogRow, 2);
  EXPECT_STREQ(proc->section.tableName, "Orders");
  EXPECT_EQ(proc->section.tableId, fixture::kSmallFirstDefinition + 1);
  EXPECT_EQ(proc->section.firstDataPage, fixture::kSmallDataPage);
  EXPECT_EQ(proc->save.dataPage, fixture::kSmallDataPage);
}

// The file's length is measured through the handle: moved inside its buffer
// when the end lies there, emptied and moved with a seek otherwise; when the
// seek or the tell fails the handle's own position counts.
TEST(Open, MeasuresTheFileThroughTheHandle) {
  struct Case {
    const char *what;
    bool bufferHoldsEnd;
    bool failSeek;
    bool failTell;
  };
  const Case cases[] = {
      {"end inside the buffer", true, false, false},
      {"end outside the buffer", false, false, false},
      {"seek fails", false, true, false},
      {"tell fails", false, false, true},
  };
  const uint32_t length = 300;  // too short for any page: no page read follows
  for (const Case &c : cases) {
    testhost::TestHost host(Bytes(length, 0));
    HostStream &h = host.stream().handle;
    uint8_t buffer[512] = {};
    h.bufferBase = buffer;
    h.bufferCursor = buffer;
    h.bufferFill = 200;
    h.bufferLeft = 150;
    h.bufferStart = c.bufferHoldsEnd ? 200 : 0;  // holds 200..399 or 0..199
    host.stream().failSeek = c.failSeek;
    host.stream().failTell = c.failTell;
    EXPECT_EQ(host.Open(), 9) << c.what;
    const uint32_t fileSize = host.proc()->save.fileSize;
    if (c.failSeek || c.failTell) {
      EXPECT_EQ(fileSize, 0u + 200u - 150u) << c.what;  // start + fill - left
      EXPECT_EQ(h.bufferFill, 200) << c.what;
    } else if (c.bufferHoldsEnd) {
      EXPECT_EQ(fileSize, length) << c.what;
      EXPECT_EQ(h.bufferLeft, 100) << c.what;
      EXPECT_EQ(h.bufferCursor, buffer + 100) << c.what;
      EXPECT_EQ(h.bufferStart, 200) << c.what;
      EXPECT_EQ(host.stream().seeks, 1) << c.what;
    } else {
      EXPECT_EQ(fileSize, length) << c.what;
      EXPECT_EQ(h.bufferLeft, 0) << c.what;
      EXPECT_EQ(h.bufferFill, 0) << c.what;
      EXPECT_EQ(h.bufferStart, static_cast<int64_t>(length)) << c.what;
      EXPECT_EQ(host.stream().seeks, 2) << c.what;
      EXPECT_EQ(host.stream().position, length) << c.what;
    }
  }
}

// Page 23 and its chain, tested with DetectDbFormat on its own.
struct Variant {
  const char *what;
  std::function<void(File &)> build;
  uint16_t expected;
};

void AddMarker(File &f, int page, int at = -1, uint16_t flags = kFlagRow) {
  f.At(page).AddRow(fixture::VariantMarkerRow(), flags, at);
}

TEST(DetectDbFormat, PageTwentyThreeAndItsChain) {
  const Variant cases[] = {
      {"a flagged marker row", [](File &f) { AddMarker(f, 23); }, kDbFormatNewer},
      {"a marker row whose entry has no flag bit", [](File &f) { AddMarker(f, 23, -1, 0); },
       kDbFormatOlder},
      {"a marker row at 1989: its last byte is 2047",
       [](File &f) {
         Bytes row = fixture::VariantMarkerRow();
         row.resize(59);
         f.At(23).AddRow(row, kFlagRow, 1989);
       },
       kDbFormatNewer},
      {"a marker row at 1990: its last byte would be 2048",
       [](File &f) {
         Bytes row = fixture::VariantMarkerRow();
         row.resize(58);
         f.At(23).AddRow(row, kFlagRow, 1990);
       },
       kDbFormatOlder},
      {"a marker row on a chained page",
       [](File &f) {
         f.At(23).AddRow(Bytes(64, 0));
         f.At(23).SetNext(25);
         AddMarker(f, 25);
       },
       kDbFormatNewer},
      {"page 23 without rows",
       [](File &f) {
         f.At(23).SetNext(25);
         AddMarker(f, 25);
       },
       kDbFormatOlder},
      {"page 23 with 257 rows",
       [](File &f) {
         AddMarker(f, 23);
         f.At(23).SetRowCount(257);
       },
       kDbFormatOlder},
      {"a chained page with 2048 rows",
       [](File &f) {
         f.At(23).AddRow(Bytes(64, 0));
         f.At(23).SetNext(25);
         f.At(25).SetRowCount(2048);
       },
       kDetectDamaged},
      {"a chained page with a negative row count scans nothing and goes on",
       [](File &f) {
         f.At(23).AddRow(Bytes(64, 0));
         f.At(23).SetNext(25);
         AddMarker(f, 25);
         f.At(25).SetRowCount(0x8000);
         f.At(25).SetNext(26);
         AddMarker(f, 26);
       },
       kDbFormatNewer},
      {"a chained page whose offset table would run past the page goes on with the next",
       [](File &f) {
         f.At(23).AddRow(Bytes(64, 0));
         f.At(23).SetNext(25);
         f.At(25).SetRowCount(1500);
         f.At(25).SetNext(26);
         AddMarker(f, 26);
       },
       kDbFormatNewer},
      {"a chain that ends at a page beyond the file",
       [](File &f) {
         f.At(23).AddRow(Bytes(64, 0));
         f.At(23).SetNext(900);
       },
       kDbFormatOlder},
  };
  for (const Variant &c : cases) {
    File f = SmallDatabase({"Orders"});
    f.At(26);
    c.build(f);
    testhost::TestHost host(f.Image());
    VwProcData *proc = host.proc();
    proc->stream = &host.stream().handle;
    proc->save.fileSize = static_cast<uint32_t>(f.Image().size());
    EXPECT_EQ(DetectDbFormat(proc), c.expected) << c.what;
  }
}

TEST(DetectDbFormat, ACyclicChainEndsPromptly) {
  struct Chain {
    const char *what;
    std::vector<std::pair<int, int>> links;  // page -> next
  };
  const Chain chains[] = {
      {"page 23 names itself", {{23, 23}}},
      {"23 -> 24 -> 23", {{23, 24}, {24, 23}}},
      {"23 -> 24 -> 25 -> 24", {{23, 24}, {24, 25}, {25, 24}}},
  };
  for (const Chain &c : chains) {
    File f;
    f.At(3000);  // a large file: the limit alone would allow 3000 moves
    for (auto [page, next] : c.links) {
      f.At(page).AddRow(Bytes(64, 0));
      f.At(page).SetNext(static_cast<uint16_t>(next));
    }
    testhost::TestHost host(f.Image());
    VwProcData *proc = host.proc();
    proc->stream = &host.stream().handle;
    proc->save.fileSize = static_cast<uint32_t>(f.Image().size());
    EXPECT_EQ(DetectDbFormat(proc), kDbFormatOlder) << c.what;
    EXPECT_LE(host.stream().reads, 8) << c.what;
  }
}

// Real files of the newer variant: no marker row, but property values on
// the long-value chain that page 2 begins.
Bytes PropertyRow(const char *signature = "KKD", uint8_t zero = 0, uint8_t type = 0x80) {
  Bytes row(40, 0);
  fixture::PutU16(row, 0, 40);
  std::memcpy(row.data() + 10, signature, 3);
  row[13] = zero;
  row[14] = 6;
  row[18] = type;
  return row;
}

TEST(DetectDbFormat, PropertyValuesOnTheLongValueChain) {
  const Variant cases[] = {
      {"a property value on the chain's first page",
       [](File &f) { f.At(25).AddRow(PropertyRow()); }, kDbFormatNewer},
      {"on its second page, after other long values",
       [](File &f) {
         f.At(25).AddRow(Bytes(30, 'x'));
         f.At(25).SetNext(26);
         f.At(26).AddRow(Bytes(30, 'y'));
         f.At(26).AddRow(PropertyRow());
       },
       kDbFormatNewer},
      {"KXD", [](File &f) { f.At(25).AddRow(PropertyRow("KXD")); }, kDbFormatOlder},
      {"KKD without its zero byte", [](File &f) { f.At(25).AddRow(PropertyRow("KKD", 'x')); },
       kDbFormatOlder},
      {"another block type", [](File &f) { f.At(25).AddRow(PropertyRow("KKD", 0, 0x81)); },
       kDbFormatOlder},
      {"an entry without a flag bit", [](File &f) { f.At(25).AddRow(PropertyRow(), 0); },
       kDbFormatOlder},
      {"a row whose bytes 18..19 lie past the page",
       [](File &f) {
         Bytes row = PropertyRow();
         row.resize(19);
         f.At(25).AddRow(row, kFlagRow, 2048 - 19);
       },
       kDbFormatOlder},
      {"page 2 names no chain", [](File &f) { f.At(2).SetNext(0); }, kDbFormatOlder},
      {"a chain to a page beyond the file", [](File &f) { f.At(2).SetNext(900); }, kDbFormatOlder},
  };
  for (const Variant &c : cases) {
    File f = SmallDatabase({"Orders"});
    f.At(2).SetNext(25);
    f.At(26);
    c.build(f);
    testhost::TestHost host(f.Image());
    VwProcData *proc = host.proc();
    proc->stream = &host.stream().handle;
    proc->save.fileSize = static_cast<uint32_t>(f.Image().size());
    EXPECT_EQ(DetectDbFormat(proc), c.expected) << c.what;
  }
  // A long-value chain that leads back ends promptly.
  for (const std::vector<std::pair<int, int>> &links :
       {std::vector<std::pair<int, int>>{{2, 25}, {25, 25}}, {{2, 25}, {25, 26}, {26, 25}}}) {
    File f;
    f.At(3000);
    for (auto [page, next] : links) {
      f.At(page).AddRow(Bytes(64, 0));
      f.At(page).SetNext(static_cast<uint16_t>(next));
    }
    testhost::TestHost host(f.Image());
    VwProcData *proc = host.proc();
    proc->stream = &host.stream().handle;
    proc->save.fileSize = static_cast<uint32_t>(f.Image().size());
    EXPECT_EQ(DetectDbFormat(proc), kDbFormatOlder);
    EXPECT_LE(host.stream().reads, 10);
  }
}

TEST(Open, ColumnDefaults) {
  for (bool newer : {false, true}) {
    testhost::TestHost host(SmallDatabase({"Orders"}, newer).Image());
    VwProcData *proc = host.proc();
    for (ColumnDesc &c : proc->section.columns) {
      std::memset(&c, 0x5A, sizeof c);
    }
    ASSERT_EQ(host.Open(), 0);
    EXPECT_EQ(proc->save.dbFormat, newer ? kDbFormatNewer : kDbFormatOlder);
    for (int i = 0; i < 255; ++i) {
      const ColumnDesc &c = proc->section.columns[i];
      ASSERT_EQ(c.width, 12) << i;
      ASSERT_EQ(c.format, 0xFFFF) << i;
      ASSERT_EQ(c.formatFlags, 0u) << i;
      ASSERT_EQ(c.decimals, 2) << i;
      ASSERT_EQ(c.name[0], newer ? '\0' : 0x5A) << i;
    }
    // Entry 255 never receives the defaults.
    const ColumnDesc &last = proc->section.columns[255];
    EXPECT_EQ(last.width, 0x5A5A);
    EXPECT_EQ(last.format, 0x5A5A);
    EXPECT_EQ(last.name[0], 0x5A);
  }
}

}  // namespace

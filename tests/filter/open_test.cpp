// The open: its results, what it tells the host, how it measures the file,
// the variant test over page 23 and its chain, the variant told by the first
// table's property reference, and the column defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catalog/variant_by_reference.h"
#include "fixture/catalog_pages.h"
#include "fixture/description.h"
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
  // The one row is a system table's, so the walk does not stop at a user table and goes on into
  // entries that the page cannot hold.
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
  // Result 10 belongs to a catalog that has rows but no user table; a catalog without rows answers
  // 9, as do an empty file, a damaged catalog and a foreign type number.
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
      {"a page-23 chain with a damaged row count: refused no more",
       [] {
         File f = SmallDatabase({"Orders"});
         // Page 23 needs a row, if only of zeros: without one the variant test ends there and does
         // not follow the chain to page 24. On its own that test calls such a chain damaged, yet
         // the open still succeeds.
         f.At(23).AddRow(Bytes(64, 0));
         f.At(23).SetNext(24);
         f.At(24).SetRowCount(2048);
         return f.Image();
       },
       MDB_FILTER_TYPE, 0},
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
      // The 17 bytes are the 16 characters of the name and its terminating zero; the x at index 17
      // shows that nothing is written behind them.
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
  // The link of page 4 is what the open must take as the first page of the column catalog.
  f.At(4).SetNext(77);
  testhost::TestHost host(f.Image());
  VwProcData *proc = host.proc();
  // Leftovers of an earlier walk, which the open must reset to zero.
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
  // The system table is row 0 and "Orders" row 1; the cursor already stands on the row after it,
  // that of "Lines".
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
    // The handle has 200 bytes buffered and 150 left, so it stands 50 bytes past bufferStart. The
    // end at 300 lies at offset 100 of a buffer that starts at 200, and outside one that starts at
    // 0.
    HostStream &h = host.stream().handle;
    uint8_t buffer[512] = {};
    h.bufferBase = buffer;
    h.bufferCursor = buffer;
    h.bufferFill = 200;
    h.bufferLeft = 150;
    h.bufferStart = c.bufferHoldsEnd ? 200 : 0;  // holds 200..399 or 0..199
    host.stream().failSeek = c.failSeek;
    host.stream().failTell = c.failTell;
    // 300 bytes hold no page of 2048, so the open gives up with 9; the size measured before that
    // stays in the record to be looked at.
    EXPECT_EQ(host.Open(), 9) << c.what;
    const uint32_t fileSize = host.proc()->save.fileSize;
    if (c.failSeek || c.failTell) {
      // The size falls back on the handle's position, 0 + 200 - 150 = 50, and the buffer keeps its
      // fill. Both failing cases have bufferStart 0.
      EXPECT_EQ(fileSize, 0u + 200u - 150u) << c.what;  // start + fill - left
      EXPECT_EQ(h.bufferFill, 200) << c.what;
    } else if (c.bufferHoldsEnd) {
      EXPECT_EQ(fileSize, length) << c.what;
      // Offset 100 of 200 buffered bytes leaves 100. The single seek is the one that finds the
      // end; the move inside the buffer costs none.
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

// Takes position and flags in the reverse order of AddRow; the defaults give a flagged row at a
// place the page picks.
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
         // Bytes 0 to 58 of the marker row must lie on the page: from 1989 byte 58 lands on 2047,
         // from 1990 on 2048. The two rows are cut to 59 and 58 bytes so that they end with the
         // page.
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
         // The marker on page 25 is there to be missed: a page 23 without rows decides for the
         // older variant and the chain is not followed.
         f.At(23).SetNext(25);
         AddMarker(f, 25);
       },
       kDbFormatOlder},
      {"page 23 with 257 rows",
       [](File &f) {
         // The count is overwritten after the row is added. 257 on page 23 means the older variant
         // even though entry 0 holds a marker, while 2048 on a chained page means damage.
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
         // 0x8000 read as a signed 16-bit number is -32768, so a loop over the rows runs zero
         // times.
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
    // Naming page 26 makes the file reach that far, so the chained pages 25 and 26 lie inside it
    // in each case.
    f.At(26);
    c.build(f);
    testhost::TestHost host(f.Image());
    VwProcData *proc = host.proc();
    // The variant test is called without the open here, so the stream and the file size have to be
    // put in place by hand first.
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
      // A row on page 23 is what lets the walk go on to the next page; the zeros hold no marker,
      // so the chain has to end by itself.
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

// Real files of the newer variant: no marker row, but each table's
// property value, which its catalog row refers to, begins "KKD", 0 at row
// bytes 10..13 and 80 00 at 18..19. The first user table whose row holds a
// reference decides.
const char kRealLayout[] = R"(
variant 2
marker property-chain
table Plain
column ID long
row 1
table Orders
column ID long width=1440
row 1
table Later
column N long format="General Number"
row 2
)";

// A property value's row of the table, as the writer placed it.
const fixture::RowPlace &PropertyRowOf(const fixture::Database &db, const char *table) {
  // The table must have display properties in the description: for one without, the list is empty
  // and front() is not allowed. The reference points into db's layout and is valid as long as that
  // lives.
  return db.layout.Table(table).newerPropertyRows.front();
}

// The variant is read from the record even when the open is expected to fail, which lets a file
// without user tables be tested too.
uint16_t VariantAfterOpen(const Bytes &image, int32_t expectedOpen = 0) {
  testhost::TestHost host(image);
  EXPECT_EQ(host.Open(), expectedOpen);
  return host.proc()->save.dbFormat;
}

TEST(Open, TheFirstTablesPropertyReferenceTellsTheVariant) {
  struct Case {
    const char *what;
    std::function<void(fixture::Database &)> spoil;
    uint16_t expected;
  };
  // In the layout above, "Plain" has no reference, "Orders" is the first table with one and
  // "Later" has another. A spoiled row of "Orders" must therefore give the older variant although
  // the row of "Later" is intact.
  const Case cases[] = {
      {"the first table with a reference names a property value", [](fixture::Database &) {},
       kDbFormatNewer},
      {"the value lies off the long-value chain (page 2 names none)",
       [](fixture::Database &db) { db.SetNext(2, 0); }, kDbFormatNewer},
      {"the first reference names a row without the mark, a later one with it",
       [](fixture::Database &db) { db.At(PropertyRowOf(db, "Orders"), 11) = 'X'; }, kDbFormatOlder},
      {"KKD without its zero byte",
       [](fixture::Database &db) { db.At(PropertyRowOf(db, "Orders"), 13) = 'x'; }, kDbFormatOlder},
      {"another block type",
       [](fixture::Database &db) { db.At(PropertyRowOf(db, "Orders"), 18) = 0x81; },
       kDbFormatOlder},
      {"the row's entry without a flag bit",
       [](fixture::Database &db) {
         const fixture::RowPlace &row = PropertyRowOf(db, "Orders");
         // An entry written as the bare position has its flag bits clear, as positions stay below
         // 2048.
         db.SetEntry(row, static_cast<uint16_t>(row.pos));
       },
       kDbFormatOlder},
      {"the row at its page's row count",
       [](fixture::Database &db) {
         const fixture::RowPlace &row = PropertyRowOf(db, "Orders");
         // Entries count from 0, so a row count equal to the entry's number puts that row just
         // outside: entry 3 is gone when the count is 3.
         db.SetRowCount(row.page, static_cast<uint16_t>(row.entry));
       },
       kDbFormatOlder},
      {"the reference names a page beyond the file",
       [](fixture::Database &db) {
         const fixture::TableLayout &t = db.layout.Table("Orders");
         const auto row = db.image.begin() + static_cast<std::ptrdiff_t>(t.catalogRow.FileOffset());
         const auto value = std::search(row, row + t.catalogRow.length, t.propertyReference.begin(),
                                        t.propertyReference.end());
         ASSERT_NE(value, row + t.catalogRow.length);
         // With 0x7F as its high byte the page number is at least 0x7F00 = 32512, far beyond the
         // few pages of this file.
         value[5] = 0x7F;  // the page's high byte
       },
       kDbFormatOlder},
  };
  for (const Case &c : cases) {
    fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(kRealLayout));
    c.spoil(db);
    EXPECT_EQ(VariantAfterOpen(db.image), c.expected) << c.what;
  }
}

TEST(Open, WithoutAReferenceTheFileIsOfTheOlderVariant) {
  // No table has display properties; nor does a system table's count.
  fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(R"(
variant 2
marker property-chain
system-tables
table A
column ID long
table B owner-value
column ID long
)"));
  EXPECT_EQ(VariantAfterOpen(db.image), kDbFormatOlder);
  // Only system tables: no user table, and no variant but the older.
  fixture::Database none = fixture::BuildDatabase(fixture::ParseDescription("system-tables\n"));
  EXPECT_EQ(VariantAfterOpen(none.image, MDB_OPEN_NO_TABLES), kDbFormatOlder);
}

// The variant test reads the catalog up to the first reference and the one
// row it names; no long-value chain, and the record but the page buffer as
// it was.
TEST(VariantByPropertyReference, ReadsOneValueAndChangesNothingElse) {
  // "Memos" fills many long-value pages ahead of the table that has the property reference; a test
  // that followed the long-value chain would have to read them.
  std::string text = "variant 2\nmarker property-chain\n";
  text += "table Memos memo=lv\ncolumn M memo\nfill 500\n";
  text += "table Orders\ncolumn ID long width=1440\nrow 1\n";
  fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(text));
  ASSERT_GT(db.layout.longValuePages.size(), 20u);
  testhost::TestHost host(db.image);
  ASSERT_EQ(host.Open(), 0);
  EXPECT_EQ(host.proc()->save.dbFormat, kDbFormatNewer);
  const int propertyPage = PropertyRowOf(db, "Orders").page;
  int longValueReads = 0;
  for (uint32_t at : host.stream().readPositions) {
    const int page = static_cast<int>(at / kPageSize);
    // Adds 1 for each read of a long-value page. The page with the property value itself is left
    // out, since reading that one is allowed.
    for (int lv : db.layout.longValuePages) longValueReads += lv == page && lv != propertyPage;
  }
  EXPECT_EQ(longValueReads, 0);
  EXPECT_LE(host.stream().reads, 10);

  // Called on its own after the open: the same answer, the blocks untouched.
  VwProcData *proc = host.proc();
  // Set to the other variant first: the call must return the newer one and leave this field alone,
  // which the comparison with the copy shows.
  proc->save.dbFormat = kDbFormatOlder;
  VwSaveData save = proc->save;
  std::vector<uint8_t> section(sizeof proc->section);
  std::memcpy(section.data(), &proc->section, section.size());
  EXPECT_EQ(VariantByPropertyReference(proc), kDbFormatNewer);
  EXPECT_EQ(std::memcmp(&save, &proc->save, sizeof save), 0);
  EXPECT_EQ(std::memcmp(section.data(), &proc->section, section.size()), 0);
}

// A catalog chain that leads back ends the test promptly, with the older
// variant; so does one that leads to a page beyond the file, and an offset
// table that runs past its page.
TEST(VariantByPropertyReference, TheCatalogWalkEnds) {
  // In turn, the last catalog page leads to the first, to itself, to a page beyond the file, and
  // claims too many rows. No table has a property reference, so the walk has to reach that last
  // page.
  const std::function<void(fixture::Database &)> spoils[] = {
      [](fixture::Database &db) {
        db.SetNext(db.layout.objectCatalogPages.back(), db.layout.objectCatalogPages.front());
      },
      [](fixture::Database &db) {
        db.SetNext(db.layout.objectCatalogPages.back(), db.layout.objectCatalogPages.back());
      },
      [](fixture::Database &db) { db.SetNext(db.layout.objectCatalogPages.back(), 30000); },
      [](fixture::Database &db) { db.SetRowCount(db.layout.objectCatalogPages.back(), 1500); },
  };
  for (const auto &spoil : spoils) {
    fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(R"(
variant 2
marker property-chain
catalog-rows-per-page 1
table A
column ID long
table B
column ID long
table C
column ID long
)"));
    // With more than 3000 pages the file's size alone does not end a loop soon; page 30000 still
    // lies outside.
    db.image.resize(db.image.size() + 3000 * kPageSize);  // room for many moves
    spoil(db);
    testhost::TestHost host(db.image);
    VwProcData *proc = host.proc();
    proc->stream = &host.stream().handle;
    proc->save.fileSize = static_cast<uint32_t>(db.image.size());
    // The open is left out, so the fields the walk starts from are set here.
    proc->save.catalogPage = static_cast<uint16_t>(db.layout.objectCatalogPages.front());
    EXPECT_EQ(VariantByPropertyReference(proc), kDbFormatOlder);
    EXPECT_LE(host.stream().reads, 12);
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
      // The open empties the name in the newer variant and leaves it alone in the older.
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

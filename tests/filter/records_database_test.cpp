// Whole databases from open to the end-of-file break: the conformance
// databases against their expected traces, and small written databases for
// what happens between tables.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture/catalog_pages.h"
#include "fixture/column_pages.h"
#include "fixture/database_writer.h"
#include "fixture/description.h"
#include "rig/damage_site.h"
#include "rig/records_rig.h"
#include "rig/routine_adapter.h"
#include "rig/test_host.h"

namespace {

using testhost::Lines;

std::string ReadText(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The display fields of a description with dataType 9 are not compared.
std::string Comparable(const std::string &line) {
  if (line.rfind("FieldInfo ", 0) == 0 && line.find(" dataType=9 ") != std::string::npos) {
    return line.substr(0, line.find(" displayKind="));
  }
  return line;
}

Lines ComparableLines(const Lines &lines) {
  Lines out;
  for (const std::string &l : lines) out.push_back(Comparable(l));
  return out;
}

TEST(Databases, ConformanceTracesFromOpenToEnd) {
  const std::string dir = testhost::SharedDir();
  if (dir.empty()) GTEST_SKIP() << "no shared folder";
  for (const auto &e : std::filesystem::directory_iterator(dir + "/conformance-next")) {
    if (e.path().extension() != ".mdb") continue;
    std::filesystem::path base = e.path();
    base.replace_extension();
    std::string argsPath = base.string() + ".args";
    testhost::Options options =
        testhost::OptionsFromArgs(std::filesystem::exists(argsPath) ? ReadText(argsPath) : "");
    testhost::TestHost host(testhost::ReadFileBytes(e.path().string()), options);
    Lines want = testhost::SplitLines(ReadText(base.string() + ".trace"));
    EXPECT_EQ(ComparableLines(host.RunAll()), ComparableLines(want)) << e.path();
  }
}

// The host's two options, each on and off: a memo's line break and tab, a
// text's tab, and an OLE value.
TEST(Databases, TheHostOptionsOnAndOff) {
  const fixture::Bytes file = fixture::WriteDatabase(fixture::ParseDescription(R"(
table T
column M memo
column X text 10
column O ole
row "a\r\n\tb" "c\td" "\x00\x01ab"
)"));
  struct OptionCase {
    bool keepControls;
    bool binaryValues;
    Lines values;
  };
  const OptionCase cases[] = {
      {false,
       false,
       {"VarField 5 0 6120202062", "TextBegin", "Char 0x0063", "Char 0x0020", "Char 0x0064",
        "Special 13", "Field null"}},
      {true,
       false,
       {"VarField 5 0 610d0a0962", "TextBegin", "Char 0x0063", "Char 0x0009", "Char 0x0064",
        "Special 13", "Field null"}},
      {false,
       true,
       {"VarField 5 0 6120202062", "TextBegin", "Char 0x0063", "Char 0x0020", "Char 0x0064",
        "Special 13", "VarField 4 0 00016162"}},
  };
  for (const OptionCase &c : cases) {
    testhost::Options options;
    options.keepControls = c.keepControls;
    options.binaryValues = c.binaryValues;
    testhost::TestHost host(file, options);
    Lines values;
    for (const std::string &line : host.RunAll()) {
      if (line.rfind("VarField", 0) == 0 || line.rfind("Field ", 0) == 0 ||
          line.rfind("Char 0x", 0) == 0 || line == "TextBegin" || line == "Special 13") {
        values.push_back(line);
      }
    }
    EXPECT_EQ(values, c.values) << c.keepControls << c.binaryValues;
  }
}

// Whole values on and off, through a whole database: a Currency beyond 32
// bits of ten-thousandths and a date before the base day, in both variants.
TEST(Databases, WholeValuesOnAndOff) {
  for (int variant : {1, 2}) {
    fixture::DatabaseDef desc = fixture::ParseDescription(R"(
table W
column Amount currency
column At date
row 214748.3648 -1.25
)");
    desc.variant = variant;
    const fixture::Bytes file = fixture::WriteDatabase(desc);
    for (bool whole : {false, true}) {
      testhost::Options options;
      options.wholeValues = whole;
      testhost::TestHost host(file, options);
      Lines got;
      for (const std::string &line : host.RunAll()) {
        if (line.rfind("Field ", 0) == 0) got.push_back(line);
        if (line.find("name=\"Amount\"") != std::string::npos) {
          got.push_back(line.substr(line.find("dataType="), 10));
        }
      }
      const Lines want =
          whole ? Lines{"dataType=5", "Field 0000008000000000", "Field 000000000000f4bf"}
                : Lines{"dataType=0", "Field 00000080", "Field 0000000000000000"};
      EXPECT_EQ(got, want) << variant << whole;
    }
  }
}

// Binary columns hold their bytes in the row in both variants; with binary
// values they arrive as chunks, unchanged, an empty one as a missing value.
TEST(Databases, BinaryColumnsInBothVariants) {
  for (int variant : {1, 2}) {
    fixture::DatabaseDef desc = fixture::ParseDescription(R"(
table B
column ID long
column Key binary 16 width=1440
column After text 10
row 1 x"000aff20" "x"
row 2 x"" "y"
row 3 null "z"
)");
    desc.variant = variant;
    const fixture::Bytes file = fixture::WriteDatabase(desc);
    for (bool binaryValues : {false, true}) {
      testhost::Options options;
      options.binaryValues = binaryValues;
      testhost::TestHost host(file, options);
      Lines values;
      for (const std::string &line : host.RunAll()) {
        if (line.rfind("VarField", 0) == 0 || line.rfind("Field ", 0) == 0) values.push_back(line);
      }
      const std::string first = binaryValues ? "VarField 4 0 000aff20" : "Field null";
      EXPECT_EQ(values, Lines({"Field 01000000", first, "Field 02000000", "Field null",
                               "Field 03000000", "Field null"}))
          << variant << binaryValues;
    }
  }
}

// A newer-variant table whose catalog row ends in a two-byte owner value, as
// rows without a property column do, holds no property reference: it keeps
// the defaults and nothing is read for it, while the table beside it gets
// its properties.
TEST(Databases, ATableWithoutAPropertyColumnKeepsTheDefaults) {
  const fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(R"(
variant 2
table Owned owner-value
column A long
row 1
table Props
column B long width=1440
row 2
)"));
  testhost::TestHost host(db.image);
  ASSERT_EQ(host.Open(), 0);
  EXPECT_EQ(host.proc()->save.dbFormat, kDbFormatNewer);
  EXPECT_EQ(host.proc()->save.propertyPage, 0);
  EXPECT_EQ(host.proc()->save.propertyRow, 0);
  Lines fields;
  for (const std::string &line : host.RunToEnd()) {
    if (line.rfind("FieldInfo ", 0) == 0) fields.push_back(line.substr(0, line.find(" dataType")));
    EXPECT_NE(line, "Bail 9");
  }
  EXPECT_EQ(fields, Lines({"FieldInfo width=12 name=\"A\"", "FieldInfo width=15 name=\"B\""}));
  EXPECT_EQ(host.lines().back(), "end");
}

// The record and break lines, and the bail.
Lines RecordsAndBreaks(const Lines &lines) {
  Lines out;
  for (const std::string &l : lines) {
    if (l.rfind("Field ", 0) == 0 || l.rfind("Break ", 0) == 0 || l.rfind("Bail", 0) == 0 ||
        l.rfind("SectionName", 0) == 0) {
      out.push_back(l);
    }
  }
  return out;
}

// A table's data pages are its own, each read once: a next-page field that
// leads back, to the page itself, into the catalog, to another table's page
// or beyond every page is damage, met before a row comes twice or a foreign
// row comes at all. Every record before it is whole, with its break.
TEST(Databases, ADataChainThatLeavesItsTableIsDamage) {
  const char *kText = R"(
table Looping rows-per-page=1
column ID long
row 1
row 2
row 3
table Other
column ID long
row 9
)";
  struct Case {
    const char *what;
    int (*next)(const fixture::Layout &);  // the last data page's next page
  };
  const Case cases[] = {
      {"back to the first page",
       [](const fixture::Layout &l) { return l.Table("Looping").dataPages[0]; }},
      {"to itself", [](const fixture::Layout &l) { return l.Table("Looping").dataPages[2]; }},
      {"into the object catalog", [](const fixture::Layout &l) { return l.objectCatalogPages[0]; }},
      {"to the page that names the catalog", [](const fixture::Layout &) { return 3; }},
      {"to another table's page",
       [](const fixture::Layout &l) { return l.Table("Other").dataPages[0]; }},
      {"to 0xFFFF", [](const fixture::Layout &) { return 0xFFFF; }},
  };
  const Lines records = {
      "SectionName \"Looping\"", "Field 01000000", "Break 5 0", "Field 02000000", "Break 5 0",
      "Field 03000000",          "Break 5 0"};
  {
    const fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(kText));
    testhost::TestHost host(db.image);
    Lines want = records;
    want.insert(want.end(),
                {"Break 3 0", "SectionName \"Other\"", "Field 09000000", "Break 5 0", "Break 2 0"});
    EXPECT_EQ(RecordsAndBreaks(host.RunAll()), want) << "sound";
  }
  for (const Case &c : cases) {
    fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(kText));
    db.SetNext(db.layout.Table("Looping").dataPages[2], static_cast<uint16_t>(c.next(db.layout)));
    testhost::TestHost host(db.image);
    Lines want = records;
    want.push_back("Bail 9");
    EXPECT_EQ(RecordsAndBreaks(host.RunAll()), want) << c.what;
    EXPECT_TRUE(testhost::DamagedAt(host.proc(), "row_reader.cpp", "SendBreak(MDB_BREAK_RECORD"))
        << c.what;
  }
}

// An object catalog whose chain leads back lists every table once, and is
// damage when the walk comes back to a page it has walked: after the last
// table's last record.
TEST(Databases, ACatalogLoopIsDamageAfterEveryTableOnce) {
  fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(R"(
catalog-rows-per-page 1
table A
column ID long
row 1
table B
column ID long
row 2
table C
column ID long
row 3
)"));
  const std::vector<int> &pages = db.layout.objectCatalogPages;
  ASSERT_EQ(pages.size(), 3u);
  db.SetNext(pages[2], static_cast<uint16_t>(pages[1]));
  testhost::TestHost host(db.image);
  EXPECT_EQ(RecordsAndBreaks(host.RunAll()),
            Lines({"SectionName \"A\"", "Field 01000000", "Break 5 0", "Break 3 0",
                   "SectionName \"B\"", "Field 02000000", "Break 5 0", "Break 3 0",
                   "SectionName \"C\"", "Field 03000000", "Break 5 0", "Bail 9"}));
  EXPECT_TRUE(testhost::DamagedAt(host.proc(), "row_reader.cpp", "The file is reported"));
}

// Damage met on page 23's chain refuses the file no more: in a real file
// page 23 may be a table's definition page, whose chain the variant test
// follows into the table's first data page. A row count of 2304 there (a
// two-byte patch) is met again when the table is read, after the page's six
// records; the variant is the one the table's property value tells.
TEST(Databases, DamageOnPageTwentyThreesChainIsTheTablesOwn) {
  if (testhost::SharedDir().empty()) GTEST_SKIP() << "no shared folder";
  fixture::Bytes file = testhost::ReadFileBytes(testhost::SharedDir() + "/corpus/KATOFLIA.MDB");
  ASSERT_GT(file.size(), 27u * 2048);
  ASSERT_EQ(file[23 * 2048 + 12], 26);  // page 23 names the first data page, 26
  file[26 * 2048 + 8] = 0x00;
  file[26 * 2048 + 9] = 0x09;
  testhost::TestHost host(file);
  ASSERT_EQ(host.Open(), 0);
  EXPECT_EQ(host.proc()->save.dbFormat, kDbFormatNewer);
  const Lines lines = host.RunToEnd();
  int records = 0;
  for (const std::string &l : lines) records += l == "Break 5 0";
  EXPECT_EQ(records, 6);
  EXPECT_EQ(lines.back(), "bailed");
}

// Two tables of one Long column "ID" each: First on data page 40 with the
// numbers given (an entry flagged 0 for each 0), Second on data page 41.
fixture::File TwoTables(const std::vector<uint8_t> &first, const std::vector<uint8_t> &second) {
  fixture::File file = fixture::SmallDatabase({"First", "Second"});
  fixture::SetDefinitionPage(file, fixture::kSmallFirstDefinition + 1, fixture::kSmallDataPage + 1);
  for (uint16_t t = 0; t < 2; ++t) {
    fixture::ColumnRow id;
    id.table = static_cast<uint16_t>(fixture::kSmallFirstDefinition + t);
    id.type = kTypeLong;
    id.number = 1;
    id.name = "ID";
    id.position = static_cast<uint8_t>(4 - 47);  // the value at row position 4
    file.At(fixture::kSmallColumnPage).AddRow(fixture::ColumnRowBytes(id));
    for (uint8_t n : t == 0 ? first : second) {
      recordsrig::RowParts row;
      row.fixed = {n, 0, 0, 0};
      file.At(fixture::kSmallDataPage + t)
          .AddRow(recordsrig::BuildRow(row), n == 0 ? 0 : fixture::kFlagRow);
    }
  }
  return file;
}

// The record and break lines only.
Lines Values(const Lines &lines) {
  Lines out;
  for (const std::string &l : lines) {
    if (l.rfind("Field ", 0) == 0 || l.rfind("Break ", 0) == 0 || l.rfind("Bail", 0) == 0) {
      out.push_back(l);
    }
  }
  return out;
}

// A deleted last entry: the call that passes over it ends the table and
// sends the section break after the record break of the row before it.
TEST(Databases, RecordBreakComesBeforeTheSectionBreak) {
  testhost::TestHost host(TwoTables({1, 2, 0}, {7}).Image());
  EXPECT_EQ(Values(host.RunAll()),
            Lines({"Field 01000000", "Break 5 0", "Field 02000000", "Break 5 0", "Break 3 0",
                   "Field 07000000", "Break 5 0", "Break 2 0"}));
}

// A host whose break routine answers 0 to every break.
std::vector<int32_t> gBreaks;
int32_t ZeroBreak(int32_t kind, uint32_t, uint64_t, uint64_t) {
  gBreaks.push_back(kind);
  return 0;
}

// After a section break VwStreamRead returns whatever the host answered:
// the next table's section must be started before its records are read.
TEST(Databases, SectionBreakEndsTheCallEvenWhenAnsweredZero) {
  testhost::TestHost host(TwoTables({1, 2}, {7}).Image());
  ASSERT_EQ(host.Open(), 0);
  ASSERT_TRUE(host.Section());
  routinetable::RoutineTable zeroBreak;
  zeroBreak.soBreak = &ZeroBreak;
  routinetable::RegisterRoutines(zeroBreak, host.proc());
  gBreaks.clear();
  ASSERT_TRUE(host.Read());
  EXPECT_EQ(gBreaks, std::vector<int32_t>({5, 5, 3}));
  ASSERT_TRUE(host.Section());
  ASSERT_TRUE(host.Read());
  EXPECT_EQ(gBreaks, std::vector<int32_t>({5, 5, 3, 5, 2}));
}

// An object catalog page whose offset table runs past the page, found when
// the first table ends: its record break, then the damage report.
TEST(Databases, DamagedCatalogAtTheEndOfATable) {
  fixture::File file = TwoTables({1}, {7});
  fixture::Page &catalog = file.At(fixture::kSmallCatalogPage);
  catalog.SetEntry(1, 0);     // Second's row no longer counts ...
  catalog.SetRowCount(1015);  // ... and the entries run past the page
  testhost::TestHost host(file.Image());
  EXPECT_EQ(Values(host.RunAll()), Lines({"Field 01000000", "Break 5 0", "Bail 9"}));
}

// Reads on from where the host stands, starting sections as they come,
// until the end-of-file break.
Lines Continue(testhost::TestHost &host) {
  size_t first = host.lines().size();
  for (int i = 0; i < 100; ++i) {
    host.TakeLastBreak();
    if (!host.Read()) break;
    int32_t kind = host.TakeLastBreak();
    if (kind == MDB_BREAK_EOF) break;
    if (kind == MDB_BREAK_SECTION && !host.Section()) break;
  }
  return Lines(host.lines().begin() + static_cast<std::ptrdiff_t>(first), host.lines().end());
}

// A position saved in the first table and restored after the second has
// been read: the rest of the first table, the section break and the second
// table come again, as often as the host restores it.
TEST(Databases, SavedPositionResumesAcrossSections) {
  testhost::Options options;
  options.recordBreakAnswer = 1;
  testhost::TestHost host(TwoTables({1, 0, 2, 3}, {7, 8}).Image(), options);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_TRUE(host.Section());
  ASSERT_TRUE(host.Read());
  uint8_t save[MDB_SAVE_BLOCK_SIZE];
  std::vector<uint8_t> section(MDB_SECTION_BLOCK_SIZE);
  VwStreamTell(&host.stream().handle, host.proc());
  VwGetData(save, host.proc());
  VwGetSectionData(section.data(), host.proc());
  Lines rest = Continue(host);
  EXPECT_EQ(Values(rest),
            Lines({"Field 02000000", "Break 5 0", "Field 03000000", "Break 5 0", "Break 3 0",
                   "Field 07000000", "Break 5 0", "Field 08000000", "Break 5 0", "Break 2 0"}));
  for (int i = 0; i < 3; ++i) {
    VwSetData(save, host.proc());
    VwSetSectionData(section.data(), host.proc());
    ASSERT_EQ(VwStreamSeek(&host.stream().handle, host.proc()), 1);
    EXPECT_EQ(Continue(host), rest) << "restore " << i;
  }
}

// The same with tables of different columns (their values all of one
// width, as the test host writes them by the section it started last),
// nulls among them, in both variants: the restored section's rows read by
// its own columns, not by those of the table read last.
TEST(Databases, RestoredSectionReadsByItsOwnColumns) {
  for (const char *variant : {"1", "2"}) {
    SCOPED_TRACE(variant);
    const fixture::Bytes file =
        fixture::WriteDatabase(fixture::ParseDescription(std::string("variant ") + variant + R"(
table First
column ID long
column X integer
column Ok yesno
column Y long
row 1 5 true 9
row null -2 false 10
row 3 null true null
table Second
column Ok yesno
column N long
column M integer
column Z long
row true 7 8 null
row false null -8 70000
)"));
    testhost::Options options;
    options.recordBreakAnswer = 1;
    testhost::TestHost host(file, options);
    ASSERT_EQ(host.Open(), 0);
    ASSERT_TRUE(host.Section());
    ASSERT_TRUE(host.Read());
    uint8_t save[MDB_SAVE_BLOCK_SIZE];
    std::vector<uint8_t> section(MDB_SECTION_BLOCK_SIZE);
    VwStreamTell(&host.stream().handle, host.proc());
    VwGetData(save, host.proc());
    VwGetSectionData(section.data(), host.proc());
    Lines rest = Continue(host);
    ASSERT_NE(std::find(rest.begin(), rest.end(), "Field 70110100"), rest.end())
        << "the second table was read";
    VwSetData(save, host.proc());
    VwSetSectionData(section.data(), host.proc());
    ASSERT_EQ(VwStreamSeek(&host.stream().handle, host.proc()), 1);
    EXPECT_EQ(Continue(host), rest);
  }
}

}  // namespace

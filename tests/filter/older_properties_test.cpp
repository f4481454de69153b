// Display properties of the older variant: the property row test, the
// search along the catalog, the inline and long-value forms, the token scan
// of the property blocks, format texts and widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catalog/older_properties.h"
#include "fixture/catalog_pages.h"
#include "fixture/description.h"
#include "rig/test_host.h"

namespace {

using fixture::Bytes;
using fixture::CatalogRow;
using fixture::File;
using fixture::InlinePropertyRow;
using fixture::kFlagRow;
using fixture::kSmallCatalogPage;
using fixture::PropBlock;
using fixture::PropData;

// First byte of a table's inline property data. The same value also closes a block's token list,
// so in the byte sequences below the leading 220 and a later one play different parts.
constexpr uint8_t kInlineMarker = 220;
constexpr uint8_t kLongValueMarker = 152;

// What ReadOlderDisplayProperties made of a column table filled with a mark.
constexpr uint16_t kMarkFormat = 0x1111;
constexpr uint32_t kMarkFlags = 0x22222222;
constexpr uint16_t kMarkDecimals = 0x3333;
constexpr uint16_t kMarkWidth = 0x4444;

struct Outcome {
  uint16_t answer = 0;
  std::array<ColumnDesc, kColumnEntries> columns{};
  bool streamIntact = false;
};

// Opens the file (its first table being "T"), marks every column entry and
// reads the table's properties again from where the open left the walk.
Outcome ReadProps(const File &f) {
  // The host lives just as long as this call, so what a test wants to see of the record is copied
  // into the Outcome before returning.
  testhost::TestHost host(f.Image());
  Outcome out;
  if (host.Open() != 0) {
    ADD_FAILURE() << "the file does not open";
    return out;
  }
  VwProcData *proc = host.proc();
  // Marked after the open and not before, because the open itself writes defaults into the column
  // table and would wipe out the marks.
  for (ColumnDesc &c : proc->section.columns) {
    c.format = kMarkFormat;
    c.formatFlags = kMarkFlags;
    c.decimals = kMarkDecimals;
    c.width = kMarkWidth;
  }
  out.answer = ReadOlderDisplayProperties(proc);
  std::copy(std::begin(proc->section.columns), std::end(proc->section.columns),
            out.columns.begin());
  out.streamIntact = proc->stream == &host.stream().handle;
  return out;
}

// The table "T" with definition page 10, its catalog row on page 5 at the
// page end (or at catalogAt); further rows follow it on the page, below it
// or each at its position when given. (A property block's tokens need three
// bytes of the page, so the property data do not end at the page end.)
File TableWith(const std::vector<std::pair<Bytes, int>> &rows, int catalogAt = -1) {
  // The small database starts without tables, so the row of "T" becomes entry 0 of the catalog
  // page and the given rows follow as entries 1, 2 and so on. Cases below count on these numbers
  // when they alter an entry or refer to one.
  File f = fixture::SmallDatabase({});
  fixture::SetDefinitionPage(f, 10, fixture::kSmallDataPage);
  fixture::Page &catalog = f.At(kSmallCatalogPage);
  catalog.AddRow(CatalogRow({"T", 10, {}}), kFlagRow, catalogAt);
  if (catalogAt >= 0) catalog.low = kPageSize;
  for (const auto &[row, at] : rows) catalog.AddRow(row, kFlagRow, at);
  return f;
}

File TableWithData(const Bytes &data, int at = -1) {
  return TableWith({{InlinePropertyRow("T", data), at}});
}

// The position at which the row must start for the row's byte `index` to
// lie at page position `target`.
int StartFor(int index, int target) {
  return target - index;
}

int IndexOf(const Bytes &b, uint8_t value, size_t from = 0) {
  return static_cast<int>(std::find(b.begin() + from, b.end(), value) - b.begin());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Text(const std::string &s) {
  return Bytes(s.begin(), s.end());
}

struct Entry {
  int index;
  uint16_t format;
  uint32_t flags;
  uint16_t decimals;
  uint16_t width;
};

// Entries listed hold their values; the first `cleared` entries have no
// format and keep their other marks; all others keep their marks.
void ExpectColumns(const Outcome &out, int cleared, const std::vector<Entry> &entries,
                   const std::string &what) {
  for (int i = 0; i < kColumnEntries; ++i) {
    const ColumnDesc &c = out.columns[i];
    auto e =
        std::find_if(entries.begin(), entries.end(), [i](const Entry &x) { return x.index == i; });
    // A listed entry is compared with its own values even when its index is below `cleared`, since
    // a block's values win over the clearing.
    if (e != entries.end()) {
      EXPECT_EQ(c.format, e->format) << what << " entry " << i;
      EXPECT_EQ(c.formatFlags, e->flags) << what << " entry " << i;
      EXPECT_EQ(c.decimals, e->decimals) << what << " entry " << i;
      EXPECT_EQ(c.width, e->width) << what << " entry " << i;
      continue;
    }
    // With cleared = 3, entries 0 to 2 must hold kNoFormat and those from 3 on the mark. The
    // clearing touches the format alone, so the other three fields keep their marks in both
    // ranges.
    EXPECT_EQ(c.format, i < cleared ? kNoFormat : kMarkFormat) << what << " entry " << i;
    EXPECT_EQ(c.formatFlags, kMarkFlags) << what << " entry " << i;
    EXPECT_EQ(c.decimals, kMarkDecimals) << what << " entry " << i;
    EXPECT_EQ(c.width, kMarkWidth) << what << " entry " << i;
  }
}

TEST(IsPropertyRow, TheRowOfTheTable) {
  struct Case {
    const char *what;
    const char *table;
    std::function<Bytes()> row;
    int start;
    uint16_t expected;
  };
  // Makes a builder for the good row with a single byte changed. Position and value are captured
  // by copy, since the builder runs after this call has returned.
  auto spoiled = [](int pos, uint8_t v) {
    return [pos, v] {
      Bytes r = fixture::ReferencePropertyRow("Orders", 1, 8);
      r[pos] = v;
      return r;
    };
  };
  auto good = [] { return fixture::ReferencePropertyRow("Orders", 1, 8); };
  auto longName = [] { return fixture::ReferencePropertyRow("OrdersOfTheLastTenYears", 1, 8); };
  // The name starts at row byte 38. Start 2036 puts byte 12 at 2048, one past the page; 2008 puts
  // the name at 2046 and its third letter past the end; 2003 puts "Orders" at 2041 to 2046, the
  // first byte after it at 2047 and the second at 2048. The long names show that the compare
  // covers the whole name, not its first 16 bytes.
  const Case cases[] = {
      {"the table's property row", "Orders", good, 300, 1},
      {"a name of more than 16 bytes", "OrdersOfTheLastTenYears", longName, 300, 1},
      {"that name cut to 16 bytes", "OrdersOfTheLastT", longName, 300, 0},
      {"the name followed by another letter", "Order", good, 300, 0},
      {"another table's row", "Ordens", good, 300, 0},
      {"byte 3 not 10", "Orders", spoiled(3, 11), 300, 0},
      {"byte 12 not 8", "Orders", spoiled(12, 9), 300, 0},
      {"the bytes after the name 3, 2", "Orders", spoiled(38 + 6 + 1, 2), 300, 0},
      {"a start whose byte 12 would lie past the page", "Orders", good, 2036, 0},
      {"a name that would run past the page", "Orders", good, 2048 - 40, 0},
      {"the second byte after the name would lie past the page", "Orders", good, 2048 - 38 - 6 - 1,
       0},
  };
  for (const Case &c : cases) {
    testhost::TestHost host({});
    VwProcData *proc = host.proc();
    Bytes row = c.row();
    // Rows placed near the page end are cut to what the page still holds; the full row would be
    // written past the buffer.
    const size_t fits = std::min(row.size(), static_cast<size_t>(kPageSize - c.start));
    std::memcpy(proc->page + c.start, row.data(), fits);
    const int32_t n = static_cast<int32_t>(std::strlen(c.table));
    const ByteSpan name{reinterpret_cast<const uint8_t *>(c.table), n};
    int16_t position = -1;
    EXPECT_EQ(IsPropertyRow(static_cast<int16_t>(c.start), name, &position, proc), c.expected)
        << c.what;
    // The position is counted from the row's start, not the page's: with start 300 it is 49 for
    // "Orders" and 66 for the name of 23 letters. After a refusal it is not looked at.
    if (c.expected == 1) {
      EXPECT_EQ(position, 43 + n) << c.what;
    }
  }
}

PropBlock Block(std::function<void(PropBlock &)> set) {
  PropBlock b;
  set(b);
  return b;
}

// One block naming column 1: what it stores there.
TEST(ReadOlderDisplayProperties, OneBlocksValues) {
  struct Case {
    const char *what;
    PropBlock block;
    uint16_t format;
    uint32_t flags;
    uint16_t decimals;
    uint16_t width;
  };
  // A stored width is divided by 113 with the fraction dropped: 2000 gives 17, 114 gives 1, 32767
  // gives 289. The values 113, 0 and -1 keep the default 12, while 1440 comes to 12 by the
  // division itself.
  auto width = [](int16_t w) { return Block([w](PropBlock &b) { b.width = w; }); };
  // A known name, matched with its case, yields a format number and flags. Another text leaves
  // kNoFormat and has its letters looked at: dd-mm-yy gives 0x212200, hh:nn gives 0xC0000, and dd
  // hh gives the two combined, 0x212200 | 0xC0000 = 0x2D2200. Letters inside quotes add nothing.
  auto format = [](const char *t) { return Block([t](PropBlock &b) { b.format = t; }); };
  const Case cases[] = {
      {"no tokens: the block defaults", PropBlock{}, kNoFormat, 0, 2, 12},
      {"decimals 0", Block([](PropBlock &b) { b.decimals = 0; }), kNoFormat, 0, 0, 12},
      {"width 1440", width(1440), kNoFormat, 0, 2, 12},
      {"width 2000", width(2000), kNoFormat, 0, 2, 17},
      {"width 113", width(113), kNoFormat, 0, 2, 12},
      {"width 114", width(114), kNoFormat, 0, 2, 1},
      {"width 0", width(0), kNoFormat, 0, 2, 12},
      {"width -1", width(-1), kNoFormat, 0, 2, 12},
      {"width 32767", width(32767), kNoFormat, 0, 2, 289},
      {"Medium Date", format("Medium Date"), 0x650, 0x212200, 2, 12},
      {"General Number", format("General Number"), 0x0, 0x8, 2, 12},
      {"Short Time", format("Short Time"), 0x1000, 0x20000, 2, 12},
      {"medium date, lower case: a custom text", format("medium date"), kNoFormat, 0x2D2200, 2, 12},
      {"dd-mm-yy", format("dd-mm-yy"), kNoFormat, 0x212200, 2, 12},
      {"hh:nn", format("hh:nn"), kNoFormat, 0xC0000, 2, 12},
      {"dd hh", format("dd hh"), kNoFormat, 0x2D2200, 2, 12},
      {"w", format("w"), kNoFormat, 0x212200, 2, 12},
      {"s", format("s"), kNoFormat, 0xC0000, 2, 12},
      {"DD-MM-YY: upper case adds nothing", format("DD-MM-YY"), kNoFormat, 0, 2, 12},
      {"\"day\"yy: quoted letters pass", format("\"day\"yy"), kNoFormat, 0x212200, 2, 12},
      {"\"ab\"", format("\"ab\""), kNoFormat, 0, 2, 12},
      {"\"dd: a quote open to the end", format("\"dd"), kNoFormat, 0, 2, 12},
      {"an empty text", format(""), kNoFormat, 0, 2, 12},
      {"a width whose high byte is 48 sets decimals from the byte after it",
       Block([](PropBlock &b) {
         // The value is stored low byte first, 05 30, and its last byte is looked at again as a
         // token. 0x30 is 48, the decimals token, so the 7 behind it becomes the decimals, while
         // the width is still 0x3005 = 12293, which gives 108.
         b.width = 0x3005;
         b.extraTokens = {7};
       }),
       kNoFormat, 0, 7, 12293 / 113},
      {"a decimals value of 101 is read again as a width token", Block([](PropBlock &b) {
         // The same overlap with a one-byte value: 101 is stored as the decimals and then taken as
         // the width token, whose bytes D0 07 make 2000 and so width 17.
         b.decimals = 101;
         b.extraTokens = {0xD0, 0x07};
       }),
       kNoFormat, 0, 101, 17},
      {"token 115 passes over the next two bytes", Block([](PropBlock &b) {
         b.extraTokens = {115, 48, 9, 1};
       }),
       kNoFormat, 0, 2, 12},
  };
  for (const Case &c : cases) {
    PropBlock block = c.block;
    block.column = 1;
    Outcome out = ReadProps(TableWithData(PropData(kInlineMarker, {block})));
    EXPECT_EQ(out.answer, 1) << c.what;
    ExpectColumns(out, 1, {{1, c.format, c.flags, c.decimals, c.width}}, c.what);
  }
}

TEST(ReadOlderDisplayProperties, Blocks) {
  auto col = [](uint16_t n, int16_t w) {
    return Block([n, w](PropBlock &b) {
      b.column = n;
      b.width = w;
    });
  };
  struct Case {
    const char *what;
    // Layout after the marker: 255, the block count, then per block the tokens up to 220, an
    // optional 232 with a length and a format text, and 253 at the end. Token 107 takes a two-byte
    // column number, low byte first, 101 a two-byte width and 48 one byte of decimals.
    Bytes data;
    uint16_t answer;
    // Equals the block count, or 1 where no 255 announces a count: that many leading entries lose
    // their format, whichever columns the blocks name.
    int cleared;
    std::vector<Entry> entries;
  };
  // In the case with count 48 the scan starts at the count itself: 48 is the decimals token and
  // takes the 6 behind it, then 107, 4, 0 names column 4. In the case with the text of 25 bytes,
  // the stated length would also cover 253, 'h', 107, 3, 0 and 220. Examination stops after 19, so
  // the 'h' adds no 0xC0000 to column 1 and the second block is still found for column 3.
  const Case cases[] = {
      {"tokens 107 (2), 101 (1440), 48 (0)",
       PropData(kInlineMarker, {Block([](PropBlock &b) {
                  b.column = 2;
                  b.width = 1440;
                  b.decimals = 0;
                })}),
       1,
       1,
       {{2, kNoFormat, 0, 0, 12}}},
      {"a block without 107 lands in entry 0",
       PropData(kInlineMarker, {col(0, 2000)}),
       1,
       1,
       {{0, kNoFormat, 0, 2, 17}}},
      {"block count 0 changes nothing", {kInlineMarker, 255, 0, 107, 1, 0, 220, 253}, 1, 0, {}},
      {"a 220 before any 255: one block without tokens, in entry 0",
       Concat({{kInlineMarker, 220, 232, 11}, Text("Medium Date"), {253}}),
       1,
       1,
       {{0, 0x650, 0x212200, 2, 12}}},
      {"two blocks for one column: the second stands",
       PropData(kInlineMarker, {col(3, 2000), col(3, 1440)}),
       1,
       2,
       {{3, kNoFormat, 0, 2, 12}}},
      {"the count byte is read as a token too",
       {kInlineMarker, 255, 48, 6, 107, 4, 0, 220, 253},
       1,
       48,
       {{4, kNoFormat, 0, 6, 12}}},
      {"column numbers of 256 and more are dropped; the blocks after them stand",
       PropData(kInlineMarker, {col(256, 2000), col(0xFFFF, 2000), col(5, 2000)}),
       1,
       3,
       {{5, kNoFormat, 0, 2, 17}}},
      {"the row ends inside a token list: earlier blocks stand",
       Concat({PropData(kInlineMarker, {col(1, 2000)}), {107, 2, 0}}),
       1,
       1,
       {{1, kNoFormat, 0, 2, 17}}},
      {"a text of 25 bytes: 19 examined, the block ends at the first 253 after them",
       Concat({{kInlineMarker, 255, 2, 107, 1, 0, 220, 232, 25},
               Text(std::string(19, 'd')),
               {253, 'h', 107, 3, 0, 220, 253}}),
       1,
       2,
       {{1, kNoFormat, 0x212200, 2, 12}, {3, kNoFormat, 0, 2, 12}}},
  };
  for (const Case &c : cases) {
    Bytes data = c.data;
    // A row that ends inside the token list is cut by the row's own length.
    Outcome out = ReadProps(TableWithData(data));
    EXPECT_EQ(out.answer, c.answer) << c.what;
    EXPECT_TRUE(out.streamIntact) << c.what;
    ExpectColumns(out, c.cleared, c.entries, c.what);
  }
}

// Blocks near the end of the page: the row is placed so that a chosen byte
// of it lies at a chosen page position, and the row runs to the page end.
TEST(ReadOlderDisplayProperties, PageEnd) {
  struct Case {
    const char *what;
    Bytes data;
    uint8_t anchor;  // the first byte of this value after the block count ...
    int target;      // ... lies at this page position
    uint16_t answer;
    std::vector<Entry> entries;
  };
  // The 'F' is byte 9 of the data. Put at 2027 it has 21 bytes up to the page end and the text is
  // read; at 2028 it has 20 and the answer is 0, although "Fixed" takes just five.
  const Bytes fixed =
      Concat({{kInlineMarker, 255, 1, 107, 1, 0, 220, 232, 5}, Text("Fixed"), {253}});
  // An answer of 0 gives up the read, while a block dropped for want of its end still answers 1
  // and leaves the marks in its column. In the case with too few bytes before a token, the column
  // number takes 2045 and 2046, which leaves a single byte behind it. In the last case three
  // letters and 18 zeros exactly fill the 21 bytes from 2027 on.
  const Case cases[] = {
      {"a format text 21 bytes before the page end", fixed, 'F', 2027, 1, {{1, 4, 8, 2, 12}}},
      {"a format text 20 bytes before the page end, however short", fixed, 'F', 2028, 0, {}},
      {"no 253 or 232 after the tokens before the page end: the block is dropped",
       {kInlineMarker, 255, 1, 107, 1, 0, 220, 1, 1},
       220,
       2045,
       1,
       {}},
      {"fewer than three bytes left before a token",
       {kInlineMarker, 255, 1, 107, 1, 0, 1, 1, 1},
       1,
       2045,
       0,
       {}},
      {"no 253 after a format text before the page end: the block is dropped",
       Concat({{kInlineMarker, 255, 1, 107, 1, 0, 220, 232, 3}, Text("ddd"), Bytes(18, 0)}),
       'd',
       2027,
       1,
       {}},
  };
  for (const Case &c : cases) {
    Bytes row = InlinePropertyRow("T", c.data);
    // The data begin two bytes after the row's first 0x80. The search for the anchor skips three
    // more, the marker, 255 and the block count, so that a count of 1 is not taken for the anchor
    // 1.
    const int dataStart = IndexOf(row, 0x80) + 2;
    const int anchor = IndexOf(row, c.anchor, dataStart + 3);
    const int at = StartFor(anchor, c.target);
    row.resize(kPageSize - at);  // up to the page end
    // The row's first two bytes hold its length and must follow the resize, or the old length
    // would bound the row instead of the page end.
    fixture::PutU16(row, 0, static_cast<uint16_t>(row.size()));
    Outcome out = ReadProps(TableWith({{row, at}}, 200));
    EXPECT_EQ(out.answer, c.answer) << c.what;
    if (c.answer == 1) ExpectColumns(out, 1, c.entries, c.what);
  }
}

// Where the property row is looked for, and the long-value form of its data.
TEST(ReadOlderDisplayProperties, FindsThePropertyData) {
  const PropBlock wide = Block([](PropBlock &b) {
    b.column = 4;
    b.width = 2000;
  });
  const Bytes inlineRow = InlinePropertyRow("T", PropData(kInlineMarker, {wide}));
  const Bytes longValue = fixture::LongValueRow(PropData(kLongValueMarker, {wide}));
  struct Case {
    const char *what;
    std::function<File()> file;
    uint16_t answer;
  };
  const Case cases[] = {
      {"in the row after the table's",
       [&] {
         return TableWith({{inlineRow, -1}});
       },
       1},
      {"on the next page of the catalog",
       [&] {
         File f = TableWith({});
         f.At(kSmallCatalogPage).SetNext(7);
         f.At(7).AddRow(CatalogRow({"U", 10, {}}));
         f.At(7).AddRow(inlineRow);
         return f;
       },
       1},
      {"only before the table's own row",
       [&] {
         // Here the property row is entry 0 and the table's row entry 1. The search goes forward
         // from the table's row, so it misses what stands before it.
         File f = fixture::SmallDatabase({});
         fixture::SetDefinitionPage(f, 10, 40);
         f.At(kSmallCatalogPage).AddRow(inlineRow);
         f.At(kSmallCatalogPage).AddRow(CatalogRow({"T", 10, {}}));
         return f;
       },
       0},
      {"behind an entry without a flag bit",
       [&] {
         return TableWith({{inlineRow, -1}});
       },  // flags cleared below
       0},
      {"nowhere: the search runs to the last page",
       [&] {
         File f = TableWith({});
         f.At(kSmallCatalogPage).SetNext(7);
         f.At(7).AddRow(CatalogRow({"U", 10, {}}));
         return f;
       },
       0},
      {"nowhere, the chain going on past the file",
       [&] {
         File f = TableWith({});
         f.At(kSmallCatalogPage).SetNext(900);
         return f;
       },
       0},
      {"in a long-value row on another page",
       [&] {
         // The reference names entry 1 of page 8, so the row of "X" is added first to take entry
         // 0.
         File f = TableWith({{fixture::ReferencePropertyRow("T", 1, 8), -1}});
         f.At(8).AddRow(CatalogRow({"X", 10, {}}));
         f.At(8).AddRow(longValue);
         return f;
       },
       1},
      {"in a long-value row on the catalog page itself",
       [&] {
         return TableWith({{fixture::ReferencePropertyRow("T", 2, 5), -1}, {longValue, -1}});
       },
       1},
      {"in a long-value row whose entry has no flag bit",
       [&] {
         File f = TableWith({{fixture::ReferencePropertyRow("T", 0, 8), -1}});
         f.At(8).AddRow(longValue, 0);
         return f;
       },
       0},
      {"in a long-value row without its marker",
       [&] {
         File f = TableWith({{fixture::ReferencePropertyRow("T", 0, 8), -1}});
         f.At(8).AddRow(fixture::LongValueRow(PropData(kInlineMarker, {wide})));
         return f;
       },
       0},
      {"in a long-value row on a page beyond the file",
       [&] {
         return TableWith({{fixture::ReferencePropertyRow("T", 0, 900), -1}});
       },
       0},
  };
  for (const Case &c : cases) {
    File f = c.file();
    // The case is recognised by its text. If the wording changes in one place alone, the entry
    // keeps its flags, the row is found and the case fails.
    if (std::string(c.what) == "behind an entry without a flag bit") {
      fixture::Page &p = f.At(kSmallCatalogPage);
      // Entry 1 is the property row. The mask keeps the low twelve bits, enough for a position up
      // to 2047, and clears the four above them.
      p.SetEntry(1, p.Entry(1) & 0x0FFF);
    }
    Outcome out = ReadProps(f);
    EXPECT_EQ(out.answer, c.answer) << c.what;
    if (c.answer == 1) ExpectColumns(out, 1, {{4, kNoFormat, 0, 2, 17}}, c.what);
  }
}

// Table names reach the section cut to 16 bytes, while a property row holds
// the whole name: a long-named table finds its own row by the whole name,
// and one whose name shares the first 16 bytes takes none of it.
TEST(ReadOlderDisplayProperties, TablesWithLongNamesFindTheirOwnPropertyRow) {
  // The first table has no width of its own and stands before the one that has: if names were
  // compared by their first 16 bytes, it would take 2000 from the second table's row and show 17
  // instead of 12.
  const fixture::DatabaseDef desc = fixture::ParseDescription(R"(
table ShipmentsOfTheYear1993
column ID long
table ShipmentsOfTheYear1994
column ID long width=2000
table Shipments
column ID long width=3000
)");
  testhost::TestHost host(fixture::WriteDatabase(desc));
  std::vector<std::string> seen;
  for (const std::string &line : host.RunAll()) {
    if (line.rfind("SectionName ", 0) == 0 || line.rfind("FieldInfo ", 0) == 0) {
      seen.push_back(line.substr(0, line.find(" dataType=")));
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "SectionName \"ShipmentsOfTheYe\"",
                      "FieldInfo width=12 name=\"ID\"",
                      "SectionName \"ShipmentsOfTheYe\"",
                      "FieldInfo width=17 name=\"ID\"",
                      "SectionName \"Shipments\"",
                      "FieldInfo width=26 name=\"ID\"",
                  }));
}

// The catalog pages run 5, 7, 8 and then back to 5 or to 7. None holds a property row for "T", so
// the walk must end by itself and answer 0.
TEST(ReadOlderDisplayProperties, ACyclicCatalogChainEndsPromptly) {
  for (uint16_t loopTo : {uint16_t{5}, uint16_t{7}}) {
    File f = TableWith({});
    f.At(3000);  // the file's size alone would allow 3000 moves
    f.At(kSmallCatalogPage).SetNext(7);
    f.At(7).AddRow(CatalogRow({"U", 10, {}}));
    f.At(7).SetNext(8);
    f.At(8).SetNext(loopTo);
    testhost::TestHost host(f.Image());
    ASSERT_EQ(host.Open(), 0);
    // Reads made by the open are taken off, so the limit of 10 applies to the search alone.
    const int readsAtOpen = host.stream().reads;
    EXPECT_EQ(ReadOlderDisplayProperties(host.proc()), 0) << loopTo;
    EXPECT_LE(host.stream().reads - readsAtOpen, 10) << loopTo;
  }
}

}  // namespace

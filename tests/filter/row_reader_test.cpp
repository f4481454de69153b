// The row reader on data pages built here, with the column table and the
// reading position set by hand as the section start would leave them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pages/chain_bound.h"
#include "records/row_reader.h"
#include "rig/damage_site.h"
#include "rig/records_rig.h"

namespace {

using recordsrig::BuildRow;
using recordsrig::Bytes;
using recordsrig::Lines;
using recordsrig::RowParts;
using recordsrig::Text;

// A table's columns; each test gives the rig a whole new list.
using Columns = std::vector<ColumnDesc>;

ColumnDesc Column(uint8_t type, uint8_t size, uint8_t offset, uint8_t nullBit) {
  ColumnDesc c{};
  c.type = type;
  c.size = size;
  c.offset = offset;
  c.nullBit = nullBit;
  c.name[0] = 'c';
  return c;
}
// A variable-length column, number i in the row's variable table.
ColumnDesc Variable(uint8_t type, int i, uint8_t size = 8) {
  return Column(type, size, static_cast<uint8_t>(256 - i), 0);
}
ColumnDesc YesNo(uint8_t nullBit) {
  return Column(kTypeYesNo, 1, 0, nullBit);
}
ColumnDesc Hole() {
  return ColumnDesc{};
}

void Append(Lines &to, const Lines &more) {
  to.insert(to.end(), more.begin(), more.end());
}

// A file of data pages and a record standing at the start of a table on
// firstPage, as the section start leaves it.
struct ReaderRig {
  fixture::File file;
  Columns columns;
  uint16_t firstPage = 1;
  uint16_t dbFormat = kDbFormatOlder;
  testhost::Options options;
  std::unique_ptr<testhost::TestHost> host;

  fixture::Page &Page(int n) { return file.At(n); }

  testhost::TestHost &Start() {
    file.At(3);  // at least four pages
    host = std::make_unique<testhost::TestHost>(file.Image(), options);
    VwProcData *p = host->proc();
    p->stream = &host->stream().handle;
    p->save.fileSize = static_cast<uint32_t>(host->stream().bytes.size());
    p->save.dbFormat = dbFormat;
    p->save.dataPage = firstPage;
    p->section.firstDataPage = firstPage;
    std::vector<uint32_t> types;
    int16_t count = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      p->section.columns[i] = columns[i];
      if (dbFormat == kDbFormatNewer && columns[i].name[0] == '\0') continue;
      types.push_back(recordsrig::DataTypeOf(columns[i], dbFormat));
      ++count;
    }
    p->section.columnCount = count;
    recordsrig::DescribeForTrace(*host, types);
    return *host;
  }
  VwProcData *proc() { return host->proc(); }

  // VwStreamRead until the end-of-file break or a bail; the lines recorded.
  Lines ReadToEnd(int maxCalls = 50) {
    size_t first = host->lines().size();
    const int bails = host->bails();
    for (int i = 0; i < maxCalls; ++i) {
      host->TakeLastBreak();
      if (!host->Read() || host->bails() != bails) break;
      if (host->TakeLastBreak() == MDB_BREAK_EOF) break;
    }
    return Lines(host->lines().begin() + static_cast<std::ptrdiff_t>(first), host->lines().end());
  }
};

// The example row of the row layout, and its four columns.
const Bytes kExampleRow = {0x12, 0x00, 0x04, 0x02, 0xE8, 0x03, 0x00, 0x00, 0x41,
                           0x42, 0x43, 0x44, 0x45, 0x0D, 0x0D, 0x08, 0x02, 0x07};

RowParts ExampleParts(uint8_t mask) {
  RowParts r;
  r.columns = 4;
  r.fixed = {0xE8, 0x03, 0x00, 0x00};
  r.vars = {Text("ABCDE"), {}};
  r.mask = {mask};
  return r;
}

std::vector<ColumnDesc> ExampleColumns() {
  return {Column(kTypeLong, 4, 4, 0), Variable(kTypeText, 1), YesNo(2), Variable(kTypeText, 2)};
}

TEST(RowReader, ExampleRowWithAndWithoutNulls) {
  ASSERT_EQ(BuildRow(ExampleParts(0x07)), kExampleRow);
  struct MaskCase {
    uint8_t mask;
    const char *number;
    const char *yesNo;
  };
  for (const MaskCase &c : {MaskCase{0x07, "Field e8030000", "Field 04000000"},
                            MaskCase{0x06, "Field null", "Field 04000000"},
                            MaskCase{0x03, "Field e8030000", "Field 00000000"}}) {
    ReaderRig rig;
    rig.columns = ExampleColumns();
    rig.Page(1).AddRow(BuildRow(ExampleParts(c.mask)));
    rig.Start();
    Lines want = {c.number};
    Append(want, recordsrig::TextLines(Text("ABCDE")));
    want.push_back(c.yesNo);
    want.push_back("Field null");  // the empty second text: a missing value
    Append(want, {"Break 5 0", "Break 2 0"});
    EXPECT_EQ(rig.ReadToEnd(), want) << int(c.mask);
    EXPECT_EQ(rig.proc()->save.recordNumber, 1);
  }
}

TEST(RowReader, YesNoIsTheBitsOwnValue) {
  struct BitCase {
    uint8_t columns;
    Bytes mask;
    uint8_t nullBit;
    const char *sent;
  };
  const BitCase cases[] = {
      {11, {0x00, 0x04}, 10, "Field 04000000"},  // bit 2 of mask byte 1, at E - 2
      {11, {0xFF, 0xFB}, 10, "Field 00000000"},
      {8, {0x80}, 7, "Field 80000000"},
      {0, {}, 0, "Field 00000000"},  // no mask at all
  };
  for (const BitCase &c : cases) {
    ReaderRig rig;
    rig.columns = Columns{YesNo(c.nullBit)};
    RowParts parts;
    parts.columns = c.columns;
    parts.mask = c.mask;
    parts.vars = {Text("x")};
    rig.Page(1).AddRow(BuildRow(parts));
    rig.Start();
    EXPECT_EQ(rig.ReadToEnd(), Lines({c.sent, "Break 5 0", "Break 2 0"})) << int(c.nullBit);
  }
}

TEST(RowReader, FixedColumnsOfEveryType) {
  std::vector<ColumnDesc> columns = {
      Column(kTypeByte, 1, 4, 0),      Column(kTypeInteger, 2, 5, 1),
      Column(kTypeLong, 4, 7, 2),      Column(kTypeCurrency, 8, 11, 3),
      Column(kTypeSingle, 4, 19, 4),   Column(kTypeDouble, 8, 23, 5),
      Column(kTypeDateTime, 8, 31, 6), Column(kTypeBinary, 8, 39, 7),
      Column(kTypeOle, 8, 39, 8),      Column(0, 8, 39, 9),
      Column(13, 8, 39, 10),
  };
  Bytes fixed = {0xC8,                                      // byte 200
                 0xFE, 0xFF,                                // -2
                 0x40, 0xE2, 0x01, 0x00,                    // 123456
                 0x10, 0x27, 0,    0,    0, 0, 0,    0,     // currency
                 0x00, 0x00, 0xC0, 0x3F,                    // 1.5f
                 0,    0,    0,    0,    0, 0, 0x04, 0x40,  // 2.5
                 0,    0,    0,    0,    0, 0, 0xE0, 0x3F,  // noon, base day
                 1,    2,    3,    4,    5, 6, 7,    8};
  const Lines present = {"Field c8000000",
                         "Field feffffff",
                         "Field 40e20100",
                         "Field 10270000",
                         "Field 0000c03f",
                         "Field 0000000000000440",
                         "Field 000000000000e03f",
                         "Field null",
                         "Field null",
                         "Field null",
                         "Field null"};
  for (bool allPresent : {true, false}) {
    ReaderRig rig;
    rig.columns = columns;
    RowParts parts;
    parts.columns = 11;
    parts.fixed = fixed;
    parts.mask = allPresent ? Bytes{0xFF, 0xFF} : Bytes{0x00, 0x00};
    rig.Page(1).AddRow(BuildRow(parts));
    rig.Start();
    Lines want = allPresent ? present : Lines(present.size(), "Field null");
    Append(want, {"Break 5 0", "Break 2 0"});
    EXPECT_EQ(rig.ReadToEnd(), want) << (allPresent ? "present" : "null");
  }
}

// With no columns written (T = 0) single and double values are empty even
// when their bit test passes (here the count byte 1 at the row's end).
TEST(RowReader, RowWrittenWithoutColumns) {
  ReaderRig rig;
  rig.columns = Columns{YesNo(0), Column(kTypeSingle, 4, 4, 0), Column(kTypeDouble, 8, 8, 0),
                        Column(kTypeLong, 4, 4, 0)};
  RowParts parts;
  parts.columns = 0;
  parts.mask = {};
  parts.fixed = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  parts.vars = {Text("x")};
  rig.Page(1).AddRow(BuildRow(parts));
  rig.Start();
  EXPECT_EQ(rig.ReadToEnd(), Lines({"Field 00000000", "Field null", "Field null", "Field 01000000",
                                    "Break 5 0", "Break 2 0"}));
}

Bytes NumberRow(uint8_t n) {
  RowParts parts;
  parts.fixed = {n, 0, 0, 0};
  return BuildRow(parts);
}

std::string NumberField(uint8_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Field %02x000000", n);
  return buf;
}

TEST(RowReader, EntriesWithoutARowArePassedOver) {
  ReaderRig rig;
  rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
  fixture::Page &page = rig.Page(1);
  page.AddRow(NumberRow(1), 0x0000);  // a deleted row first
  page.AddRow(NumberRow(2));
  page.AddRow(NumberRow(3), 0x3000);
  page.AddRow(NumberRow(4), 0x2000 | 0x4000);  // 0x6000: no row either
  page.AddRow(NumberRow(5));
  page.AddRow(NumberRow(6), 0x0000);  // and last
  testhost::TestHost &host = rig.Start();

  int32_t result = -1;
  ASSERT_TRUE(host.ReadRecord(0, &result));
  EXPECT_TRUE(host.lines().empty()) << "the first entry holds no row";
  ASSERT_TRUE(host.ReadRecord(0));
  EXPECT_EQ(host.lines(), Lines({NumberField(2), "Break 5 0"}));
  host.ClearLines();
  // The last row; the entry after it holds none, so the table ends here.
  ASSERT_TRUE(host.ReadRecord(0));
  EXPECT_EQ(host.lines(), Lines({NumberField(5), "Break 5 0"}));
  EXPECT_NE(rig.proc()->save.endOfTable, 0u);
  EXPECT_EQ(rig.proc()->save.recordNumber, 2);
}

// Only entries below the row count hold rows, whatever the offset table
// still holds beyond it.
TEST(RowReader, EntriesBeyondTheRowCountHoldNoRow) {
  ReaderRig rig;
  rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
  rig.Page(1).AddRow(NumberRow(1));
  rig.Page(1).SetRowCount(0);
  rig.Page(1).SetNext(2);
  rig.Page(2).AddRow(NumberRow(2));
  rig.Page(2).AddRow(NumberRow(3));
  rig.Page(2).SetRowCount(1);
  rig.Start();
  EXPECT_EQ(rig.ReadToEnd(), Lines({NumberField(2), "Break 5 0", "Break 2 0"}));
}

TEST(RowReader, ForwardedRows) {
  ReaderRig rig;
  rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
  rig.Page(1).AddRow({1, 2, 0}, fixture::kFlagForward);  // row 1 of page 2
  rig.Page(1).AddRow(NumberRow(7));
  rig.Page(2).AddRow(NumberRow(8));
  rig.Page(2).AddRow(NumberRow(9));
  testhost::TestHost &host = rig.Start();

  // The forwarded row is delivered once, from page 2, and page 1 is back.
  ASSERT_TRUE(host.ReadRecord(0));
  EXPECT_EQ(host.lines(), Lines({NumberField(9), "Break 5 0"}));
  EXPECT_EQ(rig.proc()->pageNumber, 1);
  EXPECT_EQ(host.stream().readPositions, std::vector<uint32_t>({1 * 2048, 2 * 2048, 1 * 2048}));
  EXPECT_EQ(rig.proc()->save.dataRow, 1);
}

TEST(RowReader, ForwardedRowsInOrder) {
  ReaderRig rig;
  rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
  rig.Page(1).AddRow({1, 2, 0}, fixture::kFlagForward);
  rig.Page(1).AddRow(NumberRow(7));
  rig.Page(2).AddRow(NumberRow(8));
  rig.Page(2).AddRow(NumberRow(9));
  rig.Start();
  EXPECT_EQ(rig.ReadToEnd(),
            Lines({NumberField(9), "Break 5 0", NumberField(7), "Break 5 0", "Break 2 0"}));
  EXPECT_EQ(rig.proc()->save.recordNumber, 2);
}

TEST(RowReader, HolesOfTheNewerVariant) {
  for (int16_t count : {2, 3}) {
    ReaderRig rig;
    rig.dbFormat = kDbFormatNewer;
    rig.columns = Columns{Column(kTypeLong, 4, 4, 0), Hole(), Variable(kTypeText, 1)};
    RowParts parts;
    parts.fixed = {5, 0, 0, 0};
    parts.vars = {Text("hi")};
    rig.Page(1).AddRow(BuildRow(parts));
    rig.Start();
    // A count beyond the named columns runs into the holes that fill the
    // rest of the column table, and the record's fields end there.
    rig.proc()->section.columnCount = count;
    Lines want = {NumberField(5)};
    Append(want, recordsrig::TextLines(Text("hi")));
    Append(want, {"Break 5 0", "Break 2 0"});
    EXPECT_EQ(rig.ReadToEnd(), want) << count;
  }
}

TEST(RowReader, NoColumnsGiveOnlyRecordBreaks) {
  ReaderRig rig;
  rig.Page(1).AddRow(NumberRow(1));
  rig.Page(1).AddRow(NumberRow(2));
  rig.Start();
  EXPECT_EQ(rig.ReadToEnd(), Lines({"Break 5 0", "Break 5 0", "Break 2 0"}));
}

// Variable values: text, inline memo or date.
struct Value {
  uint8_t type;
  Bytes stored;  // the value's bytes in the row
  Lines Sent() const {
    if (type == kTypeText) return recordsrig::TextLines(stored);
    if (type == kTypeMemo) return recordsrig::MemoLines(Bytes(stored.begin() + 4, stored.end()));
    return {"Field " + recordsrig::Hex(stored)};
  }
};

Value T(size_t n) {
  return {kTypeText, recordsrig::Repeat("abcdefghijklmnopqrstuvwxyz", n)};
}
Value M(size_t n) {
  return {kTypeMemo, recordsrig::InlineMemo(recordsrig::Repeat("MEMO-", n))};
}
Value D() {
  return {kTypeDateTime, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}};  // 1.5 days
}

struct CrossingCase {
  const char *what;
  int varStart;  // row position of the first variable value
  std::vector<Value> values;
  Bytes jumps;
};

TEST(RowReader, VariableDataAcross256And512) {
  const CrossingCase cases[] = {
      {"all below 256", 10, {T(20), M(30), D()}, {}},
      {"text crosses 256, memo and date after", 200, {T(100), M(100), D()}, {1}},
      {"memo crosses 256, text and date after", 200, {M(100), T(50), D()}, {1}},
      {"date crosses 256", 250, {T(2), D(), M(10)}, {1}},
      {"date, memo across 256, text", 230, {D(), M(30), T(20)}, {1}},
      {"crossing 256 and 512", 200, {T(100), M(250), D()}, {1, 2}},
      {"text, memo, text over two boundaries", 100, {T(200), M(250), T(100)}, {1, 2}},
      {"data beginning beyond 256", 264, {T(5), M(10), D()}, {0}},
      {"last value alone crosses, no jump byte", 244, {T(5), T(10)}, {}},
      {"last value alone crosses, one jump byte", 244, {T(5), T(10)}, {1}},
      {"texts at 254 and 264", 254, {T(10), T(5)}, {1}},
  };
  for (const CrossingCase &c : cases) {
    ReaderRig rig;
    RowParts parts;
    parts.varStart = c.varStart;
    parts.jumps = c.jumps;
    Lines want;
    for (size_t i = 0; i < c.values.size(); ++i) {
      rig.columns.push_back(Variable(c.values[i].type, static_cast<int>(i + 1)));
      parts.vars.push_back(c.values[i].stored);
      Append(want, c.values[i].Sent());
    }
    Append(want, {"Break 5 0", "Break 2 0"});
    rig.Page(1).AddRow(BuildRow(parts));
    rig.Start();
    EXPECT_EQ(rig.ReadToEnd(), want) << c.what;
  }
}

// The jump byte next to the mask says whether the data begins beyond 256:
// the same row read with a jump byte of 1 finds its first text at S + 8.
TEST(RowReader, JumpByteNextToTheMaskDecidesTheFirstHighByte) {
  ReaderRig rig;
  rig.columns = Columns{Variable(kTypeText, 1), Variable(kTypeText, 2)};
  RowParts parts;
  parts.varStart = 264;
  parts.vars = {Text("late!"), Text("end")};
  parts.jumps = {1};
  Bytes row = BuildRow(parts);
  for (int i = 0; i < 8; ++i) row[8 + i] = static_cast<uint8_t>('0' + i);
  rig.Page(1).AddRow(row);
  rig.Start();
  Lines want = recordsrig::TextLines(Text("01234"));
  Append(want, recordsrig::TextLines(Text("567")));
  Append(want, {"Break 5 0", "Break 2 0"});
  EXPECT_EQ(rig.ReadToEnd(), want);
}

// A column added after the row was written (its number beyond K) is a
// missing value, an empty field, decided before anything is read: here its
// entry would lie below the page.
TEST(RowReader, VariableColumnsTheRowDoesNotHold) {
  ReaderRig rig;
  rig.columns = ExampleColumns();
  rig.columns.push_back(Variable(kTypeText, 3));
  rig.columns.push_back(Variable(kTypeMemo, 200));
  rig.columns.push_back(Variable(kTypeDateTime, 100));
  rig.Page(1).AddRow(kExampleRow, fixture::kFlagRow, 60);
  rig.Start();
  Lines want = {"Field e8030000"};
  Append(want, recordsrig::TextLines(Text("ABCDE")));
  want.push_back("Field 04000000");
  Append(want, {"Field null", "Field null", "Field null", "Field null", "Break 5 0", "Break 2 0"});
  EXPECT_EQ(rig.ReadToEnd(), want);
}

// A Binary column holds its bytes as a text does; under binary values they
// go out as an inline OLE value's, in memo chunks and unchanged, and a value
// of no bytes (or one the row does not hold) is a missing value. Without the
// option every Binary value is an empty field.
TEST(RowReader, BinaryColumnsUnderBinaryValues) {
  const Bytes small = {0x00, 0x0A, 0xFF, 0x20, 0x01};
  const Bytes large = recordsrig::Repeat("\x01\x02zz", 130);
  for (bool binaryValues : {false, true}) {
    ReaderRig rig;
    rig.columns = Columns{Variable(kTypeBinary, 1, 255), Variable(kTypeText, 2),
                          Variable(kTypeBinary, 3, 255), Variable(kTypeBinary, 4, 255),
                          Variable(kTypeBinary, 5, 255)};
    RowParts parts;
    parts.columns = 0;
    parts.mask = {};
    parts.vars = {small, Text("t"), {}, large};  // value 5 lies beyond K
    rig.Page(1).AddRow(BuildRow(parts), fixture::kFlagRow, 60);
    rig.Start();
    rig.proc()->options = binaryValues ? kOptionBinaryValues : 0;
    Lines want;
    if (binaryValues) {
      want.push_back("VarField 5 0 000aff2001");
    } else {
      want.push_back("Field null");
    }
    Append(want, recordsrig::TextLines(Text("t")));
    want.push_back("Field null");
    if (binaryValues) {
      want.push_back("VarField 128 1 " +
                     recordsrig::Hex(Bytes(large.begin(), large.begin() + 128)));
      want.push_back("VarFieldMore 2 0 " +
                     recordsrig::Hex(Bytes(large.begin() + 128, large.end())));
    } else {
      want.push_back("Field null");
    }
    Append(want, {"Field null", "Break 5 0", "Break 2 0"});
    EXPECT_EQ(rig.ReadToEnd(), want) << binaryValues;
  }
}

TEST(RowReader, MemoReferenceLeavesTheDataPageInHand) {
  const Bytes memo = recordsrig::Repeat("referenced ", 300);
  ReaderRig rig;
  rig.columns = Columns{Column(kTypeLong, 4, 4, 0), Variable(kTypeMemo, 1)};
  RowParts parts;
  parts.fixed = {1, 0, 0, 0};
  parts.vars = {recordsrig::MemoReference(0, 3)};
  rig.Page(1).AddRow(BuildRow(parts));
  parts.fixed = {2, 0, 0, 0};
  parts.vars = {recordsrig::InlineMemo(Text("inline"))};
  rig.Page(1).AddRow(BuildRow(parts));
  // The same reference from a row forwarded to page 2.
  rig.Page(1).AddRow({0, 2, 0}, fixture::kFlagForward);
  parts.fixed = {3, 0, 0, 0};
  parts.vars = {recordsrig::MemoReference(0, 3)};
  rig.Page(2).AddRow(BuildRow(parts));
  rig.Page(3).AddRow(recordsrig::LongValueRow(memo));
  rig.options.recordBreakAnswer = 1;
  testhost::TestHost &host = rig.Start();

  Lines want = {NumberField(1)};
  Append(want, recordsrig::MemoLines(memo));
  want.push_back("Break 5 0");
  ASSERT_TRUE(host.Read());
  EXPECT_EQ(host.lines(), want);
  EXPECT_EQ(rig.proc()->pageNumber, 1);
  host.ClearLines();

  want = {NumberField(2)};
  Append(want, recordsrig::MemoLines(Text("inline")));
  want.push_back("Break 5 0");
  ASSERT_TRUE(host.Read());
  EXPECT_EQ(host.lines(), want);
  host.ClearLines();

  want = {NumberField(3)};
  Append(want, recordsrig::MemoLines(memo));
  want.push_back("Break 5 0");
  ASSERT_TRUE(host.Read());
  EXPECT_EQ(host.lines(), want);
  EXPECT_EQ(rig.proc()->pageNumber, 1);
}

// A non-zero answer to a record break makes VwStreamRead return; the next
// call goes on, and the end-of-file break comes again on every later call.
TEST(RowReader, BreaksAndTheStopWord) {
  for (uint32_t answer : {0u, 1u}) {
    ReaderRig rig;
    rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
    for (uint8_t n = 1; n <= 3; ++n) rig.Page(1).AddRow(NumberRow(n));
    rig.options.recordBreakAnswer = answer;
    testhost::TestHost &host = rig.Start();
    const std::string brk = "Break 5 0";
    std::vector<Lines> perCall;
    for (int i = 0; i < 6; ++i) {
      ASSERT_TRUE(host.Read());
      perCall.push_back(host.lines());
      host.ClearLines();
    }
    if (answer == 0) {
      EXPECT_EQ(perCall[0], Lines({NumberField(1), brk, NumberField(2), brk, NumberField(3), brk,
                                   "Break 2 0"}));
    } else {
      EXPECT_EQ(perCall[0], Lines({NumberField(1), brk}));
      EXPECT_EQ(perCall[1], Lines({NumberField(2), brk}));
      EXPECT_EQ(perCall[2], Lines({NumberField(3), brk}));
      EXPECT_EQ(perCall[3], Lines({"Break 2 0"}));
    }
    for (size_t i = answer == 0 ? 1 : 4; i < perCall.size(); ++i) {
      EXPECT_EQ(perCall[i], Lines({"Break 2 0"})) << "call " << i;
    }
  }
}

TEST(RowReader, BreakWordAndResultOfVwStreamReadRecord) {
  ReaderRig rig;
  rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
  rig.Page(1).AddRow(NumberRow(1));
  rig.Page(1).AddRow(NumberRow(2));
  rig.options.recordBreakAnswer = 0x10007;  // only the low 16 bits are the stop word
  testhost::TestHost &host = rig.Start();
  int32_t result = 0;
  ASSERT_TRUE(host.ReadRecord(77, &result));
  EXPECT_EQ(host.lines(), Lines({NumberField(1), "Break 5 77"}));
  EXPECT_EQ(result, 0x10007);
  EXPECT_EQ(rig.proc()->stopWord, 7);
}

// Saves the position after the first record and restores it again and
// again: every time the rest of the table comes again. Answers the rest.
Lines RestoresRepeat(ReaderRig &rig, size_t restores) {
  rig.options.recordBreakAnswer = 1;
  testhost::TestHost &host = rig.Start();
  EXPECT_TRUE(host.Read());
  uint8_t save[MDB_SAVE_BLOCK_SIZE];
  std::vector<uint8_t> section(MDB_SECTION_BLOCK_SIZE);
  VwStreamTell(&host.stream().handle, rig.proc());
  VwGetData(save, rig.proc());
  VwGetSectionData(section.data(), rig.proc());
  Lines rest = rig.ReadToEnd();
  for (size_t i = 0; i < restores; ++i) {
    VwSetData(save, rig.proc());
    VwSetSectionData(section.data(), rig.proc());
    EXPECT_EQ(VwStreamSeek(&host.stream().handle, rig.proc()), 1);
    EXPECT_EQ(rig.ReadToEnd(), rest) << "restore " << i;
  }
  return rest;
}

TEST(RowReader, RestoredPositionResumesAtTheNextEntry) {
  ReaderRig rig;
  rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
  for (uint8_t n = 1; n <= 3; ++n) rig.Page(1).AddRow(NumberRow(n));
  rig.Page(1).AddRow(NumberRow(99), 0x0000);
  rig.Page(1).SetNext(2);
  for (uint8_t n = 4; n <= 5; ++n) rig.Page(2).AddRow(NumberRow(n));
  Lines want;
  for (uint8_t n = 2; n <= 5; ++n) Append(want, {NumberField(n), "Break 5 0"});
  want.push_back("Break 2 0");
  EXPECT_EQ(RestoresRepeat(rig, 3), want);
}

// A chain that leads back is damage, met before any page is read twice:
// every row of the loop once, the last with its record break, then SoBail.
// A restored position meets it where the first reading from there did.
TEST(RowReader, LoopingDataChainsAreDamage) {
  const Lines bail = {"Bail 9", "bailed"};
  {
    ReaderRig rig;
    rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
    rig.Page(1).AddRow(NumberRow(1));
    rig.Page(1).SetNext(2);
    rig.Page(2).AddRow(NumberRow(2));
    rig.Page(2).SetNext(1);
    rig.Start();
    Lines want;
    for (uint8_t n : {1, 2}) Append(want, {NumberField(n), "Break 5 0"});
    Append(want, bail);
    EXPECT_EQ(rig.ReadToEnd(1), want);
    EXPECT_TRUE(testhost::DamagedAt(rig.proc(), "row_reader.cpp", "SendBreak(MDB_BREAK_RECORD"));
  }
  {
    ReaderRig rig;  // a page without rows whose next page is itself
    rig.Page(1).SetNext(1);
    rig.Start();
    EXPECT_EQ(rig.ReadToEnd(1), bail);
  }
  {
    ReaderRig rig;
    rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
    for (uint8_t n = 1; n <= 3; ++n) {
      rig.Page(n).AddRow(NumberRow(n));
      rig.Page(n).SetNext(n < 3 ? n + 1 : 1);
    }
    Lines want;
    for (uint8_t n : {2, 3}) Append(want, {NumberField(n), "Break 5 0"});
    Append(want, bail);
    EXPECT_EQ(RestoresRepeat(rig, 3), want);
  }
}

// Starting the table again (as the section start does) counts the page
// moves afresh: a sound chain reads whole every time.
TEST(RowReader, TableStartedAgainCountsItsMovesAfresh) {
  ReaderRig rig;
  rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
  for (uint8_t n = 1; n <= 3; ++n) {
    rig.Page(n).AddRow(NumberRow(n));
    rig.Page(n).SetNext(n < 3 ? n + 1 : 0);
  }
  rig.Start();
  Lines want;
  for (uint8_t n = 1; n <= 3; ++n) Append(want, {NumberField(n), "Break 5 0"});
  want.push_back("Break 2 0");
  for (int round = 0; round < 4; ++round) {
    VwSaveData &save = rig.proc()->save;
    save.dataPage = rig.proc()->section.firstDataPage;
    save.dataRow = 0;
    save.recordNumber = 0;
    save.endOfTable = 0;
    PageSetClear(&rig.proc()->dataPagesRead);  // as the section start does
    EXPECT_EQ(rig.ReadToEnd(), want) << "round " << round;
  }
}

// A data page that cannot be read ends the table: no record is taken from
// whatever the page buffer holds.
TEST(RowReader, UnreadableDataPagesEndTheTable) {
  struct PageCase {
    const char *what;
    uint16_t firstPage;
    bool failPage2;
  };
  const PageCase cases[] = {
      {"first page beyond the file", 40, false},
      {"no first data page", 0, false},
      {"first page read fails", 2, true},
  };
  for (const PageCase &c : cases) {
    ReaderRig rig;
    rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
    rig.Page(1).AddRow(NumberRow(1));
    rig.Page(2).AddRow(NumberRow(2));
    rig.firstPage = c.firstPage;
    testhost::TestHost &host = rig.Start();
    if (c.failPage2) {
      host.stream().failRead = [](uint32_t position, uint32_t) { return position == 2 * 2048; };
    }
    // The buffer holds a data page, under its own number or under 0.
    std::copy(rig.Page(1).bytes.begin(), rig.Page(1).bytes.end(), rig.proc()->page);
    rig.proc()->pageNumber = c.firstPage == 0 ? 0 : 1;
    EXPECT_EQ(rig.ReadToEnd(), Lines({"Break 2 0"})) << c.what;
  }
  // A next page whose read the host fails ends the table too (the host knows
  // that it did); one beyond the file can be no page of the table: damage,
  // after the record's break.
  for (bool beyondFile : {true, false}) {
    ReaderRig rig;
    rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
    rig.Page(1).AddRow(NumberRow(1));
    rig.Page(1).SetNext(beyondFile ? 40 : 2);
    rig.Page(2).AddRow(NumberRow(2));
    testhost::TestHost &host = rig.Start();
    host.stream().failRead = [](uint32_t position, uint32_t) { return position == 2 * 2048; };
    Lines want = {NumberField(1), "Break 5 0"};
    Append(want, beyondFile ? Lines{"Bail 9", "bailed"} : Lines{"Break 2 0"});
    EXPECT_EQ(rig.ReadToEnd(), want) << beyondFile;
  }
}

// Rows that cannot lie in their page end in SoBail with 9.
TEST(RowReader, DamagedRowsBail) {
  struct DamageCase {
    const char *what;
    void (*build)(ReaderRig &rig);
    const char *check;                    // words of the line of the check that fires
    const char *file = "row_reader.cpp";  // and its file
  };
  const DamageCase cases[] = {
      {"entry beyond the page",
       [](ReaderRig &rig) {
         rig.Page(1).AddRow(NumberRow(1));
         rig.Page(1).SetRowCount(1015);
         rig.Page(1).SetEntry(1014, 0);
       },
       "kRowTableOffset + 2 * i"},
      {"row header past the page",
       [](ReaderRig &rig) {
         rig.Page(1).SetRowCount(1);
         rig.Page(1).SetEntry(0, fixture::kFlagRow | 2046);
       },
       "kRowHeaderLast >= kPageSize"},
      {"row end past the page",
       [](ReaderRig &rig) {
         Bytes row = NumberRow(1);
         fixture::PutU16(row, 0, 3000);
         rig.Page(1).AddRow(row);
       },
       "PageU8OrDamage(proc, pos,"},
      {"trailer never found",
       [](ReaderRig &rig) {
         Bytes row = NumberRow(1);
         row[3] = 7;  // K, which no byte below the row's end equals
         rig.Page(1).AddRow(row, fixture::kFlagRow, 100);
       },
       "PageU8OrDamage(proc, pos,"},
      {"forward pointer past the page",
       [](ReaderRig &rig) {
         rig.Page(1).SetRowCount(1);
         rig.Page(1).SetEntry(0, fixture::kFlagForward | 2046);
       },
       "kForwardLast >= kPageSize"},
      {"forwarded to a page beyond the file",
       [](ReaderRig &rig) {
         rig.Page(1).AddRow({0, 40, 0}, fixture::kFlagForward);
       },
       "!EnsurePage(page, proc)"},
      {"value past the page",
       [](ReaderRig &rig) {
         rig.columns[0].offset = 250;
         rig.Page(1).AddRow(NumberRow(1));
       },
       "position + width >= kPageSize", "field_values.cpp"},
  };
  for (const DamageCase &c : cases) {
    ReaderRig rig;
    rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
    c.build(rig);
    testhost::TestHost &host = rig.Start();
    EXPECT_FALSE(host.Read()) << c.what;
    ASSERT_GE(host.lines().size(), 2u) << c.what;
    EXPECT_EQ(Lines(host.lines().end() - 2, host.lines().end()), Lines({"Bail 9", "bailed"}))
        << c.what;
    EXPECT_TRUE(testhost::DamagedAt(host.proc(), c.file, c.check)) << c.what;
  }
}

// When the host's SoBail returns after all, the call ends at once and the
// reading is over: the next call sends the end-of-file break.
TEST(RowReader, ReturningBailEndsTheFile) {
  ReaderRig rig;
  rig.columns = Columns{Column(kTypeLong, 4, 4, 0)};
  rig.Page(1).SetRowCount(1);
  rig.Page(1).SetEntry(0, fixture::kFlagRow | 2046);
  rig.options.bailReturns = true;
  testhost::TestHost &host = rig.Start();
  EXPECT_TRUE(host.Read());
  EXPECT_EQ(host.lines(), Lines({"Bail 9", "bailed"}));
  host.ClearLines();
  EXPECT_TRUE(host.Read());
  EXPECT_EQ(host.lines(), Lines({"Break 2 0"}));
  int32_t result = -1;
  host.ClearLines();
  EXPECT_TRUE(host.ReadRecord(0, &result));
  EXPECT_TRUE(host.lines().empty());
}

}  // namespace

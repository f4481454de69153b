// The host's view of the later-layout reader's tables: the kinds and
// descriptions its columns take, and the written forms of their values,
// which must be those of the filter's tables; and every value the reader
// sends in a form its column does not take is refused.
#include "reading/later/later_tables.h"

#include <gtest/gtest.h>

#include "formats/sql_dialect.h"

namespace {

using namespace mdbhost;
using namespace mdbhost::later;

// KindOfType works from the type code alone, while KindOf works from the description ColumnOf
// builds, so a type added to one mapping and not the other fails here. Codes without a case of
// their own, such as 0 and 99, come out as kEmpty, as 9 and 11 do.
TEST(LaterTables, EachAccessTypeTakesTheKindOfTheFiltersTables) {
  const struct {
    uint8_t type;
    FieldKind kind;
  } cases[] = {
      {1, FieldKind::kBoolean}, {2, FieldKind::kInteger},  {3, FieldKind::kInteger},
      {4, FieldKind::kInteger}, {5, FieldKind::kCurrency}, {6, FieldKind::kSingle},
      {7, FieldKind::kDouble},  {8, FieldKind::kDate},     {9, FieldKind::kEmpty},
      {10, FieldKind::kText},   {11, FieldKind::kEmpty},   {12, FieldKind::kMemo},
      {15, FieldKind::kText},   {16, FieldKind::kText},    {18, FieldKind::kInteger},
      {0, FieldKind::kEmpty},   {99, FieldKind::kEmpty},
  };
  for (const auto &c : cases) {
    // The cast to int makes a failure print the code as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(KindOfType(c.type), c.kind) << int(c.type);
    // The description agrees with the kind, as the filter's would.
    ColumnInfo column = ColumnOf({"c", c.type, 8, 0, 0, 0, ""}, 1);
    EXPECT_EQ(KindOf(column.info), c.kind) << int(c.type);
  }
}

// Each byte that cannot be part of a well-formed sequence becomes its own U+FFFD (EF BF BD): the
// three bytes of the surrogate give three, and the four of F4 90 80 80, past U+10FFFF, give four,
// after which the "x" is kept.
TEST(LaterTables, TextIsMadeSoundUtf8) {
  const struct {
    const char *bytes;
    const char *text;
  } cases[] = {
      {"plain", "plain"},
      {"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xc3", "\xEF\xBF\xBD"},                                  // cut short
      {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xf4\x90\x80\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
  };
  for (const auto &c : cases) {
    std::string out;
    AppendUtf8(out, c.bytes);
    EXPECT_EQ(out, c.text) << c.bytes;
  }
}

// ColumnOf's last argument decides the unit: with 0 the size 40 stays 40, with 1 the 510 bytes are
// halved to 255. The name literal further down is split after \xff because a hex escape would
// otherwise take the "a" as another digit.
TEST(LaterTables, TextSizesAreCharactersInEveryFormat) {
  // Jet 3 counts a Text column's size in bytes of its code page, the later
  // formats in bytes of UTF-16; the SQL type says characters.
  ColumnInfo jet3 = ColumnOf({"Name", 10, 40, 0, 0, 0, ""}, 0);
  ColumnInfo jet4 = ColumnOf({"Name", 10, 510, 0, 0, 0, ""}, 1);
  EXPECT_EQ(jet3.accessSize, 40);
  EXPECT_EQ(jet4.accessSize, 255);
  EXPECT_EQ(ColumnType(jet4, Dialect::kPostgres), "VARCHAR(255)");
  // A name that is not UTF-8 is made so.
  EXPECT_EQ(ColumnOf({"\xff"
                      "a",
                      4, 4, 0, 0, 0, ""},
                     1)
                .name,
            "\xEF\xBF\xBD"
            "a");
}

TableInfo TableOf(std::vector<uint8_t> types) {
  TableInfo t;
  for (uint8_t type : types) t.columns.push_back(ColumnOf({"c", type, 8, 0, 0, 0, ""}, 1));
  return t;
}

// These helpers fill a WireValue in the order form, integer, real, bytes, leaving the parts the
// form does not use at zero or empty.
WireValue Int(int64_t v) {
  return {ValueForm::kInteger, v, 0, {}};
}
WireValue Real(double v) {
  return {ValueForm::kReal, 0, v, {}};
}
WireValue Bytes(std::string_view v) {
  return {ValueForm::kBytes, 0, 0, v};
}
// A default WireValue stands for null, as the last case of the written forms relies on.
WireValue Null() {
  return {};
}

// Numbers are formatted here into a local buffer, each formatter returning the length it wrote,
// but a date already arrives as text from RowBuilder. The "bytes:" prefix tells raw bytes from
// text with the same content.
std::string Written(const Value &v) {
  char number[kNumberRoom];
  switch (v.type) {
    case Value::Type::kNull:
      return "null";
    case Value::Type::kInteger:
    case Value::Type::kBoolean:
      return std::string(number, FormatInteger(number, v.integer));
    case Value::Type::kCurrency:
      return std::string(number, FormatCurrency(number, v.integer));
    case Value::Type::kReal:
      return std::string(number, FormatReal(number, v.real));
    case Value::Type::kDate:
    case Value::Type::kText:
      return std::string(v.text);
    case Value::Type::kBytes:
      return "bytes:" + std::string(v.text);
  }
  return "?";
}

// Currency is an integer of ten-thousandths, so 5 is written 0.0005. A date counts days from
// 1899-12-30 and its fraction runs forward even when negative: -1.25 is one day back, then a
// quarter day on, 06:00 on the 29th. Empty text, infinity and dates that cannot be written become
// null rather than failing the row.
TEST(LaterTables, ValuesTakeTheFiltersWrittenForms) {
  const struct {
    uint8_t type;
    WireValue value;
    BinaryForm binary;
    bool keepControls;
    const char *written;
  } cases[] = {
      {1, Int(1), BinaryForm::kHex, true, "1"},
      {2, Int(255), BinaryForm::kHex, true, "255"},
      {5, Int(-922337203685477580), BinaryForm::kHex, true, "-92233720368547.7580"},
      {5, Int(5), BinaryForm::kHex, true, "0.0005"},
      {6, Real(static_cast<float>(0.1)), BinaryForm::kHex, true, "0.1"},
      {7, Real(2.5), BinaryForm::kHex, true, "2.5"},
      {7, Real(1.0 / 0.0), BinaryForm::kHex, true, "null"},
      {8, Real(36526.5), BinaryForm::kHex, true, "2000-01-01 12:00:00"},
      {8, Real(-1.25), BinaryForm::kHex, true, "1899-12-29 06:00:00"},
      {8, Real(1e9), BinaryForm::kHex, true, "null"},
      {10, Bytes("a\tb\r\nc"), BinaryForm::kHex, true, "a\tb\r\nc"},
      {10, Bytes("a\tb\r\nc"), BinaryForm::kHex, false, "a b  c"},
      {12, Bytes("\xc3\xa4\xff"), BinaryForm::kHex, true, "\xc3\xa4\xEF\xBF\xBD"},
      {10, Bytes(""), BinaryForm::kHex, true, "null"},
      {16, Bytes("-12.50"), BinaryForm::kHex, true, "-12.50"},
      {11, Bytes("\x01\xfe"), BinaryForm::kHex, true, "01fe"},
      {11, Bytes("\x01\xfe"), BinaryForm::kBase64, true, "Af4="},
      {11, Bytes("\x01\xfe"), BinaryForm::kBytes, true, "bytes:\x01\xfe"},
      {9, Bytes("\x01\xfe"), BinaryForm::kOmit, true, "null"},
      {9, Bytes(""), BinaryForm::kHex, true, "null"},
      {8, Real(-693000), BinaryForm::kHex, true, "null"},  // the year 2
      {4, Null(), BinaryForm::kHex, true, "null"},
  };
  for (const auto &c : cases) {
    RowBuilder builder(c.binary, c.keepControls);
    TableInfo table = TableOf({c.type});
    // Build judges values against the columns given here, so BeginTable has to come first.
    builder.BeginTable(table);
    std::string why;
    ASSERT_TRUE(builder.Build({c.value}, &why)) << int(c.type) << ": " << why;
    EXPECT_EQ(Written(builder.values()[0]), c.written) << int(c.type);
  }
}

// The count belongs to the last row built: 1e9 and NaN make 2, then a row of good dates and a null
// brings it back to 0.
TEST(LaterTables, DatesOutsideTheYearsWrittenAreCountedPerRow) {
  RowBuilder builder(BinaryForm::kHex, true);
  TableInfo table = TableOf({8, 8, 8});
  builder.BeginTable(table);
  std::string why;
  ASSERT_TRUE(builder.Build({Real(1e9), Real(36526), Real(0.0 / 0.0)}, &why)) << why;
  EXPECT_EQ(builder.datesOutOfRange(), 2u);
  ASSERT_TRUE(builder.Build({Real(1), Null(), Real(2)}, &why)) << why;
  EXPECT_EQ(builder.datesOutOfRange(), 0u);
}

// The integers lie just past a limit or well over it: type 2 takes 0 to 255, type 3 stops below
// 40000, and types 4 and 18 are tried one past each end of 32 bits. The double 0.1 is refused for
// type 6, whereas 0.1 rounded to float first is accepted above.
TEST(LaterTables, ValuesOfTheWrongFormOrRangeAreTheReadersFault) {
  const struct {
    uint8_t type;
    WireValue value;
  } cases[] = {
      {4, Real(1)},        {10, Int(1)},
      {11, Int(1)},        {8, Bytes("x")},
      {1, Int(2)},         {2, Int(256)},
      {2, Int(-1)},        {3, Int(40000)},
      {4, Int(1ll << 31)}, {18, Int(-(1ll << 31) - 1)},
      {6, Real(0.1)},  // a double no single holds
  };
  for (const auto &c : cases) {
    RowBuilder builder(BinaryForm::kHex, true);
    TableInfo table = TableOf({c.type});
    builder.BeginTable(table);
    std::string why;
    EXPECT_FALSE(builder.Build({c.value}, &why)) << int(c.type);
    EXPECT_FALSE(why.empty());
  }
  RowBuilder builder(BinaryForm::kHex, true);
  TableInfo two = TableOf({4, 4});
  builder.BeginTable(two);
  std::string why;
  // A row must hold as many values as the table has columns, even when each value given is good.
  EXPECT_FALSE(builder.Build({Int(1)}, &why));
  EXPECT_NE(why.find("1 values for 2 columns"), std::string::npos) << why;
}

}  // namespace

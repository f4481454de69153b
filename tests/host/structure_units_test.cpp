// The pieces of the structure that stand alone: a saved query's SQL from its
// rows, validation rules as CHECK conditions, default values as literals,
// and the property value of a table.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/access_rules.h"
#include "reading/property_value.h"
#include "reading/query_text.h"

namespace {

using namespace mdbhost;

// Builds one definition row. The arguments do not follow the assignments below: the expression
// comes second among the optional ones, ahead of name2, so an alias such as "O" needs {} before
// it. An argument left out or given as {} leaves its field without a value, which is not the same
// as an empty string; the last case of the test below needs this for its missing expression.
QueryRow Q(int attribute, std::optional<std::string> name1 = {},
           std::optional<std::string> expression = {}, std::optional<std::string> name2 = {},
           std::optional<int> flag = {}) {
  QueryRow r;
  r.attribute = attribute;
  r.name1 = std::move(name1);
  r.name2 = std::move(name2);
  r.expression = std::move(expression);
  r.flag = flag;
  return r;
}

// Each case hands RebuildQuery a list of rows and expects either the SQL or the reason for
// refusing. In the first case, Q(6, "Sum]x", "O.Total*2") becomes O.Total*2 AS [Sum]]x], with the
// closing bracket doubled inside the brackets; the two rows of attribute 8 are joined by AND, and
// "D" in the second row of attribute 9 gives DESC.
TEST(QueryText, RebuildsWhatItKnowsAndSaysWhyNotOtherwise) {
  // Definitions are expected to run from attribute 0 to attribute 255; the "cut short" case leaves
  // out the end row and must be refused.
  const QueryRow start = Q(0), end = Q(255);
  const struct {
    const char *what;
    std::vector<QueryRow> rows;
    const char *sql;      // null: not rebuilt
    const char *problem;  // then its reason
  } cases[] = {
      {"every part",
       {start, Q(1, {}, {}, {}, 1), Q(5, "Orders", {}, "O"), Q(5, "Order Details"),
        Q(6, {}, "O.ID"), Q(6, "Sum]x", "O.Total*2"), Q(8, {}, "O.Total>10"), Q(8, {}, "O.ID<5"),
        Q(9, {}, "O.ID"), Q(9, "D", "O.Total"), end},
       "SELECT DISTINCTROW O.ID, O.Total*2 AS [Sum]]x]\nFROM Orders AS O, [Order Details]\n"
       "WHERE O.Total>10 AND O.ID<5\nORDER BY O.ID, O.Total DESC;\n",
       nullptr},
      {"all columns, no options",
       {start, Q(1, {}, {}, {}, 0), Q(5, "T"), end},
       "SELECT *\nFROM T;\n",
       nullptr},
      {"no kind row", {start, Q(5, "T"), Q(6, {}, "T.A"), end}, "SELECT T.A\nFROM T;\n", nullptr},
      {"a join",
       {start, Q(5, "A"), Q(7, "A", "A.x = B.x", "B"), end},
       nullptr,
       "its definition holds rows of attribute 7, whose meaning is not known"},
      {"another kind",
       {start, Q(1, {}, {}, {}, 6), Q(5, "T"), end},
       nullptr,
       "it is a query of kind 6, which is not known"},
      {"cut short",
       {start, Q(5, "T")},
       nullptr,
       "its definition does not run from its start row to its end row"},
      {"no table", {start, Q(6, {}, "1"), end}, nullptr, "its definition names no table"},
      {"a column without its expression",
       {start, Q(5, "T"), Q(6, "A"), end},
       nullptr,
       "a row of attribute 6 lacks what it needs"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string sql, problem;
    const bool rebuilt = RebuildQuery(c.rows, &sql, &problem);
    EXPECT_EQ(rebuilt, c.sql != nullptr);
    // A null expectation must not reach EXPECT_EQ, since comparing a std::string with a null
    // pointer is undefined; the returned bool above already covers such a case.
    if (c.sql != nullptr) {
      EXPECT_EQ(sql, c.sql);
    }
    if (c.problem != nullptr) {
      EXPECT_EQ(problem, c.problem);
    }
  }
}

// A rule leaves its column unnamed, so the translation puts "c" before each comparison: "5"
// becomes c = 5. A yes/no value follows the dialect, so -1 is TRUE for PostgreSQL while True is 1
// for MySQL, and 2 is refused because it is neither state. The type decides as well: ">0" is
// refused for a date or a text column, although "<>0" passes for a Long.
TEST(AccessRules, TranslatesOnlyWhatSqlSaysExactly) {
  constexpr uint8_t kYesNo = 1, kLong = 4, kDouble = 7, kDate = 8, kText = 10;
  const struct {
    const char *rule;
    uint8_t type;
    Dialect dialect;
    const char *check;  // null: not translated
  } cases[] = {
      {">=0 And <=10 Or Is Null", kLong, Dialect::kSqlite, "c >= 0 AND c <= 10 OR c IS NULL"},
      {"between -1.5 AND 2e3", kDouble, Dialect::kMysql, "c BETWEEN -1.5 AND 2e3"},
      {"In (1, 2,3)", kLong, Dialect::kPostgres, "c IN (1, 2, 3)"},
      {"Not (<0 Or >100)", kLong, Dialect::kSqlite, "NOT (c < 0 OR c > 100)"},
      {"<>0", kLong, Dialect::kSqlite, "c <> 0"},
      {"5", kLong, Dialect::kSqlite, "c = 5"},
      {"Is Not Null", kText, Dialect::kSqlite, "c IS NOT NULL"},
      {"-1 Or 0", kYesNo, Dialect::kPostgres, "c = TRUE OR c = FALSE"},
      {"True Or No", kYesNo, Dialect::kMysql, "c = 1 OR c = 0"},
      {"2", kYesNo, Dialect::kSqlite, nullptr},
      {"\"abc\"", kText, Dialect::kSqlite, nullptr},
      {"Like \"A*\"", kText, Dialect::kSqlite, nullptr},
      {">#1/1/2000#", kDate, Dialect::kSqlite, nullptr},
      {">0", kDate, Dialect::kSqlite, nullptr},
      {">0", kText, Dialect::kSqlite, nullptr},
      {"<Date()", kDate, Dialect::kSqlite, nullptr},
      {">[Other]", kLong, Dialect::kSqlite, nullptr},
      {">0 And", kLong, Dialect::kSqlite, nullptr},
      {"(>0", kLong, Dialect::kSqlite, nullptr},
      {"", kLong, Dialect::kSqlite, nullptr},
      {"Between 1", kLong, Dialect::kSqlite, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    const std::optional<std::string> check = CheckCondition(c.rule, "c", c.type, c.dialect);
    EXPECT_EQ(check.has_value(), c.check != nullptr);
    // Both sides are tested because EXPECT_EQ does not stop the loop: after a mismatch, one of
    // them may hold nothing to dereference.
    if (check && c.check != nullptr) {
      EXPECT_EQ(*check, c.check);
    }
  }
}

// Text is unquoted by its own rules and then quoted again for SQL: "it""s" stands for it"s and
// gives 'it"s', while "O'B" gives 'O''B'. A bare 0 in a text column becomes the string '0'. The
// size counts too, as "too long" has 8 characters and cannot go into a column of 3. The dialect
// can rule a value out: the same memo default is a literal for SQLite and none for MySQL.
TEST(AccessRules, DefaultsThatAreLiterals) {
  constexpr uint8_t kYesNo = 1, kInteger = 3, kCurrency = 5, kDate = 8, kText = 10, kMemo = 12;
  const struct {
    const char *value;
    uint8_t type;
    int size;
    Dialect dialect;
    const char *literal;  // null: none
  } cases[] = {
      {"0", kInteger, 2, Dialect::kSqlite, "0"},
      {"=-12.5", kCurrency, 8, Dialect::kPostgres, "-12.5"},
      {" 7 ", kInteger, 2, Dialect::kMysql, "7"},
      {"\"it\"\"s\"", kText, 10, Dialect::kPostgres, "'it\"s'"},
      {"'O''Brien'", kText, 10, Dialect::kSqlite, "'O''Brien'"},
      {"\"O'B\"", kText, 10, Dialect::kMysql, "'O''B'"},
      {"0", kText, 10, Dialect::kSqlite, "'0'"},
      {"\"too long\"", kText, 3, Dialect::kSqlite, nullptr},
      {"\"x\"", kMemo, 255, Dialect::kSqlite, "'x'"},
      {"\"x\"", kMemo, 255, Dialect::kMysql, nullptr},
      {"\"a\\b\"", kText, 10, Dialect::kMysql, nullptr},
      {"\"a\nb\"", kText, 10, Dialect::kSqlite, nullptr},
      {"-1", kYesNo, 1, Dialect::kPostgres, "TRUE"},
      {"=No", kYesNo, 1, Dialect::kSqlite, "0"},
      {"On", kYesNo, 1, Dialect::kMysql, "1"},
      {"3", kYesNo, 1, Dialect::kSqlite, nullptr},
      {"=Date()", kDate, 8, Dialect::kSqlite, nullptr},
      {"0", kDate, 8, Dialect::kSqlite, nullptr},
      {"1+1", kInteger, 2, Dialect::kSqlite, nullptr},
      {"abc", kInteger, 2, Dialect::kSqlite, nullptr},
      {"=", kInteger, 2, Dialect::kSqlite, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<std::string> literal = DefaultLiteral(c.value, c.type, c.size, c.dialect);
    EXPECT_EQ(literal.has_value(), c.literal != nullptr);
    if (literal && c.literal != nullptr) {
      EXPECT_EQ(*literal, c.literal);
    }
  }
}

// Low byte first, so 1440 (0x05A0) is written as A0 05. Bits above the sixteenth are dropped
// without notice, so callers must keep sizes below 65536.
void AppendU16(std::string &b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first, which keeps all four bytes in little-endian order.
void AppendU32(std::string &b, uint32_t v) {
  AppendU16(b, v & 0xFFFF);
  AppendU16(b, v >> 16);
}
// The length counts its own 4 bytes and the 2 of the type besides the body, hence the 6.
std::string Block(uint16_t type, const std::string &body) {
  std::string b;
  AppendU32(b, static_cast<uint32_t>(6 + body.size()));
  AppendU16(b, type);
  return b + body;
}
// The 8 covers the fixed part: 2 bytes of length, one each for ddl and type, 2 for the name number
// and 2 for the value's size. A value of 3 bytes thus gives a length of 11.
std::string Entry(uint8_t ddl, uint8_t type, uint16_t name, const std::string &value) {
  std::string e;
  AppendU16(e, static_cast<uint32_t>(8 + value.size()));
  e += static_cast<char>(ddl);
  e += static_cast<char>(type);
  AppendU16(e, name);
  AppendU16(e, static_cast<uint32_t>(value.size()));
  return e + value;
}
// Must come first in a block's body, ahead of its entries. An empty name still takes 6 bytes; the
// table's own block uses one.
std::string NameEntry(const std::string &name) {
  std::string n;
  AppendU32(n, static_cast<uint32_t>(6 + name.size()));
  AppendU16(n, static_cast<uint32_t>(name.size()));
  return n + name;
}

TEST(PropertyValue, BlocksOfTheTableAndItsColumns) {
  std::string names;
  // The order matters: an Entry refers to a name by its position here, counted from 0, so 2 means
  // Description.
  for (const char *n : {"Required", "DefaultValue", "Description", "ColumnWidth"}) {
    AppendU16(names, static_cast<uint32_t>(std::string(n).size()));
    names += n;
  }
  // The length 4 takes in the literal's closing NUL, which belongs to the opening bytes. Values
  // holding a zero byte are likewise built with an explicit length, as a plain literal would end
  // at it.
  const std::string value =
      std::string("KKD", 4) + Block(0x80, names) +
      Block(0, NameEntry("") + Entry(1, 10, 2, "T d")) +
      Block(1, NameEntry("A") + Entry(1, 1, 0, "\x01") + Entry(1, 12, 1, "\"x\"") +
                   Entry(0, 3, 3, std::string("\xa0\x05", 2))) +
      // Required as a Long of one byte, as real files have it; a name number
      // beyond the table.
      Block(1, NameEntry("B") + Entry(1, 4, 0, std::string("\x00", 1)) + Entry(0, 9, 7, "zz"));
  TextDecoder decoder("windows-1252");
  std::vector<PropertyBlock> blocks;
  ASSERT_TRUE(ReadPropertyValue(value, decoder, &blocks));
  // The names block is not among the results, which leaves the table's block and those of A and B.
  // The assertion stops the test before the indexing below could run past the end.
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_TRUE(blocks[0].table);
  TableStructure t;
  TakeTableProperties(blocks[0].properties, &t);
  EXPECT_EQ(t.description, "T d");
  ColumnStructure a, b;
  TakeColumnProperties(blocks[1].properties, &a);
  TakeColumnProperties(blocks[2].properties, &b);
  EXPECT_EQ(blocks[1].column, "A");
  EXPECT_TRUE(a.required);
  EXPECT_EQ(a.defaultValue, "\"x\"");
  // Properties keep the order of their entries, so the third one of A is ColumnWidth, whose bytes
  // A0 05 read as 1440.
  EXPECT_EQ(a.properties[2].number, 1440);
  EXPECT_FALSE(b.required);
  // Only four names are listed, so number 7 has none and gets a made-up name, while its value is
  // kept as raw bytes.
  EXPECT_EQ(b.properties[1].name, "property 7");
  EXPECT_EQ(b.properties[1].bytes, "zz");

  // What runs past the value's end keeps what came before; what is no
  // property value gives nothing.
  blocks.clear();
  // The cut falls inside B's block, which is then left out entirely, even its intact first entry;
  // the blocks of the table and of A remain.
  EXPECT_FALSE(ReadPropertyValue(value.substr(0, value.size() - 3), decoder, &blocks));
  EXPECT_EQ(blocks.size(), 2u);
  blocks.clear();
  // Only the third byte changes, since substr(3) brings back the NUL and everything after it.
  EXPECT_FALSE(ReadPropertyValue("KKX" + value.substr(3), decoder, &blocks));
  EXPECT_TRUE(blocks.empty());
  std::string zero = value;
  // Bytes 4 to 7 hold the first block's length, right after the four opening bytes. A length of 0
  // is less than the block's own 6-byte head, and a reader stepping forward by it would stay in
  // place forever.
  zero[4] = zero[5] = zero[6] = zero[7] = 0;  // a block of length 0
  EXPECT_FALSE(ReadPropertyValue(zero, decoder, &blocks));
}

}  // namespace

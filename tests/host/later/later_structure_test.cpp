// A later layout's table structure in the model's terms: the properties the
// library gives as texts fill the model's fields as a property value of the
// older layout does, and the indexes keep their keys, with those the model
// cannot take left out and said.
#include "reading/later/later_structure.h"

#include <gtest/gtest.h>

#include "reading/later/later_tables.h"
#include "reading/property_value.h"

namespace {

using namespace mdbhost;
using namespace mdbhost::later;

TableStart Start() {
  TableStart t;
  t.name = "Orders";
  t.columns = {{"OrderID", 4, 4, 0, 0, kColumnFixed | kColumnAutoNumber, ""},
               {"Customer", 10, 10, 0, 0, 0, ""},
               {"Freight", 5, 8, 0, 0, kColumnFixed, ""}};
  return t;
}

TableInfo Info(const TableStart &start) {
  TableInfo table;
  table.name = start.name;
  for (const Column &c : start.columns) table.columns.push_back(ColumnOf(c, 1));
  return table;
}

TEST(LaterStructure, PropertiesFillTheModelsFields) {
  const TableStart start = Start();
  TableFacts facts;
  facts.properties = {{"Description", "Every order"}, {"OrderByOn", "no"}};
  facts.columns = {{{"Required", "yes"}, {"DecimalPlaces", "255"}},
                   {{"AllowZeroLength", "No"},
                    {"Caption", "Kunde"},
                    {"DefaultValue", "\"ALFKI\""},
                    {"Required", "no"},
                    {"ValidationRule", "Like \"?????\""},
                    {"ValidationText", "five letters"}},
                   {{"DecimalPlaces", "Auto"}, {"Format", "Currency"}, {"InputMask", "#"}}};
  std::vector<std::string> lines;
  const TableStructure t = StructureOfTable(Info(start), start, facts,
                                            [&lines](const std::string &l) { lines.push_back(l); });
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(t.name, "Orders");
  EXPECT_EQ(t.description, "Every order");
  EXPECT_EQ(t.fieldOrder, (std::vector<std::string>{"OrderID", "Customer", "Freight"}));
  ASSERT_EQ(t.columns.size(), 3u);
  const ColumnStructure &id = t.columns[0], &customer = t.columns[1], &freight = t.columns[2];
  EXPECT_TRUE(id.autoNumber);
  EXPECT_TRUE(id.required);
  EXPECT_EQ(id.decimalPlaces, 255);
  EXPECT_EQ(id.accessType, 4);
  EXPECT_EQ(customer.size, 5);  // characters: the later layouts keep text as UTF-16
  EXPECT_FALSE(customer.required);
  EXPECT_EQ(customer.allowZeroLength, false);
  EXPECT_EQ(customer.defaultValue, "\"ALFKI\"");
  EXPECT_EQ(customer.validationRule, "Like \"?????\"");
  EXPECT_EQ(customer.validationText, "five letters");
  EXPECT_EQ(customer.caption, "Kunde");
  EXPECT_FALSE(freight.autoNumber);
  EXPECT_FALSE(freight.decimalPlaces.has_value());  // "Auto" says no number
  EXPECT_EQ(freight.format, "Currency");
  EXPECT_EQ(freight.inputMask, "#");
  // Every property is kept, known only as its text.
  ASSERT_EQ(customer.properties.size(), 6u);
  EXPECT_TRUE(customer.properties[0].asText);
  EXPECT_EQ(customer.properties[0].text, "No");
}

TEST(LaterStructure, IndexesKeepTheirKeysAndTheRestIsSaid) {
  const TableStart start = Start();
  TableFacts facts;
  facts.columns.resize(3);
  facts.indexes = {
      {"PrimaryKey", IndexKind::kPrimaryKey, kIndexRequired, {0}},
      {"CustomerFreight", IndexKind::kIndex, kIndexUnique | kIndexIgnoreNulls, {1, 2}},
      {"CustomersOrders", IndexKind::kRelationship, 0, {1}},  // a relationship's side
      {"Deleted", IndexKind::kIndex, 0, {kNoColumn}},
      {"Keyless", IndexKind::kIndex, 0, {}},
  };
  std::vector<std::string> lines;
  const TableStructure t = StructureOfTable(Info(start), start, facts,
                                            [&lines](const std::string &l) { lines.push_back(l); });
  ASSERT_EQ(t.indexes.size(), 2u);
  const IndexStructure &key = t.indexes[0], &both = t.indexes[1];
  EXPECT_EQ(key.columns, std::vector<std::string>{"OrderID"});
  EXPECT_TRUE(key.primary);
  EXPECT_TRUE(key.unique);  // a primary key is
  EXPECT_TRUE(key.required);
  EXPECT_EQ(both.columns, (std::vector<std::string>{"Customer", "Freight"}));
  EXPECT_FALSE(both.primary);
  EXPECT_TRUE(both.unique);
  EXPECT_TRUE(both.ignoreNulls);
  EXPECT_FALSE(both.required);
  EXPECT_EQ(t.PrimaryKey(), &t.indexes[0]);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "index \"Deleted\" of table \"Orders\" names no column of it; left out",
                       "index \"Keyless\" of table \"Orders\" names no column of it; left out"}));
}

// A property's text as a number or a truth: the words in any case, an
// integer of digits, and nothing else.
TEST(LaterStructure, TextPropertiesSayTheirNumbers) {
  const struct {
    const char *text;
    int64_t number;
  } cases[] = {{"yes", 1},   {"TRUE", 1}, {"No", 0},  {"false", 0},
               {"255", 255}, {"-1", -1},  {"", 0},    {"-", 0},
               {"1e3", 0},   {"0x10", 0}, {"12 ", 0}, {"1234567890123456789", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const Property p = TextProperty("P", c.text);
    EXPECT_TRUE(p.asText);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.number, c.number);
  }
}

}  // namespace

// The system tables as sections, when the host asks for them: which rows of
// the object catalog become sections, the fields of each system table in
// both variants, the values the writer put there, number columns kept among
// the variable values, and a catalog row forwarded to a later page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fixture/catalog_pages.h"
#include "fixture/database_writer.h"
#include "fixture/description.h"
#include "rig/test_host.h"

namespace {

using testhost::Lines;

// One section of a trace: its name, field names and rows, each value as
// "null", the Field bytes in hex, "t:" and the text's characters (below 256
// here), or "v:" and a memo's bytes in hex.
struct Section {
  std::string name;
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;

  // The value of a field in row r.
  const std::string &At(size_t r, const std::string &field) const {
    for (size_t f = 0; f < fields.size(); ++f) {
      if (fields[f] == field) return rows.at(r).at(f);
    }
    throw std::out_of_range("no field " + field);
  }
};

std::string Quoted(const std::string &line, const std::string &key) {
  const size_t at = line.find(key + "\"");
  if (at == std::string::npos) return std::string();
  const size_t from = at + key.size() + 1;
  return line.substr(from, line.find('"', from) - from);
}

struct Reading {
  int32_t opened = 0;
  std::vector<Section> sections;
  bool bailed = false;

  const Section &Named(const std::string &name) const {
    for (const Section &s : sections) {
      if (s.name == name) return s;
    }
    throw std::out_of_range("no section " + name);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Section &s : sections) names.push_back(s.name);
    return names;
  }
};

Reading Parse(const Lines &lines) {
  Reading r;
  std::vector<std::string> row;
  std::string text;
  for (const std::string &line : lines) {
    const std::string word = line.substr(0, line.find(' '));
    const std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    if (word == "open") r.opened = std::stoi(rest);
    if (word == "Bail") r.bailed = true;
    if (word == "SectionName") r.sections.push_back({Quoted(line, "SectionName "), {}, {}});
    if (word == "FieldInfo") r.sections.back().fields.push_back(Quoted(line, "name="));
    if (word == "Field") row.push_back(rest);
    if (word == "TextBegin") text = "t:";
    if (word == "Char") text += static_cast<char>(std::stoi(rest, nullptr, 16));
    if (word == "Special") row.push_back(text);
    if (word == "VarField" || word == "VarFieldMore") {
      // count, more, bytes
      const size_t a = rest.find(' '), b = rest.find(' ', a + 1);
      if (word == "VarField") text = "v:";
      if (b != std::string::npos) text += rest.substr(b + 1);
      if (rest.substr(a + 1, b - a - 1) == "0") row.push_back(text);
    }
    if (word == "Break" && rest.rfind("5 ", 0) == 0) {
      r.sections.back().rows.push_back(row);
      row.clear();
    }
  }
  return r;
}

Reading Read(const fixture::Bytes &file, bool systemTables, bool binaryValues = false) {
  testhost::Options options;
  options.systemTables = systemTables;
  options.binaryValues = binaryValues;
  testhost::TestHost host(file, options);
  return Parse(host.RunAll());
}

fixture::Database Build(const std::string &text, int variant) {
  fixture::DatabaseDef desc = fixture::ParseDescription(text);
  desc.variant = variant;
  return fixture::BuildDatabase(desc);
}

// A little-endian number of up to 4 bytes as the trace gives Field values.
std::string Hex32(uint32_t v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 4; ++i, v >>= 8) {
    s += kDigits[(v >> 4) & 15];
    s += kDigits[v & 15];
  }
  return s;
}

std::string HexDouble(double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return Hex32(static_cast<uint32_t>(bits)) + Hex32(static_cast<uint32_t>(bits >> 32));
}

const std::vector<std::string> kEngineTables = {"MSysObjects", "MSysColumns", "MSysIndexes",
                                                "MSysACEs",    "MSysQueries", "MSysRelationship"};

const char kSmall[] = R"(
system-tables
table Customers
column ID long
column Name text 20
row 1 Ann
)";

TEST(SystemTables, AreSectionsOnlyWhenAsked) {
  for (int variant : {1, 2}) {
    SCOPED_TRACE(variant);
    const fixture::Database db = Build(kSmall, variant);
    EXPECT_EQ(Read(db.image, false).Names(), std::vector<std::string>{"Customers"});
    std::vector<std::string> all = kEngineTables;
    all.push_back("Customers");
    const Reading r = Read(db.image, true);
    EXPECT_EQ(r.Names(), all);
    EXPECT_FALSE(r.bailed);
    EXPECT_EQ(r.Named("Customers").rows.size(), 1u);
  }
  // A file of system tables alone opens only when they are asked for.
  const fixture::Database only = Build("system-tables\n", 2);
  EXPECT_EQ(Read(only.image, false).opened, MDB_OPEN_NO_TABLES);
  const Reading r = Read(only.image, true);
  EXPECT_EQ(r.opened, MDB_OPEN_OK);
  EXPECT_EQ(r.Names(), kEngineTables);
}

// The newer variant places a table's columns by the number in their rows;
// the system tables' rows hold none, so they are taken in row order, in both
// variants alike, while a user table keeps its numbers and holes.
TEST(SystemTables, EachHasAllItsFieldsInRowOrder) {
  const std::map<std::string, size_t> counts = {{"MSysObjects", 22}, {"MSysColumns", 16},
                                                {"MSysIndexes", 23}, {"MSysACEs", 4},
                                                {"MSysQueries", 7},  {"MSysRelationship", 8}};
  const std::string text = std::string(kSmall) + R"(
table Holes
column C long number=3
column A long number=1
row 3 1
)";
  for (int variant : {1, 2}) {
    SCOPED_TRACE(variant);
    const Reading r = Read(Build(text, variant).image, true);
    for (const auto &[name, count] : counts) {
      SCOPED_TRACE(name);
      const Section &s = r.Named(name);
      ASSERT_EQ(s.fields.size(), count);
      for (const std::vector<std::string> &row : s.rows) EXPECT_EQ(row.size(), count);
    }
    EXPECT_EQ(r.Named("MSysObjects").fields.front(), "Id");
    EXPECT_EQ(r.Named("MSysObjects").fields.back(), "LvProp");
    EXPECT_EQ(r.Named("MSysColumns").fields[4], "FAutoincrement");
    const std::vector<std::string> holes =
        variant == 2 ? std::vector<std::string>{"A", "C"} : std::vector<std::string>{"C", "A"};
    EXPECT_EQ(r.Named("Holes").fields, holes);
  }
}

const char kStructure[] = R"(
table Customers created="2001-10-22 11:21:08" updated=37186.5
column ID long autonumber
column Name text 20 disallow-null codepage=1253
index PrimaryKey ID primary
row 1 Ann
relationship Rel Customers ID Customers ID cascade-deletes
query Q
qrow 5 name1=Customers name2=C
qrow 8 expression="C.ID > 0"
object report Sales
)";

TEST(SystemTables, ValuesAsTheWriterPutThem) {
  for (int variant : {1, 2}) {
    SCOPED_TRACE(variant);
    const fixture::Database db = Build(kStructure, variant);
    const Reading r = Read(db.image, true);
    const fixture::TableLayout &customers = db.layout.Table("Customers");
    const std::string id = Hex32(static_cast<uint32_t>(customers.definitionPage));

    const Section &objects = r.Named("MSysObjects");
    std::map<std::string, size_t> byName;
    for (size_t i = 0; i < objects.rows.size(); ++i) byName[objects.At(i, "Name")] = i;
    const size_t c = byName.at("t:Customers");
    EXPECT_EQ(objects.At(c, "Id"), id);
    EXPECT_EQ(objects.At(c, "Type"), Hex32(1));
    EXPECT_EQ(objects.At(c, "DateCreate"), HexDouble(fixture::DaysOf("2001-10-22 11:21:08")));
    EXPECT_EQ(objects.At(c, "DateUpdate"), HexDouble(37186.5));
    EXPECT_EQ(objects.At(byName.at("t:Sales"), "Type"), Hex32(0xFFFF8004));
    EXPECT_EQ(objects.At(byName.at("t:Q"), "Type"), Hex32(5));
    EXPECT_EQ(objects.At(byName.at("t:Rel"), "Type"), Hex32(8));

    const Section &columns = r.Named("MSysColumns");
    size_t idRow = columns.rows.size(), nameRow = idRow;
    for (size_t i = 0; i < columns.rows.size(); ++i) {
      if (columns.At(i, "ObjectId") != id) continue;
      if (columns.At(i, "Name") == "t:ID") idRow = i;
      if (columns.At(i, "Name") == "t:Name") nameRow = i;
    }
    ASSERT_LT(idRow, columns.rows.size());
    ASSERT_LT(nameRow, columns.rows.size());
    EXPECT_EQ(columns.At(idRow, "Hcolumn"), Hex32(customers.columns[0].handle));
    EXPECT_EQ(columns.At(idRow, "Coltyp"), Hex32(4));
    EXPECT_NE(columns.At(idRow, "FAutoincrement"), Hex32(0));
    EXPECT_EQ(columns.At(idRow, "CodePage"), "null");
    EXPECT_EQ(columns.At(nameRow, "FAutoincrement"), Hex32(0));
    EXPECT_NE(columns.At(nameRow, "FDisallowNull"), Hex32(0));
    EXPECT_EQ(columns.At(nameRow, "CodePage"), Hex32(1253));

    const Section &indexes = r.Named("MSysIndexes");
    const size_t last = indexes.rows.size() - 1;
    EXPECT_EQ(indexes.At(last, "ObjectId"), id);
    EXPECT_EQ(indexes.At(last, "Name"), "t:PrimaryKey");
    EXPECT_NE(indexes.At(last, "FPrimary"), Hex32(0));

    const Section &queries = r.Named("MSysQueries");
    ASSERT_EQ(queries.rows.size(), 4u);  // start, source, condition, end
    EXPECT_EQ(queries.At(0, "Attribute"), Hex32(0));
    EXPECT_EQ(queries.At(1, "Name2"), "t:C");
    EXPECT_EQ(queries.At(2, "Expression"), "v:432e4944203e2030");  // a memo: "C.ID > 0"
    EXPECT_EQ(queries.At(3, "Attribute"), Hex32(255));

    const Section &relationships = r.Named("MSysRelationship");
    ASSERT_EQ(relationships.rows.size(), 1u);
    EXPECT_EQ(relationships.At(0, "szRelationship"), "t:Rel");
    EXPECT_EQ(relationships.At(0, "grbit"), Hex32(0x1000));
    EXPECT_EQ(relationships.At(0, "szReferencedColumn"), "t:ID");
  }
}

// The engine keeps some number columns of its own tables among the variable
// values (a position word of 2000 or less): read there, missing when the row
// holds no such value or a shorter one. A user table read with the option
// is read the same way.
TEST(SystemTables, NumbersAmongTheVariableValues) {
  const fixture::Database db = Build(R"(
system-tables
table MSysIMEXSpecs layout=engine flags=2
column DateDelim text 1
column Four yesno
column DateOrder integer variable
column SpecID long variable
column SpecType byte variable
column Money currency variable
column Ratio double variable
column SpecName text 64
row "/" true 2 70000 3 12.5 0.25 one
row "-" false null x"0100" null null 1.5 two
table Plain
column Count integer variable
column Label text 8
row 7 seven
)",
                                     2);
  EXPECT_EQ(Read(db.image, false).Names(), std::vector<std::string>{"Plain"});
  const Reading r = Read(db.image, true);
  const Section &specs = r.Named("MSysIMEXSpecs");
  ASSERT_EQ(specs.rows.size(), 2u);
  const std::vector<std::string> first = {"t:/",    Hex32(1),      Hex32(2),        Hex32(70000),
                                          Hex32(3), Hex32(125000), HexDouble(0.25), "t:one"};
  EXPECT_EQ(specs.rows[0], first);
  // A null value, a Long of two bytes only, and values after them.
  const std::vector<std::string> second = {"t:-",  Hex32(0), "null",         "null",
                                           "null", "null",   HexDouble(1.5), "t:two"};
  EXPECT_EQ(specs.rows[1], second);
  const std::vector<std::string> plain = {Hex32(7), "t:seven"};
  EXPECT_EQ(r.Named("Plain").rows.at(0), plain);
}

// A catalog row that stands on a later page, its entry a pointer: the walk
// finds the table there, and MSysObjects read as a table holds it once.
TEST(SystemTables, ForwardedCatalogRow) {
  for (int variant : {1, 2}) {
    SCOPED_TRACE(variant);
    const fixture::Database db = Build(R"(
system-tables
table Moved catalog-forwarded
column A long
row 1
table After
column B long
row 2
)",
                                       variant);
    const fixture::TableLayout &moved = db.layout.Table("Moved");
    EXPECT_EQ(moved.catalogRow.page, db.layout.objectCatalogPages.back());
    EXPECT_EQ(Read(db.image, false).Names(), (std::vector<std::string>{"After", "Moved"}));
    const Reading r = Read(db.image, true);
    const Section &objects = r.Named("MSysObjects");
    int seen = 0;
    for (size_t i = 0; i < objects.rows.size(); ++i) seen += objects.At(i, "Name") == "t:Moved";
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(objects.rows.size(), db.layout.objects.size() + db.layout.tables.size());
  }
}

// Rows named MSys... are taken from definition page 3 on; every other row
// still needs 10 or more.
TEST(SystemTables, DefinitionPagesOfSystemTables) {
  fixture::File f = fixture::SmallDatabase({});
  struct Case {
    const char *name;
    uint16_t definition;
  } cases[] = {{"MSysTwo", 2}, {"MSysThree", 3}, {"MSysNine", 9}, {"Nine", 9}, {"Ten", 10}};
  for (const Case &c : cases) {
    f.At(fixture::kSmallCatalogPage).AddRow(fixture::CatalogRow({c.name, c.definition, {}}));
    if (c.definition != 3) fixture::SetDefinitionPage(f, c.definition, fixture::kSmallDataPage);
  }
  const std::vector<std::string> withOption = {"MSysThree", "MSysNine", "Ten"};
  EXPECT_EQ(Read(f.Image(), true).Names(), withOption);
  EXPECT_EQ(Read(f.Image(), false).Names(), std::vector<std::string>{"Ten"});
}

// The real files: every system table whole, in catalog order (nlyrpts.mdb,
// which holds no user table, opens), the user tables as without the option.
TEST(SystemTables, OfTheCorpus) {
  const std::string dir = testhost::SharedDir();
  if (dir.empty()) GTEST_SKIP() << "no shared folder";
  struct Table {
    const char *name;
    size_t fields, rows;
  };
  const Table engine[] = {{"MSysObjects", 22, 0}, {"MSysColumns", 16, 0},
                          {"MSysIndexes", 23, 0}, {"MSysACEs", 4, 0},
                          {"MSysQueries", 7, 0},  {"MSysRelationship", 8, 0}};
  const struct {
    const char *file;
    std::vector<Table> sections;     // after the engine's tables
    std::vector<size_t> engineRows;  // of MSysObjects, MSysColumns, MSysIndexes, MSysACEs
  } cases[] = {
      {"KATOFLIA.MDB", {{"katofli", 4, 6}}, {11, 84, 10, 23}},
      // The trace shows a name's bytes above 0x7F escaped.
      {"SYNTET.MDB",
       {{"\\xd3\\xf5\\xed\\xf4\\xe5\\xf4\\xe1\\xe3\\xec\\xe5\\xed\\xe5\\xf2", 10, 288}},
       {11, 90, 10, 23}},
      {"nlyrpts.mdb", {{"MSysMacros", 17, 0}}, {28, 97, 10, 90}},
      {"wzstruc2.mda",
       {{"MSysIMEXColumns", 5, 0},
        {"MSysMacros", 17, 0},
        {"NLY_ObjectProper", 8, 400},
        {"NLY_Options", 5, 28},
        {"USysAddIns", 10, 9},
        {"MSysIMEXSpecs", 12, 0},
        {"NLY_AttrTypeCons", 6, 219}},
       {35, 143, 18, 111}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const Reading r = Read(testhost::ReadFileBytes(dir + "/corpus/" + c.file), true, true);
    ASSERT_EQ(r.opened, MDB_OPEN_OK);
    EXPECT_FALSE(r.bailed);
    std::vector<Table> want(std::begin(engine), std::end(engine));
    for (size_t i = 0; i < c.engineRows.size(); ++i) want[i].rows = c.engineRows[i];
    want.insert(want.end(), c.sections.begin(), c.sections.end());
    // nlyrpts.mdb's MSysColumns row was moved to a later page of the catalog.
    if (std::string(c.file) == "nlyrpts.mdb")
      std::rotate(want.begin() + 1, want.begin() + 2, want.end());
    ASSERT_EQ(r.sections.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(want[i].name);
      EXPECT_EQ(r.sections[i].name, want[i].name);
      EXPECT_EQ(r.sections[i].fields.size(), want[i].fields);
      EXPECT_EQ(r.sections[i].rows.size(), want[i].rows);
    }
  }
}

}  // namespace

/*
 * Builds one table's structure from three descriptions that are matched by column position: the
 * host's TableInfo, the Table message and the Facts. Columns come first, each with its own
 * properties, then the table's properties, then the indexes, whose column numbers are turned into
 * names.
 */
#include "reading/later/later_structure.h"

#include <utility>
#include <vector>

#include "reading/later/later_tables.h"
#include "reading/property_value.h"

namespace mdbhost {
namespace later {

namespace {

std::string Utf8(std::string_view bytes) {
  std::string text;
  AppendUtf8(text, bytes);
  return text;
}

std::vector<Property> PropertiesOf(const std::vector<PropertyText> &given) {
  std::vector<Property> properties;
  for (const PropertyText &p : given)
    properties.push_back(TextProperty(Utf8(p.name), Utf8(p.value)));
  return properties;
}

// False when a key column is one the table does not have, or there is none.
bool TakeIndex(const IndexFacts &given, const TableInfo &table, IndexStructure *index) {
  // Taken before any check, because the caller's warning names the index even when this returns
  // false.
  index->name = Utf8(given.name);
  if (given.columns.empty()) return false;
  for (uint16_t place : given.columns) {
    // Places count from 0: in a table of 3 columns, 2 is the last one accepted and 3 refuses the
    // whole index. Columns already added stay in `index`, which the caller then drops.
    if (place == kNoColumn || place >= table.columns.size()) return false;
    index->columns.push_back(table.columns[place].name);
  }
  index->primary = given.kind == IndexKind::kPrimaryKey;
  index->unique = index->primary || (given.flags & kIndexUnique) != 0;
  index->required = (given.flags & kIndexRequired) != 0;
  index->ignoreNulls = (given.flags & kIndexIgnoreNulls) != 0;
  return true;
}

}  // namespace

TableStructure StructureOfTable(const TableInfo &table, const TableStart &start,
                                const TableFacts &facts,
                                const std::function<void(const std::string &)> &warn) {
  TableStructure t;
  t.name = table.name;
  // Stops at the shorter list, so neither is read past its end. A column beyond those in the Facts
  // simply gets no properties.
  for (size_t i = 0; i < table.columns.size() && i < start.columns.size(); ++i) {
    ColumnStructure c;
    c.name = table.columns[i].name;
    c.accessType = start.columns[i].type;
    c.size = table.columns[i].accessSize;
    c.autoNumber = (start.columns[i].flags & kColumnAutoNumber) != 0;
    if (i < facts.columns.size()) TakeColumnProperties(PropertiesOf(facts.columns[i]), &c);
    // Must come before the move below, which takes the name out of `c`.
    t.fieldOrder.push_back(c.name);
    t.columns.push_back(std::move(c));
  }
  TakeTableProperties(PropertiesOf(facts.properties), &t);
  for (const IndexFacts &given : facts.indexes) {
    if (given.kind == IndexKind::kRelationship) continue;
    IndexStructure index;
    if (TakeIndex(given, table, &index)) {
      t.indexes.push_back(std::move(index));
    } else {
      warn("index \"" + index.name + "\" of table \"" + t.name +
           "\" names no column of it; left out");
    }
  }
  return t;
}

}  // namespace later
}  // namespace mdbhost

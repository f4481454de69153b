/*
 * Turns the library's own structures for a table into the plain lists of a TableFacts. FactsOf
 * gathers the properties of the table and of each column, then the indexes, whose key columns are
 * translated from definition numbers to places in the bound table. Texts and lists are cut to the
 * protocol's bounds on the way, so a strange file cannot make them grow without end.
 */
#include "reading/later/child/table_facts.h"

#include <algorithm>
#include <string>
#include <vector>

namespace mdbhost {
namespace later {

namespace {

constexpr unsigned char kPrimaryKeyType = 1;
constexpr unsigned char kRelationshipType = 2;
constexpr uint8_t kKnownIndexFlags = kIndexUnique | kIndexIgnoreNulls | kIndexRequired;

std::string Cut(const char *text, size_t bound) {
  std::string s = text != nullptr ? text : "";
  if (s.size() > bound) s.resize(bound);
  return s;
}

// A missing property set gives an empty list. The hash table yields its entries in no useful
// order, hence the sort once they are copied.
std::vector<PropertyText> PropertiesOf(const MdbProperties *properties) {
  std::vector<PropertyText> list;
  if (properties == nullptr || properties->hash == nullptr) return list;
  GHashTableIter it;
  gpointer name;
  gpointer value;
  g_hash_table_iter_init(&it, properties->hash);
  while (list.size() < kMaxProperties && g_hash_table_iter_next(&it, &name, &value)) {
    list.push_back({Cut(static_cast<const char *>(name), kMaxText),
                    Cut(static_cast<const char *>(value), kMaxValue)});
  }
  std::sort(list.begin(), list.end(),
            [](const PropertyText &a, const PropertyText &b) { return a.name < b.name; });
  return list;
}

// The place of the column whose number in the definition is `number`.
uint16_t PlaceOf(const BoundTable &table, int number) {
  // Numbers and places differ once a column is deleted: with columns numbered 0, 2 and 3, number 2
  // is at place 1.
  for (size_t i = 0; i < table.columns(); ++i) {
    if (table.column(i)->col_num == number) return static_cast<uint16_t>(i);
  }
  return kNoColumn;
}

IndexFacts IndexOf(const BoundTable &table, const MdbIndex &x) {
  IndexFacts index;
  index.name = Cut(x.name, kMaxText);
  // A type that is neither of the two named counts as a plain index.
  index.kind = x.index_type == kPrimaryKeyType     ? IndexKind::kPrimaryKey
               : x.index_type == kRelationshipType ? IndexKind::kRelationship
                                                   : IndexKind::kIndex;
  index.flags = static_cast<uint8_t>(x.flags & kKnownIndexFlags);
  // Bounded before the loop, as the count comes from the library's reading of the file.
  const unsigned keys = std::min<unsigned>(x.num_keys, kMaxIndexKeys);
  for (unsigned k = 0; k < keys; ++k) {
    // The library numbers them from 1.
    index.columns.push_back(PlaceOf(table, x.key_col_num[k] - 1));
  }
  return index;
}

}  // namespace

TableFacts FactsOf(BoundTable &table, uint32_t index) {
  TableFacts facts;
  facts.index = index;
  facts.properties = PropertiesOf(table.table()->props);
  // A column without properties still adds its empty list, so that list i belongs to column i.
  for (size_t i = 0; i < table.columns(); ++i) {
    facts.columns.push_back(PropertiesOf(table.column(i)->props));
  }
  const GPtrArray *indexes = table.ReadIndexes();
  // The bound counts places in the library's array, null entries included.
  for (unsigned i = 0; indexes != nullptr && i < indexes->len && i < kMaxIndexes; ++i) {
    const auto *x = static_cast<const MdbIndex *>(g_ptr_array_index(indexes, i));
    if (x != nullptr) facts.indexes.push_back(IndexOf(table, *x));
  }
  return facts;
}

}  // namespace later
}  // namespace mdbhost

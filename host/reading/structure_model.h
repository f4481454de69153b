// The database beyond its rows: what its system tables and property values
// say of its tables, columns, indexes, relationships, saved queries and the
// other objects of its catalog. Plain data in UTF-8, filled by a reader of
// the file and read by the writers; nothing here depends on how the file
// was read.
#ifndef MDBFILTER_HOST_STRUCTURE_MODEL_H
#define MDBFILTER_HOST_STRUCTURE_MODEL_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdbhost {

// One property of a table or a column as its property value holds it: its
// name, the Access type of its value (1 Yes/No, 2 Byte, 3 Integer, 4 Long,
// 8 Date/Time, 9 Binary, 10 Text, 12 Memo), and the value: `text` for
// texts, `number` for numbers and Yes/No (the byte, -1 or 0 read as the
// truth it stands for), `bytes` for the others.
struct Property {
  std::string name;
  uint8_t type = 0;
  bool engine = false;  // the engine's own property (Required, DefaultValue, ...)
  std::string text;
  int64_t number = 0;
  std::string bytes;
};

struct ColumnStructure {
  std::string name;
  uint8_t accessType = 0;  // 1 Yes/No ... 12 Memo; 0 not known
  int size = 0;            // declared size in bytes
  bool autoNumber = false;
  bool required = false;  // Required, or the engine's own no-null mark
  std::optional<bool> allowZeroLength;
  std::optional<std::string> defaultValue;    // an Access expression, as stored
  std::optional<std::string> validationRule;  // likewise
  std::optional<std::string> validationText;
  std::optional<std::string> description;
  std::optional<std::string> caption;
  std::optional<std::string> inputMask;
  std::optional<std::string> format;
  std::optional<int> decimalPlaces;
  // As the column's row holds it; the text's code page is the file's.
  std::optional<int> codePage;
  std::vector<Property> properties;  // every property of the column
};

struct IndexStructure {
  std::string name;
  std::vector<std::string> columns;  // key columns, in key order
  bool primary = false;
  bool unique = false;
  bool required = false;     // no key column may be Null
  bool ignoreNulls = false;  // rows whose key is all Null are left out
  bool clustered = false;
};

struct TableStructure {
  std::string name;  // whole
  bool system = false;
  uint32_t id = 0;  // its catalog id (the definition page)
  std::optional<std::string> description;
  std::optional<std::string> validationRule;  // the table's own
  std::optional<std::string> validationText;
  std::string created;  // "YYYY-MM-DD HH:MM:SS"; empty when the file holds none
  std::string updated;
  std::vector<ColumnStructure> columns;  // in the order of their rows
  // The columns' names in the order a reader of the rows gives them (the
  // field descriptions), which may differ.
  std::vector<std::string> fieldOrder;
  std::vector<IndexStructure> indexes;
  std::vector<Property> properties;  // the table's own

  const ColumnStructure *Column(std::string_view name) const;
  // The primary key, or null.
  const IndexStructure *PrimaryKey() const;
};

struct RelationshipStructure {
  std::string name;
  std::string table;  // the referencing ("many") side
  std::vector<std::string> columns;
  std::string referencedTable;
  std::vector<std::string> referencedColumns;  // in pair order
  uint32_t flags = 0;                          // as the file keeps them

  static constexpr uint32_t kOneToOne = 0x1;
  static constexpr uint32_t kNotEnforced = 0x2;
  static constexpr uint32_t kCascadeUpdates = 0x100;
  static constexpr uint32_t kCascadeDeletes = 0x1000;
  bool enforced() const { return (flags & kNotEnforced) == 0; }
  bool cascadeUpdates() const { return (flags & kCascadeUpdates) != 0; }
  bool cascadeDeletes() const { return (flags & kCascadeDeletes) != 0; }
};

// One row of a saved query's definition, in stored order.
struct QueryRow {
  int attribute = 0;
  std::optional<int> flag;
  std::optional<std::string> name1;
  std::optional<std::string> name2;
  std::optional<std::string> expression;
  std::string order;  // the Order column's bytes
};

struct QueryStructure {
  std::string name;
  std::string created;
  std::string updated;
  std::vector<QueryRow> rows;
  std::string sql;      // as Access writes it; empty when the rows cannot be rebuilt
  std::string problem;  // then: why
};

// A row of the catalog: a table, a query, a form, ... or a container.
struct ObjectStructure {
  std::string name;
  int type = 0;
  uint32_t id = 0;
  uint32_t parentId = 0;
  uint32_t flags = 0;
  std::string created;
  std::string updated;
};
// "table", "query", "form", "report", "macro", "module", "relationship",
// "container", "database", or "type N".
std::string ObjectKind(int type);

struct DatabaseStructure {
  std::vector<TableStructure> tables;  // in catalog order, system tables too when read
  std::vector<RelationshipStructure> relationships;
  std::vector<QueryStructure> queries;
  std::vector<ObjectStructure> objects;  // every row of the catalog, in its order
  bool read = false;                     // the system tables were read at all
  std::string notRead;  // why the structure of the file is not known, when it is not

  // By whole name, as the file writes it (exactly; names differ in case only
  // in damaged files), or null.
  const TableStructure *Table(std::string_view name) const;
};

}  // namespace mdbhost

#endif

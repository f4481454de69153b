#include "reading/structure_reader.h"

#include <algorithm>
#include <map>

#include "io/file_stream.h"
#include "reading/identify.h"
#include "reading/property_value.h"
#include "reading/query_text.h"
#include "reading/table_model.h"
#include "system/host_error.h"
#include "text/code_page.h"

namespace mdbhost {

namespace {

constexpr char kObjects[] = "MSysObjects";
constexpr char kColumns[] = "MSysColumns";
constexpr char kIndexes[] = "MSysIndexes";
constexpr char kRelationships[] = "MSysRelationships";
constexpr char kQueries[] = "MSysQueries";
constexpr char kSystemPrefix[] = "MSys";
// The base day itself: the engine's rows hold it where they hold no date.
constexpr char kNoDate[] = "1899-12-30 00:00:00";
constexpr int kTableType = 1;
constexpr int kQueryType = 5;
constexpr size_t kKeyBytes = 8;  // per key column of Rgkeyd
constexpr int kSizeShift = 24;   // the size byte of a column's Hcolumn
constexpr int kSlotShift = 16;

// A value of a row, kept past its record.
struct Cell {
  Value::Type type = Value::Type::kNull;
  int64_t integer = 0;
  std::string text;  // texts and the bytes of binary values
  bool null() const { return type == Value::Type::kNull; }
};

// The rows of one system table, its cells found by column name.
struct SystemRows {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
  bool present = false;

  const Cell &At(size_t row, std::string_view column) const {
    static const Cell kNull;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (columns[c] == column) return c < rows[row].size() ? rows[row][c] : kNull;
    }
    return kNull;
  }
  int64_t Number(size_t row, std::string_view column) const { return At(row, column).integer; }
  const std::string &Text(size_t row, std::string_view column) const {
    return At(row, column).text;
  }
  bool Yes(size_t row, std::string_view column) const {
    const Cell &c = At(row, column);
    return !c.null() && c.integer != 0;
  }
};

bool IsSystemName(std::string_view name) {
  return name.substr(0, sizeof kSystemPrefix - 1) == kSystemPrefix;
}

// Takes the rows of the system tables the model is made from, and the
// order of every section with its fields; passes over everything else.
class Collector : public TableConsumer {
 public:
  bool BeginTable(const TableInfo &table) override {
    TableStructure t;
    t.name = table.name;
    t.system = IsSystemName(table.name);
    for (const ColumnInfo &c : table.columns) t.fieldOrder.push_back(c.name);
    inSystem_ = t.system;
    sections.push_back(std::move(t));
    current_ = nullptr;
    for (const char *name : {kObjects, kColumns, kIndexes, kRelationships, kQueries}) {
      if (table.name == name) current_ = &rows[name];
    }
    if (current_ == nullptr) return false;
    current_->present = true;
    current_->columns.clear();
    for (const ColumnInfo &c : table.columns) current_->columns.push_back(c.name);
    return true;
  }
  void Row(const TableInfo &, Span<const Value> values) override {
    if (current_ == nullptr) return;
    std::vector<Cell> &row = current_->rows.emplace_back();
    for (const Value &v : values) {
      Cell c;
      c.type = v.type;
      c.integer = v.integer;
      // A value's text belongs to the types that have one.
      const bool text = v.type == Value::Type::kText || v.type == Value::Type::kDate ||
                        v.type == Value::Type::kBytes;
      if (text) c.text.assign(v.text.begin(), v.text.end());
      row.push_back(std::move(c));
    }
  }
  bool PassOverRest(const TableInfo &) override { return current_ == nullptr; }
  void EndTable(const TableInfo &) override { inSystem_ = false; }
  // The table being read is a system table.
  bool InSystemTable() const { return inSystem_; }

  std::vector<TableStructure> sections;
  std::map<std::string, SystemRows> rows;

 private:
  SystemRows *current_ = nullptr;
  bool inSystem_ = false;
};

std::string DateOf(const Cell &c) {
  if (c.type != Value::Type::kDate || c.text == kNoDate) return std::string();
  return c.text;
}

void TakeObjects(const SystemRows &o, DatabaseStructure *s) {
  for (size_t r = 0; r < o.rows.size(); ++r) {
    ObjectStructure obj;
    obj.name = o.Text(r, "Name");
    obj.type = static_cast<int>(o.Number(r, "Type"));
    obj.id = static_cast<uint32_t>(o.Number(r, "Id"));
    obj.parentId = static_cast<uint32_t>(o.Number(r, "ParentId"));
    obj.flags = static_cast<uint32_t>(o.Number(r, "Flags"));
    obj.created = DateOf(o.At(r, "DateCreate"));
    obj.updated = DateOf(o.At(r, "DateUpdate"));
    s->objects.push_back(std::move(obj));
  }
}

// The row of the table object with this name, or -1.
int ObjectRowOf(const SystemRows &o, const std::string &name, int type) {
  for (size_t r = 0; r < o.rows.size(); ++r) {
    if (o.Number(r, "Type") == type && o.Text(r, "Name") == name) return static_cast<int>(r);
  }
  return -1;
}

// The columns of the table with this id, in the order of their rows, with
// each one's handle for the index keys.
void TakeColumns(const SystemRows &c, TableStructure *t, std::vector<uint32_t> *handles) {
  for (size_t r = 0; r < c.rows.size(); ++r) {
    if (static_cast<uint32_t>(c.Number(r, "ObjectId")) != t->id) continue;
    ColumnStructure col;
    col.name = c.Text(r, "Name");
    col.accessType = static_cast<uint8_t>(c.Number(r, "Coltyp"));
    const uint32_t handle = static_cast<uint32_t>(c.Number(r, "Hcolumn"));
    col.size = static_cast<int>(handle >> kSizeShift);
    col.autoNumber = c.Yes(r, "FAutoincrement");
    col.required = c.Yes(r, "FDisallowNull");
    if (!c.At(r, "CodePage").null()) col.codePage = static_cast<int>(c.Number(r, "CodePage"));
    t->columns.push_back(std::move(col));
    handles->push_back(handle);
  }
}

void TakeProperties(const std::string &value, TextDecoder &decoder, TableStructure *t,
                    const std::function<void(const std::string &)> &warn) {
  std::vector<PropertyBlock> blocks;
  const bool whole = ReadPropertyValue(value, decoder, &blocks);
  if (!whole) warn("the properties of table \"" + t->name + "\" could not be read whole");
  for (const PropertyBlock &b : blocks) {
    if (b.table) {
      TakeTableProperties(b.properties, t);
      continue;
    }
    for (ColumnStructure &c : t->columns) {
      if (c.name == b.column) TakeColumnProperties(b.properties, &c);
    }
  }
}

// The key columns named by Rgkeyd; false when one names no column.
bool KeyColumns(std::string_view keys, const TableStructure &t,
                const std::vector<uint32_t> &handles, std::vector<std::string> *columns) {
  if (keys.empty() || keys.size() % kKeyBytes != 0) return false;
  for (size_t k = 0; k < keys.size(); k += kKeyBytes) {
    uint32_t handle = 0;
    for (size_t b = 4; b-- > 0;) handle = handle << 8 | static_cast<uint8_t>(keys[k + b]);
    size_t found = handles.size();
    for (size_t i = 0; i < handles.size() && found == handles.size(); ++i) {
      if (handles[i] == handle) found = i;
    }
    // The slot byte alone names a column of the table too.
    for (size_t i = 0; i < handles.size() && found == handles.size(); ++i) {
      if ((handles[i] >> kSlotShift & 0xFF) == (handle >> kSlotShift & 0xFF)) found = i;
    }
    if (found == handles.size()) return false;
    columns->push_back(t.columns[found].name);
  }
  return true;
}

void TakeIndexes(const SystemRows &x, const std::vector<uint32_t> &handles, TableStructure *t,
                 const std::function<void(const std::string &)> &warn) {
  for (size_t r = 0; r < x.rows.size(); ++r) {
    if (static_cast<uint32_t>(x.Number(r, "ObjectId")) != t->id) continue;
    if (x.Number(r, "Operation") != 0) continue;  // a side of a relationship
    IndexStructure i;
    i.name = x.Text(r, "Name");
    if (!KeyColumns(x.Text(r, "Rgkeyd"), *t, handles, &i.columns)) {
      warn("index \"" + i.name + "\" of table \"" + t->name + "\" names no column of it; left out");
      continue;
    }
    i.primary = x.Yes(r, "FPrimary");
    i.unique = i.primary || x.Yes(r, "FUnique");
    i.required = x.Yes(r, "FDisallowAnyNull");
    i.ignoreNulls = x.Yes(r, "FExcludeAllNull");
    i.clustered = x.Yes(r, "FClustered");
    t->indexes.push_back(std::move(i));
  }
}

void TakeRelationships(const SystemRows &x, DatabaseStructure *s) {
  std::map<std::string, std::vector<std::pair<int64_t, size_t>>> pairs;
  std::vector<std::string> order;
  for (size_t r = 0; r < x.rows.size(); ++r) {
    const std::string &name = x.Text(r, "szRelationship");
    if (pairs.find(name) == pairs.end()) order.push_back(name);
    pairs[name].push_back({x.Number(r, "icolumn"), r});
  }
  for (const std::string &name : order) {
    std::vector<std::pair<int64_t, size_t>> &p = pairs[name];
    std::stable_sort(p.begin(), p.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    RelationshipStructure rel;
    rel.name = name;
    rel.table = x.Text(p[0].second, "szObject");
    rel.referencedTable = x.Text(p[0].second, "szReferencedObject");
    rel.flags = static_cast<uint32_t>(x.Number(p[0].second, "grbit"));
    for (const auto &[place, r] : p) {
      rel.columns.push_back(x.Text(r, "szColumn"));
      rel.referencedColumns.push_back(x.Text(r, "szReferencedColumn"));
    }
    s->relationships.push_back(std::move(rel));
  }
}

std::optional<std::string> TextOrNothing(const SystemRows &x, size_t r, const char *column) {
  const Cell &c = x.At(r, column);
  if (c.null()) return std::nullopt;
  return c.text;
}

void TakeQueries(const SystemRows &objects, const SystemRows &x, DatabaseStructure *s) {
  for (size_t o = 0; o < objects.rows.size(); ++o) {
    if (objects.Number(o, "Type") != kQueryType) continue;
    QueryStructure q;
    q.name = objects.Text(o, "Name");
    q.created = DateOf(objects.At(o, "DateCreate"));
    q.updated = DateOf(objects.At(o, "DateUpdate"));
    const int64_t id = objects.Number(o, "Id");
    for (size_t r = 0; r < x.rows.size(); ++r) {
      if (x.Number(r, "ObjectId") != id) continue;
      QueryRow row;
      row.attribute = static_cast<int>(x.Number(r, "Attribute"));
      if (!x.At(r, "Flag").null()) row.flag = static_cast<int>(x.Number(r, "Flag"));
      row.name1 = TextOrNothing(x, r, "Name1");
      row.name2 = TextOrNothing(x, r, "Name2");
      row.expression = TextOrNothing(x, r, "Expression");
      row.order = x.Text(r, "Order");
      q.rows.push_back(std::move(row));
    }
    // Its rows are kept by attribute and, within one, by their Order.
    std::stable_sort(q.rows.begin(), q.rows.end(), [](const QueryRow &a, const QueryRow &b) {
      return a.attribute != b.attribute ? a.attribute < b.attribute : a.order < b.order;
    });
    if (!RebuildQuery(q.rows, &q.sql, &q.problem)) q.sql.clear();
    s->queries.push_back(std::move(q));
  }
}

// Builds the model from the rows taken.
// `whole`: the pass came to the file's end, so a system table it did not
// meet is not in the file.
DatabaseStructure Build(Collector &c, TextDecoder &decoder, bool whole,
                        const std::function<void(const std::string &)> &warn) {
  DatabaseStructure s;
  s.tables = std::move(c.sections);
  const SystemRows &objects = c.rows[kObjects];
  if (!objects.present) return s;  // no system tables at all: nothing to say
  s.read = true;
  for (const char *name : {kColumns, kIndexes, kRelationships, kQueries}) {
    if (whole && !c.rows[name].present) {
      warn("the file has no " + std::string(name) + "; its facts are left out");
    }
  }
  TakeObjects(objects, &s);
  // The tables the pass did not come to, in the catalog's order.
  for (size_t r = 0; !whole && r < objects.rows.size(); ++r) {
    if (objects.Number(r, "Type") != kTableType || s.Table(objects.Text(r, "Name")) != nullptr) {
      continue;
    }
    TableStructure t;
    t.name = objects.Text(r, "Name");
    t.system = IsSystemName(t.name);
    s.tables.push_back(std::move(t));
  }
  for (TableStructure &t : s.tables) {
    const int o = ObjectRowOf(objects, t.name, kTableType);
    if (o < 0) continue;
    t.id = static_cast<uint32_t>(objects.Number(static_cast<size_t>(o), "Id"));
    t.created = DateOf(objects.At(static_cast<size_t>(o), "DateCreate"));
    t.updated = DateOf(objects.At(static_cast<size_t>(o), "DateUpdate"));
    std::vector<uint32_t> handles;
    TakeColumns(c.rows[kColumns], &t, &handles);
    const std::string &property = objects.Text(static_cast<size_t>(o), "LvProp");
    if (!property.empty()) TakeProperties(property, decoder, &t, warn);
    TakeIndexes(c.rows[kIndexes], handles, &t, warn);
  }
  TakeRelationships(c.rows[kRelationships], &s);
  TakeQueries(objects, c.rows[kQueries], &s);
  return s;
}

}  // namespace

DatabaseStructure ReadStructure(const FilterLibrary &library, FileStream &stream,
                                const std::string &path, const ReadOptions &options,
                                const std::function<void(const std::string &)> &warn,
                                ReadSummary *summary) {
  if (Identify(stream).kind == Identification::Kind::kLaterLayout) {
    // Its rows come from the later layouts' reader, which gives no structure.
    DatabaseStructure none;
    none.notRead =
        "mdbfilter reads no keys, indexes, saved queries or other objects of a later "
        "layout, only its tables";
    return none;
  }
  ReadOptions pass = options;
  pass.keepGoing = false;
  pass.binary = BinaryForm::kBytes;
  // Texts as the file holds them: names keep their control characters.
  pass.openWith = OpenOptions{true, true, false, true};
  Collector collector;
  auto say = [&](const std::string &line) { warn(path + ": " + line); };
  std::string codePage =
      options.codePage.empty() ? DefaultCodePage(options.charSet) : options.codePage;
  bool whole = false;
  try {
    const ReadSummary read = ReadDatabase(library, stream, path, pass, collector);
    if (summary != nullptr) *summary = read;
    codePage = read.codePage;
    whole = true;
  } catch (const HostError &e) {
    // Damage is the rows' to report, unless it lies in a system table: the
    // structure keeps what came before it.
    if (e.code() != ExitCode::kDamaged && e.code() != ExitCode::kIncomplete) throw;
    if (collector.InSystemTable())
      say("the system tables could not be read whole: " + std::string(e.what()));
  }
  TextDecoder decoder(codePage);
  return Build(collector, decoder, whole, say);
}

}  // namespace mdbhost

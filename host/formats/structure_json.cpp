/*
 * Writes a DatabaseStructure as one JSON object on a single line, streaming it straight to the
 * Output without building a tree first. WriteStructureJson calls one Write function per kind of
 * item; each opens a Members, which supplies braces, commas and colons, and passes nested lists to
 * Array. Nesting rests on scope: a Members closes its object when it is destroyed, so an inner
 * object has to end before the outer one writes its next key. Since all of them share the one
 * Output, the order of the statements is the order of the text.
 */
#include "formats/structure_json.h"

#include <optional>
#include <string>
#include <vector>

#include "formats/json_writer.h"
#include "text/value_text.h"

namespace mdbhost {

namespace {

constexpr uint8_t kTypeText = 10;
constexpr uint8_t kTypeMemo = 12;

// Index 0 and any number past the end of the table both give "unknown", so a type byte read from a
// damaged or unfamiliar file never indexes outside kNames.
const char *TypeName(uint8_t type) {
  static const char *const kNames[] = {
      "unknown", "Yes/No",    "Byte",   "Integer", "Long Integer", "Currency", "Single",
      "Double",  "Date/Time", "Binary", "Text",    "OLE Object",   "Memo",
  };
  return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "unknown";
}

// Writes the members of one object, each after a comma but the first.
class Members {
 public:
  explicit Members(Output &out) : out_(out) { out_.Put('{'); }
  ~Members() { out_.Put('}'); }
  // A copy would write a second closing brace when it was destroyed.
  Members(const Members &) = delete;
  Members &operator=(const Members &) = delete;

  // Leaves the output just after the colon, so the caller must write exactly one value before the
  // next key. Number("size", 5) and then Truth("required", true) give {"size":5,"required":true}.
  Output &Key(const char *key) {
    if (!first_) out_.Put(',');
    first_ = false;
    WriteJsonString(out_, key);
    out_.Put(':');
    return out_;
  }
  void Text(const char *key, const std::string &value) { WriteJsonString(Key(key), value); }
  // An empty text is a fact the file does not hold.
  void TextOrNull(const char *key, const std::string &value) {
    if (value.empty()) {
      Key(key).Write("null");
    } else {
      Text(key, value);
    }
  }
  // Absent and empty stay apart here: no value becomes null, an empty string becomes "".
  // TextOrNull is for plain strings, where empty is the only sign of absence.
  void Text(const char *key, const std::optional<std::string> &value) {
    if (value) {
      Text(key, *value);
    } else {
      Key(key).Write("null");
    }
  }
  void Number(const char *key, int64_t value) { Key(key).Write(std::to_string(value)); }
  void Number(const char *key, const std::optional<int> &value) {
    Key(key).Write(value ? std::to_string(*value) : "null");
  }
  void Truth(const char *key, bool value) { Key(key).Write(value ? "true" : "false"); }
  void Truth(const char *key, const std::optional<bool> &value) {
    // Three outcomes: the outer test asks whether there is a value, the inner one reads it.
    Key(key).Write(value ? (*value ? "true" : "false") : "null");
  }
  void Names(const char *key, const std::vector<std::string> &names) {
    Output &o = Key(key);
    o.Put('[');
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) o.Put(',');
      WriteJsonString(o, names[i]);
    }
    o.Put(']');
  }

 private:
  Output &out_;
  bool first_ = true;
};

// An array of objects, each written by `one`.
template <typename T, typename Fn>
void Array(Output &out, const std::vector<T> &items, Fn one) {
  // An empty vector gives []. The function passed in must write one complete value per call,
  // because the commas are placed between calls.
  out.Put('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.Put(',');
    one(items[i]);
  }
  out.Put(']');
}

void WriteProperties(Output &out, const std::vector<Property> &properties) {
  Array(out, properties, [&out](const Property &p) {
    Members m(out);
    m.Text("name", p.name);
    // The explicit std::string picks the overload: a bare const char * converts equally well to
    // std::string and to std::optional<std::string>, and the call would be ambiguous.
    m.Text("type", std::string(TypeName(p.type)));
    m.Truth("engine", p.engine);
    // The type is tested before the size, so a text is written as text even if its bytes happen to
    // number 1, 2 or 4.
    if (p.type == kTypeText || p.type == kTypeMemo) {
      m.Text("value", p.text);
    } else if (p.bytes.size() == 1 || p.bytes.size() == 2 || p.bytes.size() == 4) {
      m.Number("value", p.number);
    } else {
      // Other sizes are kept as raw bytes: a value of 8 bytes, such as a Double, becomes a string
      // of 16 hex digits and not a JSON number.
      std::string hex;
      AppendHex(hex, p.bytes);
      m.Text("value", hex);
    }
  });
}

void WriteColumn(Output &out, const ColumnStructure &c) {
  Members m(out);
  m.Text("name", c.name);
  m.Text("type", std::string(TypeName(c.accessType)));
  m.Number("size", c.size);
  m.Truth("autoNumber", c.autoNumber);
  m.Truth("required", c.required);
  m.Truth("allowZeroLength", c.allowZeroLength);
  m.Text("default", c.defaultValue);
  m.Text("validationRule", c.validationRule);
  m.Text("validationText", c.validationText);
  m.Text("description", c.description);
  m.Text("caption", c.caption);
  m.Text("inputMask", c.inputMask);
  m.Text("format", c.format);
  m.Number("decimalPlaces", c.decimalPlaces);
  m.Number("codePage", c.codePage);
  // Key runs before WriteProperties is entered, so the name and colon are already out when the
  // array opens. The column's own brace follows when m goes out of scope.
  WriteProperties(m.Key("properties"), c.properties);
}

void WriteIndex(Output &out, const IndexStructure &i) {
  Members m(out);
  m.Text("name", i.name);
  m.Names("columns", i.columns);
  m.Truth("primary", i.primary);
  m.Truth("unique", i.unique);
  m.Truth("required", i.required);
  m.Truth("ignoreNulls", i.ignoreNulls);
  m.Truth("clustered", i.clustered);
}

void WriteTable(Output &out, const TableStructure &t) {
  Members m(out);
  m.Text("name", t.name);
  m.Truth("system", t.system);
  m.TextOrNull("created", t.created);
  m.TextOrNull("updated", t.updated);
  m.Text("description", t.description);
  m.Text("validationRule", t.validationRule);
  m.Text("validationText", t.validationText);
  WriteProperties(m.Key("properties"), t.properties);
  // The lambda writes to the same Output that Key returns, which is what puts the columns inside
  // this array.
  Array(m.Key("columns"), t.columns, [&out](const ColumnStructure &c) { WriteColumn(out, c); });
  Array(m.Key("indexes"), t.indexes, [&out](const IndexStructure &i) { WriteIndex(out, i); });
}

void WriteRelationship(Output &out, const RelationshipStructure &r) {
  Members m(out);
  m.Text("name", r.name);
  m.Text("table", r.table);
  m.Names("columns", r.columns);
  m.Text("referencedTable", r.referencedTable);
  m.Names("referencedColumns", r.referencedColumns);
  m.Truth("enforced", r.enforced());
  m.Truth("cascadeUpdates", r.cascadeUpdates());
  m.Truth("cascadeDeletes", r.cascadeDeletes());
  m.Number("flags", r.flags);
}

void WriteQuery(Output &out, const QueryStructure &q) {
  Members m(out);
  m.Text("name", q.name);
  m.TextOrNull("created", q.created);
  m.TextOrNull("updated", q.updated);
  m.TextOrNull("sql", q.sql);
  m.TextOrNull("problem", q.problem);
  Array(m.Key("rows"), q.rows, [&out](const QueryRow &r) {
    Members row(out);
    row.Number("attribute", r.attribute);
    row.Number("flag", r.flag);
    row.Text("name1", r.name1);
    row.Text("name2", r.name2);
    row.Text("expression", r.expression);
    // The order bytes become hex digits, 0x00 0x12 giving "0012"; no bytes leave the string empty,
    // which is written as null.
    std::string hex;
    AppendHex(hex, r.order);
    row.TextOrNull("order", hex);
  });
}

void WriteObject(Output &out, const ObjectStructure &o) {
  Members m(out);
  m.Text("name", o.name);
  m.Number("type", o.type);
  m.Text("kind", ObjectKind(o.type));
  m.Number("id", o.id);
  m.Number("parentId", o.parentId);
  m.Number("flags", o.flags);
  m.TextOrNull("created", o.created);
  m.TextOrNull("updated", o.updated);
}

}  // namespace

void WriteStructureJson(Output &out, const DatabaseStructure &s) {
  {
    // The inner block ends the life of m, so the final brace is written before the line feed and
    // not after it.
    Members m(out);
    Array(m.Key("tables"), s.tables, [&out](const TableStructure &t) { WriteTable(out, t); });
    Array(m.Key("relationships"), s.relationships,
          [&out](const RelationshipStructure &r) { WriteRelationship(out, r); });
    Array(m.Key("queries"), s.queries, [&out](const QueryStructure &q) { WriteQuery(out, q); });
    Array(m.Key("objects"), s.objects, [&out](const ObjectStructure &o) { WriteObject(out, o); });
    m.TextOrNull("notRead", s.notRead);
  }
  out.Put('\n');
}

}  // namespace mdbhost

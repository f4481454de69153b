/*
 * Writes tables as one JSON document or as JSON Lines. BeginFile must come before the file's first
 * table and BeginTable before its rows: they reset firstTable_ and firstRow_, which decide the
 * separators, and BeginTable prepares the keys that Row repeats. In the document form EndTable
 * closes the array and EndFile the outer object, while in JSON Lines both write nothing.
 */
#include "formats/json_writer.h"

#include "text/names.h"

namespace mdbhost {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr const char *kTableMember = "table";

// The JSON form of a string, into a std::string (for keys written ready).
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace

void WriteJsonString(Output &out, std::string_view text) {
  out.Put('"');
  // Stretches that need no escape are written in one piece; start marks the first byte not yet
  // written.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c != '"' && c != '\\' && c >= 0x20) continue;
    out.Write(text.substr(start, i - start));
    out.Put('\\');
    if (c < 0x20) {
      char escape[5] = {'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
      // The array has no closing zero, so its size is exactly the five characters after the
      // backslash.
      out.Write(std::string_view(escape, sizeof escape));
    } else {
      out.Put(static_cast<char>(c));
    }
    start = i + 1;
  }
  out.Write(text.substr(start));
  out.Put('"');
}

void JsonWriter::BeginFile(Output &out) {
  firstTable_ = true;
  if (form_ == Form::kDocument && !perTable_) out.Write("{");
}

void JsonWriter::BeginTable(Output &out, const TableInfo &table) {
  UniqueNames names;
  bool withTable = tableMember_;
  if (withTable) {
    // "table" is taken before the columns claim their names, so a column of that name gets another
    // and no row object holds the key twice.
    names.Reserve(kTableMember);
    tableName_ = JsonString(kTableMember) + ":" + JsonString(table.outputName);
  }
  keys_.clear();
  for (const ColumnInfo &c : table.columns) {
    keys_.push_back(JsonString(withTable ? names.Take(c.outputName) : c.outputName) + ":");
  }
  firstRow_ = true;
  if (form_ == Form::kDocument) {
    if (!perTable_) {
      out.Write(firstTable_ ? "\n" : ",\n");
      WriteJsonString(out, table.outputName);
      out.Write(": ");
    }
    out.Write("[");
  }
  firstTable_ = false;
}

void JsonWriter::Row(Output &out, const TableInfo &, Span<const Value> values) {
  // The separator comes before a row, not after it, so the last row needs no knowledge that it is
  // last and no comma trails.
  if (form_ == Form::kDocument) out.Write(firstRow_ ? "\n" : ",\n");
  firstRow_ = false;
  out.Put('{');
  bool first = true;
  if (tableMember_) {
    out.Write(tableName_);
    first = false;
  }
  // Values beyond the prepared keys are left out, which also keeps the index inside keys_.
  for (size_t i = 0; i < values.size() && i < keys_.size(); ++i) {
    if (!first) out.Put(',');
    first = false;
    out.Write(keys_[i]);
    const Value &v = values[i];
    switch (v.type) {
      case Value::Type::kNull:
        out.Write("null");
        break;
      case Value::Type::kBoolean:
        out.Write(v.integer != 0 ? "true" : "false");
        break;
      case Value::Type::kText:
        WriteJsonString(out, v.text);
        break;
      case Value::Type::kDate:
        WriteJsonString(out, DateText(v, forms_, &scratch_));
        break;
      default:
        WriteNumber(out, v);
        break;
    }
  }
  out.Put('}');
  if (form_ == Form::kLines) out.Put('\n');
}

void JsonWriter::EndTable(Output &out, const TableInfo &) {
  if (form_ != Form::kDocument) return;
  // A table without rows closes at once as []; otherwise the bracket gets a line of its own.
  out.Write(firstRow_ ? "]" : "\n]");
  if (perTable_) out.Put('\n');
}

void JsonWriter::EndFile(Output &out) {
  // firstTable_ is still true only when no table was begun, and the file is then {} on one line.
  if (form_ == Form::kDocument && !perTable_) out.Write(firstTable_ ? "}\n" : "\n}\n");
}

}  // namespace mdbhost

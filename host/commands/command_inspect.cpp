// The commands that only look at a database: tables, schema, columns and
// info.
#include <algorithm>
#include <cstdio>

#include "commands/command_args.h"
#include "commands/commands.h"
#include "commands/structure_args.h"
#include "commands/table_selection.h"
#include "formats/sql_dialect.h"
#include "formats/sql_structure.h"
#include "formats/structure_json.h"
#include "io/file_stream.h"
#include "io/output.h"
#include "text/names.h"
#include "text/terminal.h"

namespace mdbhost {

namespace {

// Collects names (and counts) of the tables as they end. Without counts
// no record is read.
class TableList : public TableConsumer {
 public:
  explicit TableList(bool counts) : counts_(counts) {}
  bool BeginTable(const TableInfo &) override { return false; }
  bool PassOverRest(const TableInfo &) override { return !counts_; }
  void EndTable(const TableInfo &table) override {
    names.push_back(table.outputName);
    cutNames.push_back(table.cutName);
    rows.push_back(table.rows);
  }
  std::vector<std::string> names;
  std::vector<std::string> cutNames;  // as the filter announced them
  std::vector<uint64_t> rows;

 private:
  bool counts_;
};

class SchemaList : public TableConsumer {
 public:
  SchemaList(Dialect dialect, bool drop, TableSelection &selection, std::string source,
             const SqlStructure &structure)
      : dialect_(dialect),
        drop_(drop),
        selection_(selection),
        source_(std::move(source)),
        structure_(structure) {}
  bool BeginTable(const TableInfo &table) override {
    // Every table takes its SQL name, so that the names are those export
    // gives the same tables, whichever are selected.
    std::string name =
        names_.Take(SqlTableName(table.outputName, dialect_), "Table", IdentifierLimit(dialect_));
    if (!selection_.Selects(table)) return false;
    if (table.columns.empty()) {
      Warn(NoColumnsLine(source_, table.outputName));
      return false;
    }
    if (!text.empty()) {
      text += "\n";
    } else {
      // Before the first table: the connection's character set, then the
      // schema or database the tables go into.
      if (dialect_ == Dialect::kMysql) text = kMysqlSetNames;
      text += useSchema;
      if (!text.empty()) text += "\n";
    }
    if (drop_) text += DropTableStatement(name, dialect_);
    text += structure_.CreateTable(table, name);
    text += structure_.AfterTable(table, name, false, true);
    return false;
  }
  bool PassOverRest(const TableInfo &) override { return true; }
  std::string useSchema;  // UseSchemaStatements, or empty
  std::string text;

 private:
  Dialect dialect_;
  bool drop_;
  TableSelection &selection_;
  std::string source_;
  const SqlStructure &structure_;
  UniqueNames names_;
};

// Access's names of the column types (MDB_ACCESS_...).
const char *AccessTypeName(uint8_t type) {
  // 15, 16 and 18 are types of the later layouts.
  static const char *const kNames[] = {
      nullptr,  "Yes/No",         "Byte",    "Integer", "Long Integer", "Currency", "Single",
      "Double", "Date/Time",      "Binary",  "Text",    "OLE Object",   "Memo",     nullptr,
      nullptr,  "Replication ID", "Decimal", nullptr,   "Complex",
  };
  return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : nullptr;
}

// The named display formats, by the host's format code and flags that the
// reader keeps for them. Two pairs of names share their code and flags, and
// are named together.
struct FormatName {
  uint16_t code;
  uint32_t flags;
  const char *name;
};
constexpr FormatName kFormatNames[] = {
    {0x0, 0x8, "General Number or Standard"},
    {0x1, 0xA8, "Currency"},
    {0x4, 0x8, "Fixed"},
    {0x2, 0x0, "Percent"},
    {0x3, 0x0, "Scientific"},
    {0x688, 0x214100, "General Date or Short Date"},
    {0x688, 0x209800, "Long Date"},
    {0x650, 0x212200, "Medium Date"},
    {0x1000, 0xC0000, "Long Time"},
    {0x1000, 0xA0000, "Medium Time"},
    {0x1000, 0x20000, "Short Time"},
};
constexpr uint16_t kNoFormat = 0xFFFF;

// A column's display format: its name, "custom" for a format text of the
// column's own (of which the reader keeps only which kinds of date and time
// part it shows), nothing for none.
// The named formats as a database of a later layout names them.
constexpr const char *kNamedFormats[] = {
    "General Number", "Currency",     "Euro",      "Fixed",       "Standard",   "Percent",
    "Scientific",     "General Date", "Long Date", "Medium Date", "Short Date", "Long Time",
    "Medium Time",    "Short Time",   "Yes/No",    "True/False",  "On/Off",
};

// A format a database of a later layout names by its text: a named one as
// it is, "custom" for any other.
std::string FormatByText(const std::string &text) {
  for (const char *name : kNamedFormats) {
    if (text == name) return name;
  }
  return "custom";
}

std::string DisplayFormat(const ColumnInfo &c) {
  if (!c.formatText.empty()) return FormatByText(c.formatText);
  if (c.format == kNoFormat) return c.formatFlags != 0 ? "custom" : "";
  for (const FormatName &f : kFormatNames) {
    if (f.code == c.format && f.flags == c.formatFlags) return f.name;
  }
  char code[32];
  std::snprintf(code, sizeof code, "code 0x%X flags 0x%X", static_cast<unsigned>(c.format),
                static_cast<unsigned>(c.formatFlags));
  return code;
}

// The columns of the selected table, one line each.
class ColumnList : public TableConsumer {
 public:
  ColumnList(TableSelection &selection, const DatabaseStructure &structure)
      : selection_(selection), structure_(structure) {}
  bool BeginTable(const TableInfo &table) override {
    if (!selection_.Selects(table)) return false;
    const TableStructure *facts = structure_.Table(table.name);
    for (const ColumnInfo &c : table.columns) {
      const char *type = AccessTypeName(c.accessType);
      text += Printable(c.outputName) + "\t";
      // Without a column table to trust, the kind the description gives.
      text += type != nullptr ? type : KindName(c.kind);
      text += "\t";
      // Memo and OLE values have no declared size.
      if (type != nullptr && c.accessType != MDB_ACCESS_MEMO && c.accessType != MDB_ACCESS_OLE) {
        text += std::to_string(c.accessSize);
      } else if (type == nullptr && c.kind == FieldKind::kText) {
        text += std::to_string(c.info.displayArg);
      }
      text += "\t" + DisplayFormat(c);
      text += Facts(facts != nullptr ? facts->Column(c.name) : nullptr) + "\n";
    }
    return false;
  }
  bool PassOverRest(const TableInfo &) override { return true; }
  std::string text =
      "name\ttype\tsize\tformat\trequired\tautonumber\tdefault\tvalidation\tdescription\n";

 private:
  // What the structure says of the column: yes or nothing for each mark,
  // texts as the file holds them.
  static std::string Facts(const ColumnStructure *c) {
    if (c == nullptr) return "\t\t\t\t\t";
    auto text = [](const std::optional<std::string> &t) { return t ? Printable(*t) : ""; };
    return std::string("\t") + (c->required ? "yes" : "") + "\t" + (c->autoNumber ? "yes" : "") +
           "\t" + text(c->defaultValue) + "\t" + text(c->validationRule) + "\t" +
           text(c->description);
  }

  TableSelection &selection_;
  const DatabaseStructure &structure_;
};

void WriteStdout(const std::string &text) {
  Output out(1, "standard output");
  out.Write(text);
  out.Flush();
}

// info's lines on the file's layout: the older one's variant, or a later
// one's format and reader; its size and pages.
std::string LayoutLines(const ReadSummary &summary) {
  std::string text;
  if (summary.reader == ReadSummary::Reader::kLaterLayouts) {
    text += "layout: " + std::to_string(summary.pageSize) + "-byte pages, " + summary.format + "\n";
    text += "reader: the later-layout reader, with libmdb " + Printable(summary.library) + "\n";
    text += "size: " + std::to_string(summary.fileSize) + " bytes\n";
    text += "pages: " + std::to_string(summary.fileSize / summary.pageSize) + "\n";
    return text;
  }
  const char *variant = summary.dbFormat == 2   ? " (newer)"
                        : summary.dbFormat == 1 ? " (older)"
                                                : "";
  text += "layout: 2048-byte pages (Access 1.x and 2.0)\n";
  text += "variant: " + std::to_string(summary.dbFormat) + variant + "\n";
  text += "size: " + std::to_string(summary.fileSize) + " bytes\n";
  text += "pages: " + std::to_string(summary.fileSize / MDB_PAGE_SIZE) + "\n";
  return text;
}

}  // namespace

ExitCode RunTables(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(
          args,
          WithReadingOptions(
              {{"counts", 0, false}, {"cut-names", 0, false}, kKeepGoingOption, kSystemOption}),
          "tables", &parsed)) {
    return ExitCode::kOk;
  }
  std::string file = OneFile(parsed, "tables");
  TakeSystemOption(parsed);
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  TableList list(parsed.Has("counts"));
  ReadSummary summary = ReadDatabase(*library, file, options, list);
  const std::vector<std::string> &partial = summary.partialTables;
  std::string text;
  for (size_t i = 0; i < list.names.size(); ++i) {
    text += Printable(parsed.Has("cut-names") ? list.cutNames[i] : list.names[i]);
    if (parsed.Has("counts")) {
      text += "\t" + std::to_string(list.rows[i]);
      // A salvage's count of a table read in part is only what it kept.
      if (std::find(partial.begin(), partial.end(), list.names[i]) != partial.end()) {
        text += "\tpartial";
      }
    }
    text += "\n";
  }
  WriteStdout(text);
  return Outcome(summary);
}

// The whole structure as JSON.
ExitCode SchemaJson(const ParsedArgs &parsed, const std::string &file) {
  if (parsed.positional.size() > 1) {
    throw HostError(ExitCode::kUsage, "schema --format json writes the whole database: no TABLE");
  }
  for (const char *sqlOnly : {"schema-name", "drop", "dialect"}) {
    if (parsed.Has(sqlOnly)) {
      throw HostError(ExitCode::kUsage, "--" + std::string(sqlOnly) + " is for --format sql");
    }
  }
  for (const OptionDef &o : kStructureOptions) {
    if (parsed.Has(o.name)) {
      throw HostError(ExitCode::kUsage,
                      "--" + std::string(o.name) + " is for --format sql: json keeps everything");
    }
  }
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  FileStream stream(file);
  const DatabaseStructure structure = ReadStructureFirst(*library, stream, file, &options);
  if (!structure.notRead.empty()) Warn(file + ": " + structure.notRead);
  Output out(1, "standard output");
  WriteStructureJson(out, structure);
  out.Flush();
  return ExitCode::kOk;
}

ExitCode RunSchema(const Args &args) {
  ParsedArgs parsed;
  std::vector<OptionDef> optionDefs = WithReadingOptions({{"dialect", 0, true},
                                                          {"format", 'f', true},
                                                          kDropOption,
                                                          kKeepGoingOption,
                                                          kSystemOption,
                                                          {"schema-name", 0, true}});
  optionDefs.insert(optionDefs.end(), kStructureOptions.begin(), kStructureOptions.end());
  if (ParseCommand(args, optionDefs, "schema", &parsed)) return ExitCode::kOk;
  std::string file = FirstFile(parsed, "schema");
  const std::string format = parsed.Get("format", "sql");
  if (format != "sql" && format != "json") {
    throw HostError(ExitCode::kUsage, "schema --format takes sql or json, not \"" + format + "\"");
  }
  TakeSystemOption(parsed);
  if (format == "json") return SchemaJson(parsed, file);
  TableSelection selection(
      std::vector<std::string>(parsed.positional.begin() + 1, parsed.positional.end()));
  Dialect dialect = ParseDialect(parsed.Get("dialect", "sqlite"));
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  FileStream stream(file);
  const DatabaseStructure structure = ReadStructureFirst(*library, stream, file, &options);
  SqlStructure sql(structure, StructureOptionsOf(parsed), dialect, parsed.Has("system"));
  sql.set_written(WrittenBy(selection));
  sql.set_warn([](const std::string &line) { Warn(line); });
  SchemaList schema(dialect, parsed.Has("drop"), selection, file, sql);
  if (parsed.Has("schema-name")) {
    schema.useSchema = UseSchemaStatements(parsed.Get("schema-name"), dialect, true);
  }
  ReadSummary summary = ReadDatabase(*library, stream, file, options, schema);
  selection.RequireAllFound(file);
  const std::string end = sql.AtEnd();
  WriteStdout(schema.text + (end.empty() || schema.text.empty() ? "" : "\n") + end);
  return Outcome(summary);
}

ExitCode RunColumns(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(args, WithReadingOptions({kSystemOption}), "columns", &parsed)) {
    return ExitCode::kOk;
  }
  if (parsed.positional.size() != 2) {
    throw HostError(ExitCode::kUsage,
                    "columns takes a FILE and one TABLE (mdbfilter columns --help shows how)");
  }
  std::string file = parsed.positional[0];
  TableSelection selection({parsed.positional[1]});
  TakeSystemOption(parsed);
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  FileStream stream(file);
  const DatabaseStructure structure = ReadStructureFirst(*library, stream, file, &options);
  ColumnList list(selection, structure);
  ReadDatabase(*library, stream, file, options, list);
  selection.RequireAllFound(file);
  WriteStdout(list.text);
  return ExitCode::kOk;
}

ExitCode RunInfo(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(args, WithReadingOptions({}), "info", &parsed)) return ExitCode::kOk;
  std::string file = OneFile(parsed, "info");
  ReadOptions options = ReadOptionsOf(parsed);
  options.say = [](const std::string &) {};  // the code page is one of the facts below
  options.detectionDetails = true;
  // A file without user tables has its facts all the same, and exit 10.
  options.noTablesIsAFact = true;
  auto library = LoadFilter(parsed);
  TableList list(true);
  ReadSummary summary = ReadDatabase(*library, file, options, list);
  std::string text = "file: " + Printable(file) + "\n";
  text += LayoutLines(summary);
  text += "tables: " + std::to_string(summary.tables) + "\n";
  text += "rows: " + std::to_string(summary.rows) + "\n";
  text += "code page: " + Printable(summary.codePage) + " (" +
          CodePageSourceName(summary.codePageSource) + ")\n";
  if (options.detectCodePage && summary.reader == ReadSummary::Reader::kFilter) {
    const Detection &d = summary.detection;
    char confidence[16];
    std::snprintf(confidence, sizeof confidence, "%.2f", d.confidence);
    if (d.highBytes == 0) {
      // Names and text of ASCII alone: there is nothing to tell apart.
      text += "detector: not asked (no byte above 0x7F)\n";
    } else {
      std::string answer = d.encoding.empty() ? std::string("no answer") : Printable(d.encoding);
      text += "detector: " + answer + ", confidence " + confidence + ", " +
              std::to_string(d.highBytes) + " of " + std::to_string(d.sampled) +
              " bytes sampled above 0x7F\n";
    }
  }
  WriteStdout(text);
  return Outcome(summary);
}

}  // namespace mdbhost

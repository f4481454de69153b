// The commands that only look at a database: tables, schema and info.
#include "command_args.h"
#include "commands.h"
#include "names.h"
#include "output.h"
#include "sql_dialect.h"
#include "table_selection.h"
#include "terminal.h"

namespace mdbhost {

namespace {

// Collects names (and counts) of the tables as they end.
class TableList : public TableConsumer {
 public:
  // Names and counts don't need a table's values, so each table is turned down here and the lists
  // are filled in EndTable.
  bool BeginTable(const TableInfo &) override { return false; }
  void EndTable(const TableInfo &table) override {
    names.push_back(table.outputName);
    cutNames.push_back(table.cutName);
    rows.push_back(table.rows);
  }
  // The three vectors grow together in EndTable, so one index means the same table in all of them;
  // RunTables relies on that.
  std::vector<std::string> names;
  std::vector<std::string> cutNames;  // as the filter announced them
  std::vector<uint64_t> rows;
};

// Builds the whole SQL script from BeginTable alone: the columns are known there, so it returns
// false on every path and takes no values.
class SchemaList : public TableConsumer {
 public:
  // The selection is kept by reference and must outlive this object; RunSchema questions the same
  // one again after the reading.
  SchemaList(Dialect dialect, bool drop, TableSelection &selection, std::string source)
      : dialect_(dialect), drop_(drop), selection_(selection), source_(std::move(source)) {}
  bool BeginTable(const TableInfo &table) override {
    // Every table takes its SQL name, so that the names are those export
    // gives the same tables, whichever are selected.
    std::string name =
        names_.Take(SqlTableName(table.outputName, dialect_), "Table", IdentifierLimit(dialect_));
    // Asked before the column check, so a table that was not selected brings no warning about
    // missing columns.
    if (!selection_.Selects(table)) return false;
    if (table.columns.empty()) {
      Warn(NoColumnsLine(source_, table.outputName));
      return false;
    }
    // Testing the text, not a table count, keeps skipped tables from leaving a blank line at the
    // start or a double gap.
    if (!text.empty()) text += "\n";
    if (drop_) text += DropTableStatement(name, dialect_);
    text += CreateTableStatement(table, name, dialect_);
    return false;
  }
  std::string text;

 private:
  Dialect dialect_;
  bool drop_;
  TableSelection &selection_;
  std::string source_;
  UniqueNames names_;
};

// The commands call this once, after ReadDatabase has returned, so an exception during the reading
// leaves no partial text from here.
void WriteStdout(const std::string &text) {
  Output out(1, "standard output");
  out.Write(text);
  out.Flush();
}

}  // namespace

ExitCode RunTables(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(
          args,
          WithReadingOptions({{"counts", 0, false}, {"cut-names", 0, false}, kKeepGoingOption}),
          "tables", &parsed)) {
    return ExitCode::kOk;
  }
  std::string file = OneFile(parsed, "tables");
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  TableList list;
  ReadSummary summary = ReadDatabase(*library, file, options, list);
  std::string text;
  for (size_t i = 0; i < list.names.size(); ++i) {
    // With both options a table gives its cut name, a tab and its row count, such as "Orders",
    // tab, "12".
    text += Printable(parsed.Has("cut-names") ? list.cutNames[i] : list.names[i]);
    if (parsed.Has("counts")) text += "\t" + std::to_string(list.rows[i]);
    text += "\n";
  }
  WriteStdout(text);
  return Outcome(summary);
}

ExitCode RunSchema(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(args, WithReadingOptions({{"dialect", 0, true}, kDropOption, kKeepGoingOption}),
                   "schema", &parsed)) {
    return ExitCode::kOk;
  }
  std::string file = FirstFile(parsed, "schema");
  // Arguments after the file are table names: "a.mdb Orders Items" selects Orders and Items. The +
  // 1 needs at least one positional argument.
  TableSelection selection(
      std::vector<std::string>(parsed.positional.begin() + 1, parsed.positional.end()));
  Dialect dialect = ParseDialect(parsed.Get("dialect", "sqlite"));
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  SchemaList schema(dialect, parsed.Has("drop"), selection, file);
  ReadSummary summary = ReadDatabase(*library, file, options, schema);
  // Must follow ReadDatabase, which is what passes the tables through Selects, and precede the
  // writing, so that a throw here prints no script.
  selection.RequireAllFound(file);
  WriteStdout(schema.text);
  return Outcome(summary);
}

ExitCode RunInfo(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(args, WithReadingOptions({}), "info", &parsed)) return ExitCode::kOk;
  std::string file = OneFile(parsed, "info");
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  // Serves only as the consumer ReadDatabase requires; the figures below come from the summary.
  TableList list;
  ReadSummary summary = ReadDatabase(*library, file, options, list);
  // Any other format prints its bare number: 2 gives "2 (newer)", 7 just "7".
  const char *variant = summary.dbFormat == 2   ? " (newer)"
                        : summary.dbFormat == 1 ? " (older)"
                                                : "";
  std::string text = "file: " + Printable(file) + "\n";
  text += "variant: " + std::to_string(summary.dbFormat) + variant + "\n";
  text += "size: " + std::to_string(summary.fileSize) + " bytes\n";
  // Integer division leaves out an incomplete last page: a file of two and a half pages shows 2.
  text += "pages: " + std::to_string(summary.fileSize / MDB_PAGE_SIZE) + "\n";
  text += "tables: " + std::to_string(summary.tables) + "\n";
  text += "rows: " + std::to_string(summary.rows) + "\n";
  WriteStdout(text);
  return ExitCode::kOk;
}

}  // namespace mdbhost

// The commands that only look at a database: tables, schema and info.
#include <cstdio>

#include "command_args.h"
#include "commands.h"
#include "names.h"
#include "output.h"
#include "sql_dialect.h"
#include "terminal.h"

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
  SchemaList(Dialect dialect, std::string source) : dialect_(dialect), source_(std::move(source)) {}
  bool BeginTable(const TableInfo &table) override {
    if (table.columns.empty()) {
      Warn(NoColumnsLine(source_, table.outputName));
      return false;
    }
    std::string name =
        names_.Take(SqlTableName(table.outputName, dialect_), "Table", IdentifierLimit(dialect_));
    if (!text.empty()) text += "\n";
    text += CreateTableStatement(table, name, dialect_);
    return false;
  }
  bool PassOverRest(const TableInfo &) override { return true; }
  std::string text;

 private:
  Dialect dialect_;
  std::string source_;
  UniqueNames names_;
};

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
  TableList list(parsed.Has("counts"));
  ReadSummary summary = ReadDatabase(*library, file, options, list);
  std::string text;
  for (size_t i = 0; i < list.names.size(); ++i) {
    text += Printable(parsed.Has("cut-names") ? list.cutNames[i] : list.names[i]);
    if (parsed.Has("counts")) text += "\t" + std::to_string(list.rows[i]);
    text += "\n";
  }
  WriteStdout(text);
  return Outcome(summary);
}

ExitCode RunSchema(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(args, WithReadingOptions({{"dialect", 0, true}, kKeepGoingOption}), "schema",
                   &parsed)) {
    return ExitCode::kOk;
  }
  std::string file = OneFile(parsed, "schema");
  Dialect dialect = ParseDialect(parsed.Get("dialect", "sqlite"));
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  SchemaList schema(dialect, file);
  ReadSummary summary = ReadDatabase(*library, file, options, schema);
  WriteStdout(schema.text);
  return Outcome(summary);
}

ExitCode RunInfo(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(args, WithReadingOptions({}), "info", &parsed)) return ExitCode::kOk;
  std::string file = OneFile(parsed, "info");
  ReadOptions options = ReadOptionsOf(parsed);
  options.say = [](const std::string &) {};  // the code page is one of the facts below
  auto library = LoadFilter(parsed);
  TableList list(true);
  ReadSummary summary = ReadDatabase(*library, file, options, list);
  const char *variant = summary.dbFormat == 2   ? " (newer)"
                        : summary.dbFormat == 1 ? " (older)"
                                                : "";
  std::string text = "file: " + Printable(file) + "\n";
  text += "variant: " + std::to_string(summary.dbFormat) + variant + "\n";
  text += "size: " + std::to_string(summary.fileSize) + " bytes\n";
  text += "pages: " + std::to_string(summary.fileSize / MDB_PAGE_SIZE) + "\n";
  text += "tables: " + std::to_string(summary.tables) + "\n";
  text += "rows: " + std::to_string(summary.rows) + "\n";
  text += "code page: " + Printable(summary.codePage) + " (" +
          CodePageSourceName(summary.codePageSource) + ")\n";
  if (options.detectCodePage) {
    const Detection &d = summary.detection;
    char confidence[16];
    std::snprintf(confidence, sizeof confidence, "%.2f", d.confidence);
    std::string answer = d.highBytes == 0     ? std::string("not asked (ASCII)")
                         : d.encoding.empty() ? std::string("no answer")
                                              : Printable(d.encoding);
    text += "detector: " + answer + ", confidence " + confidence + ", " +
            std::to_string(d.highBytes) + " of " + std::to_string(d.sampled) +
            " bytes sampled above 0x7F\n";
  }
  WriteStdout(text);
  return ExitCode::kOk;
}

}  // namespace mdbhost

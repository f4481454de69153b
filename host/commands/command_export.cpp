// export: tables as CSV, TSV, JSON, JSON Lines or SQL, into one output or a
// file per table.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "commands/command_args.h"
#include "commands/commands.h"
#include "commands/structure_args.h"
#include "commands/table_selection.h"
#include "formats/csv_writer.h"
#include "formats/json_writer.h"
#include "formats/sql_writer.h"
#include "formats/tsv_writer.h"
#include "io/file_stream.h"
#include "io/input_files.h"
#include "io/output.h"
#include "system/platform.h"
#include "text/date_format.h"
#include "text/names.h"
#include "text/terminal.h"

namespace mdbhost {

namespace {

// How much of each table is written, the progress shown meanwhile, and the
// inputs no output may be.
struct ExportLimits {
  uint64_t rowsPerTable = UINT64_MAX;  // --limit
  const ReadProgress *progress = nullptr;
  ProgressLine *progressLine = nullptr;
  const InputFiles *inputs = nullptr;
};

class Exporter : public TableConsumer {
 public:
  // Into one output (single) or a file per table in directory.
  Exporter(FormatWriter &writer, TableSelection &selection, Output *single, std::string directory,
           ExportLimits limits)
      : writer_(writer),
        selection_(selection),
        single_(single),
        directory_(std::move(directory)),
        limits_(limits) {}

  bool BeginTable(const TableInfo &table) override {
    rowsWritten_ = 0;
    ShowProgress(table, true);
    active_ = selection_.Selects(table);
    if (!active_) {
      writer_.PassOver(table);
      return false;
    }
    if (single_ == nullptr) {
      // A name made here is never written through a link (its own folder
      // keeps it), nor over an input.
      std::string path =
          directory_ + "/" + fileNames_.Take(FileSafeName(table.outputName)) + writer_.extension();
      limits_.inputs->RefuseAsOutput(path);
      file_ = std::make_unique<OutputFile>(path, Links::kReplace);
      writer_.BeginFile(file_->out());
    } else if (tablesWritten_ > 0 && !writer_.HoldsSeveralTables()) {
      throw HostError(ExitCode::kUsage, "a " + std::string(writer_.extension() + 1) +
                                            " output holds one table; name one TABLE or use "
                                            "--output-dir DIR");
    }
    ++tablesWritten_;
    writer_.BeginTable(out(), table);
    return true;
  }
  void Row(const TableInfo &table, Span<const Value> values) override {
    // Past the limit the rest is passed over; a reader that reads on anyway
    // has its rows dropped.
    if (rowsWritten_ >= limits_.rowsPerTable) return;
    ++rowsWritten_;
    writer_.Row(out(), table, values);
    if ((rowsWritten_ & kRowsBetweenLooks) == 0) ShowProgress(table, false);
  }
  // The records of a table not selected, and those past the limit, are not
  // read.
  bool PassOverRest(const TableInfo &) override {
    return !active_ || rowsWritten_ >= limits_.rowsPerTable;
  }
  void EndTable(const TableInfo &table) override {
    if (!active_) return;
    active_ = false;
    writer_.EndTable(out(), table);
    if (file_) {
      writer_.EndFile(file_->out());
      file_->Commit();
      file_.reset();
    }
  }

 private:
  static constexpr uint64_t kRowsBetweenLooks = 255;

  Output &out() { return single_ != nullptr ? *single_ : file_->out(); }

  // "exporting Orders: 5120 rows, 37% of the file", when one is due.
  void ShowProgress(const TableInfo &table, bool tableBegins) {
    if (limits_.progressLine == nullptr || !limits_.progressLine->Due()) return;
    uint64_t size = limits_.progress->size.load(std::memory_order_relaxed);
    uint64_t reached = std::min(limits_.progress->reached.load(std::memory_order_relaxed), size);
    std::string line = "exporting " + table.outputName;
    if (!tableBegins) line += ": " + std::to_string(rowsWritten_) + " rows";
    if (size > 0) line += ", " + std::to_string(reached * 100 / size) + "% of the file";
    limits_.progressLine->Draw(line);
  }

  FormatWriter &writer_;
  TableSelection &selection_;
  Output *single_;
  std::string directory_;
  std::unique_ptr<OutputFile> file_;
  UniqueNames fileNames_;
  ExportLimits limits_;
  int tablesWritten_ = 0;
  uint64_t rowsWritten_ = 0;  // of the table being read
  bool active_ = false;       // the table being read is written
};

char ParseDelimiter(const std::string &text) {
  if (text == "\\t" || text == "tab") return '\t';
  if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n') {
    throw HostError(ExitCode::kUsage,
                    "--delimiter takes one character other than a quote or a line break");
  }
  return text[0];
}

// --drop, and with it --no-create: what SQL output does about each table.
SqlWriter::Tables SqlTablesOption(const ParsedArgs &parsed) {
  if (parsed.Has("no-create")) {
    if (parsed.Has("drop")) {
      throw HostError(ExitCode::kUsage,
                      "--no-create writes rows into tables that exist; --drop does not go with it");
    }
    return SqlWriter::Tables::kRowsOnly;
  }
  return parsed.Has("drop") ? SqlWriter::Tables::kDropAndCreate : SqlWriter::Tables::kCreate;
}

// The options that only some formats take, with those formats.
struct FormatOption {
  const char *name;
  const char *formats;  // as the refusal names them
  bool csv, tsv, json, sql;
};
constexpr FormatOption kFormatOptions[] = {
    {"delimiter", "csv", true, false, false, false},
    {"line-ending", "csv", true, false, false, false},
    {"no-header", "csv and tsv", true, true, false, false},
    {"null", "csv and tsv", true, true, false, false},
    {"boolean-words", "csv and tsv", true, true, false, false},
    {"spreadsheet-safe", "csv and tsv", true, true, false, false},
    {"date-format", "csv, tsv, json and jsonl (SQL keeps its own)", true, true, true, false},
    {"dialect", "sql", false, false, false, true},
    {"no-create", "sql", false, false, false, true},
    {"drop", "sql", false, false, false, true},
    {"schema-name", "sql", false, false, false, true},
    {"inserts", "sql", false, false, false, true},
};

// Refuses the options that the format does not take.
void RequireOptionsOfFormat(const std::string &format, const ParsedArgs &parsed) {
  for (const FormatOption &o : kFormatOptions) {
    bool taken = format == "csv"   ? o.csv
                 : format == "tsv" ? o.tsv
                 : format == "sql" ? o.sql
                                   : o.json;
    if (parsed.Has(o.name) && !taken) {
      throw HostError(ExitCode::kUsage,
                      "--" + std::string(o.name) + " is for --format " + o.formats);
    }
  }
}

const char *LineEnd(const ParsedArgs &parsed) {
  const std::string ending = parsed.Get("line-ending", "crlf");
  if (ending == "crlf") return "\r\n";
  if (ending == "lf") return "\n";
  throw HostError(ExitCode::kUsage, "--line-ending is lf or crlf, not '" + ending + "'");
}

std::unique_ptr<SqlWriter> MakeSqlWriter(const ParsedArgs &parsed, const std::string &file) {
  Dialect dialect = ParseDialect(parsed.Get("dialect", "sqlite"));
  SqlWriter::Tables tables = SqlTablesOption(parsed);
  auto writer = std::make_unique<SqlWriter>(dialect, tables);
  writer->set_source(file);
  writer->set_insertPerRow(parsed.Has("inserts"));
  if (parsed.Has("schema-name")) {
    writer->set_useSchema(UseSchemaStatements(parsed.Get("schema-name"), dialect,
                                              tables != SqlWriter::Tables::kRowsOnly));
  }
  return writer;
}

// oneTable: the command line names one TABLE.
std::unique_ptr<FormatWriter> MakeWriter(const std::string &format, const ParsedArgs &parsed,
                                         bool perTable, bool oneTable, const std::string &file) {
  if (format != "csv" && format != "tsv" && format != "json" && format != "jsonl" &&
      format != "sql") {
    throw HostError(ExitCode::kUsage,
                    "--format is csv, tsv, json, jsonl or sql, not '" + format + "'");
  }
  RequireOptionsOfFormat(format, parsed);
  if (format == "tsv") {
    auto writer = std::make_unique<TsvWriter>(!parsed.Has("no-header"),
                                              parsed.Get("null", TsvWriter::kCopyNull));
    writer->set_source(file);
    return writer;
  }
  if (format == "csv") {
    CsvOptions options;
    options.delimiter = ParseDelimiter(parsed.Get("delimiter", ","));
    options.header = !parsed.Has("no-header");
    options.nullText = parsed.Get("null");
    options.lineEnd = LineEnd(parsed);
    return std::make_unique<CsvWriter>(options);
  }
  if (format == "json") return std::make_unique<JsonWriter>(JsonWriter::Form::kDocument, perTable);
  if (format == "jsonl") {
    return std::make_unique<JsonWriter>(JsonWriter::Form::kLines, perTable, oneTable);
  }
  return MakeSqlWriter(parsed, file);
}

// Lists the file's tables without their values.
class TableCount : public TableConsumer {
 public:
  bool BeginTable(const TableInfo &) override {
    ++tables;
    return false;
  }
  bool PassOverRest(const TableInfo &) override { return true; }
  int tables = 0;
};

// What export was asked for, from its command line.
struct ExportRequest {
  std::string file;
  std::vector<std::string> tableNames;  // none: every table
  bool perTable = false;                // --output-dir
  std::string directory;
  std::string output;  // --output, "-" for standard output
  std::string format;
  std::unique_ptr<FormatWriter> writer;
  ReadOptions options;
  uint64_t rowsPerTable = UINT64_MAX;  // --limit
  std::unique_ptr<DateFormat> dateFormat;
  std::unique_ptr<FilterLibrary> library;
  // SQL: what it keeps of the structure, read before the rows.
  StructureOptions structureOptions;
  bool system = false;  // --system
  DatabaseStructure structure;
  std::unique_ptr<SqlStructure> sqlStructure;
};

// --date-format, --boolean-words and --spreadsheet-safe, for the writer.
void TakeValueForms(const ParsedArgs &parsed, ExportRequest *r) {
  ValueForms forms;
  if (parsed.Has("date-format")) {
    r->dateFormat = std::make_unique<DateFormat>(parsed.Get("date-format"));
    forms.dates = r->dateFormat.get();
  }
  forms.booleanWords = parsed.Has("boolean-words");
  forms.spreadsheetSafe = parsed.Has("spreadsheet-safe");
  r->writer->set_valueForms(forms);
}

// Takes export's options, each refused in the order the checks have
// always run; false when --help answered.
bool TakeExportOptions(const Args &args, ExportRequest *r) {
  ParsedArgs parsed;
  std::vector<OptionDef> optionDefs = WithReadingOptions({
      {"format", 'f', true},
      {"output", 'o', true},
      {"output-dir", 0, true},
      {"no-header", 'H', false},
      {"delimiter", 'd', true},
      {"null", 0, true},
      {"dialect", 0, true},
      {"no-create", 0, false},
      kDropOption,
      {"blank-controls", 0, false},
      {"binary", 0, true},
      kLimitOption,
      kKeepGoingOption,
      kSystemOption,
      {"line-ending", 0, true},
      {"date-format", 0, true},
      {"boolean-words", 0, false},
      {"spreadsheet-safe", 0, false},
      {"schema-name", 0, true},
      {"inserts", 0, false},
  });
  optionDefs.insert(optionDefs.end(), kStructureOptions.begin(), kStructureOptions.end());
  if (ParseCommand(args, optionDefs, "export", &parsed)) return false;
  r->file = FirstFile(parsed, "export");
  r->tableNames.assign(parsed.positional.begin() + 1, parsed.positional.end());
  if (parsed.Has("output") && parsed.Has("output-dir")) {
    throw HostError(ExitCode::kUsage, "export takes --output or --output-dir, not both");
  }
  r->perTable = parsed.Has("output-dir");
  r->directory = parsed.Get("output-dir");
  r->format = parsed.Get("format", "csv");
  for (const OptionDef &o : kStructureOptions) {
    if (parsed.Has(o.name) && r->format != "sql") {
      throw HostError(ExitCode::kUsage, "--" + std::string(o.name) + " is for --format sql");
    }
  }
  r->structureOptions = StructureOptionsOf(parsed);
  r->system = parsed.Has("system");
  TakeSystemOption(parsed);
  r->writer = MakeWriter(r->format, parsed, r->perTable, r->tableNames.size() == 1, r->file);
  TakeValueForms(parsed, r);
  r->options = ReadOptionsOf(parsed);
  TakeValueOptions(parsed, &r->options);
  // SQL holds the bytes of binary values as literals of their own.
  if (r->format == "sql") r->options.binary = BytesUnlessOmitted(r->options.binary);
  r->library = LoadFilter(parsed);
  r->output = parsed.Get("output", "-");
  r->rowsPerTable = parsed.Has("limit") ? parsed.GetNumber("limit", 0) : UINT64_MAX;
  return true;
}

// The file to export. Standard input can be read once: "-" is kept for a
// second read.
class ExportInput {
 public:
  ExportInput(const FilterLibrary &library, const std::string &file)
      : library_(library), file_(file) {
    if (file == "-") input_ = std::make_unique<FileStream>(file);
  }
  ReadSummary Read(const ReadOptions &options, TableConsumer &consumer, ReadProgress *progress) {
    return input_ ? ReadDatabase(library_, *input_, file_, options, consumer, progress)
                  : ReadDatabase(library_, file_, options, consumer, progress);
  }
  DatabaseStructure Structure(ReadOptions *options) {
    if (input_) return ReadStructureFirst(library_, *input_, file_, options);
    FileStream stream(file_);
    return ReadStructureFirst(library_, stream, file_, options);
  }

 private:
  const FilterLibrary &library_;
  const std::string &file_;
  std::unique_ptr<FileStream> input_;
};

// An output that holds one table is refused, before anything is written,
// when the file has several to write into it.
void RequireOneTable(ExportRequest &r, ExportInput &input) {
  bool several = r.tableNames.size() > 1;
  if (r.tableNames.empty()) {
    TableCount count;
    ReadOptions quiet = r.options;
    quiet.sayLosses = false;  // the read that writes says them
    r.options = SameCodePage(r.options, input.Read(quiet, count, nullptr));
    several = count.tables > 1;
  }
  if (several) {
    throw HostError(ExitCode::kUsage, r.file + ": a " + r.format +
                                          " output holds one table; name one TABLE or use "
                                          "--output-dir DIR");
  }
}

// A file per table in the directory.
ReadSummary ExportToDirectory(ExportRequest &r, ExportInput &input, TableSelection &selection,
                              ReadProgress &progress, ExportLimits limits) {
  std::error_code ec;
  std::filesystem::create_directories(r.directory, ec);
  if (ec) throw HostError(ExitCode::kFailure, "cannot make " + r.directory + ": " + ec.message());
  limits.inputs->RefuseInFolder(r.directory, r.writer->extension());
  Exporter exporter(*r.writer, selection, nullptr, r.directory, limits);
  ReadSummary summary = input.Read(r.options, exporter, &progress);
  limits.progressLine->Erase();
  selection.RequireAllFound(r.file);
  return summary;
}

// Every table into one output: a file, or standard output.
ReadSummary ExportToOutput(ExportRequest &r, ExportInput &input, TableSelection &selection,
                           ReadProgress &progress, ExportLimits limits) {
  std::unique_ptr<OutputFile> outputFile;
  std::unique_ptr<Output> standardOutput;
  Output *out;
  if (r.output == "-") {
    limits.inputs->RefuseAsOutput(1, "standard output");
    standardOutput = std::make_unique<Output>(1, "standard output");
    out = standardOutput.get();
  } else {
    limits.inputs->RefuseAsOutput(r.output);
    outputFile = std::make_unique<OutputFile>(r.output);
    out = &outputFile->out();
  }
  Exporter exporter(*r.writer, selection, out, std::string(), limits);
  r.writer->BeginFile(*out);
  ReadSummary summary = input.Read(r.options, exporter, &progress);
  limits.progressLine->Erase();
  selection.RequireAllFound(r.file);
  r.writer->EndFile(*out);
  if (outputFile) {
    outputFile->Commit();
  } else {
    out->Flush();
  }
  return summary;
}

// SQL keeps the structure: it is read before the rows.
void TakeStructure(ExportRequest &r, ExportInput &input, const TableSelection &selection) {
  r.structure = input.Structure(&r.options);
  const Dialect dialect = static_cast<SqlWriter &>(*r.writer).dialect();
  r.sqlStructure =
      std::make_unique<SqlStructure>(r.structure, r.structureOptions, dialect, r.system);
  r.sqlStructure->set_written(WrittenBy(selection));
  r.sqlStructure->set_warn([](const std::string &line) { Warn(line); });
  static_cast<SqlWriter &>(*r.writer).set_structure(r.sqlStructure.get(), !r.perTable);
}

}  // namespace

ExitCode RunExport(const Args &args) {
  ExportRequest r;
  if (!TakeExportOptions(args, &r)) return ExitCode::kOk;
  TableSelection selection(r.tableNames);
  // Progress on a terminal, unless the rows go to the same terminal.
  ProgressLine progressLine(platform::IsTerminal(2) &&
                            !(!r.perTable && r.output == "-" && platform::IsTerminal(1)));
  ReadProgress progress;
  ExportLimits limits;
  limits.rowsPerTable = r.rowsPerTable;
  limits.progress = &progress;
  limits.progressLine = &progressLine;
  InputFiles inputs({r.file});
  limits.inputs = &inputs;
  ExportInput input(*r.library, r.file);
  if (r.format == "sql") TakeStructure(r, input, selection);
  if (!r.perTable && !r.writer->HoldsSeveralTables()) RequireOneTable(r, input);
  return Outcome(r.perTable ? ExportToDirectory(r, input, selection, progress, limits)
                            : ExportToOutput(r, input, selection, progress, limits));
}

}  // namespace mdbhost

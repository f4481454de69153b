// export: tables as CSV, TSV, JSON, JSON Lines or SQL, into one output or a
// file per table.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "commands/command_args.h"
#include "commands/commands.h"
#include "commands/table_selection.h"
#include "formats/csv_writer.h"
#include "formats/json_writer.h"
#include "formats/sql_writer.h"
#include "formats/tsv_writer.h"
#include "io/file_stream.h"
#include "io/output.h"
#include "system/platform.h"
#include "text/names.h"
#include "text/terminal.h"

namespace mdbhost {

namespace {

// How much of each table is written, and the progress shown meanwhile.
struct ExportLimits {
  uint64_t rowsPerTable = UINT64_MAX;  // --limit
  const ReadProgress *progress = nullptr;
  ProgressLine *progressLine = nullptr;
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
      std::string path =
          directory_ + "/" + fileNames_.Take(FileSafeName(table.outputName)) + writer_.extension();
      file_ = std::make_unique<OutputFile>(path);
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

// oneTable: the command line names one TABLE.
std::unique_ptr<FormatWriter> MakeWriter(const std::string &format, const ParsedArgs &parsed,
                                         bool perTable, bool oneTable, const std::string &file) {
  bool csv = format == "csv", tsv = format == "tsv", sql = format == "sql";
  if (parsed.Has("delimiter") && !csv) {
    throw HostError(ExitCode::kUsage, "--delimiter is for --format csv");
  }
  if ((parsed.Has("no-header") || parsed.Has("null")) && !csv && !tsv) {
    throw HostError(ExitCode::kUsage, "--no-header and --null are for --format csv and tsv");
  }
  if ((parsed.Has("dialect") || parsed.Has("no-create") || parsed.Has("drop")) && !sql) {
    throw HostError(ExitCode::kUsage, "--dialect, --no-create and --drop are for --format sql");
  }
  if (tsv) {
    return std::make_unique<TsvWriter>(!parsed.Has("no-header"),
                                       parsed.Get("null", TsvWriter::kCopyNull));
  }
  if (csv) {
    CsvOptions options;
    options.delimiter = ParseDelimiter(parsed.Get("delimiter", ","));
    options.header = !parsed.Has("no-header");
    options.nullText = parsed.Get("null");
    return std::make_unique<CsvWriter>(options);
  }
  if (format == "json") return std::make_unique<JsonWriter>(JsonWriter::Form::kDocument, perTable);
  if (format == "jsonl") {
    return std::make_unique<JsonWriter>(JsonWriter::Form::kLines, perTable, oneTable);
  }
  if (sql) {
    auto writer = std::make_unique<SqlWriter>(ParseDialect(parsed.Get("dialect", "sqlite")),
                                              SqlTablesOption(parsed));
    writer->set_source(file);
    return writer;
  }
  throw HostError(ExitCode::kUsage,
                  "--format is csv, tsv, json, jsonl or sql, not '" + format + "'");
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
  std::unique_ptr<FilterLibrary> library;
};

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
  });
  if (ParseCommand(args, optionDefs, "export", &parsed)) return false;
  r->file = FirstFile(parsed, "export");
  r->tableNames.assign(parsed.positional.begin() + 1, parsed.positional.end());
  if (parsed.Has("output") && parsed.Has("output-dir")) {
    throw HostError(ExitCode::kUsage, "export takes --output or --output-dir, not both");
  }
  r->perTable = parsed.Has("output-dir");
  r->directory = parsed.Get("output-dir");
  r->format = parsed.Get("format", "csv");
  r->writer = MakeWriter(r->format, parsed, r->perTable, r->tableNames.size() == 1, r->file);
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
    r.options = SameCodePage(r.options, input.Read(r.options, count, nullptr));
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
    standardOutput = std::make_unique<Output>(1, "standard output");
    out = standardOutput.get();
  } else {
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
  ExportInput input(*r.library, r.file);
  if (!r.perTable && !r.writer->HoldsSeveralTables()) RequireOneTable(r, input);
  return Outcome(r.perTable ? ExportToDirectory(r, input, selection, progress, limits)
                            : ExportToOutput(r, input, selection, progress, limits));
}

}  // namespace mdbhost

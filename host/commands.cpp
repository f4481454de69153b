// The commands that only look at a database: tables, schema and info; and
// what every command shares.
#include "commands.h"

#include <cstdio>

#include "code_page.h"
#include "mdbfilter/hostutil.h"
#include "names.h"
#include "output.h"
#include "sql_dialect.h"
#include "usage.h"

namespace mdbhost {

// The options that the commands built on WithReadingOptions have in common. ReadOptionsOf and
// LoadFilter look them up by these names, so a name changed here must change there too.
const OptionDef kReadingOptions[] = {
    {"help", 0, false},
    {"filter", 0, true},
    {"charset", 0, true},
    {"codepage", 0, true},
};
const size_t kReadingOptionCount = sizeof kReadingOptions / sizeof kReadingOptions[0];

// The command's own options come first and the shared ones are appended. No check for duplicates
// is made, so a command should not list a shared name again.
std::vector<OptionDef> WithReadingOptions(std::initializer_list<OptionDef> own) {
  std::vector<OptionDef> optionDefs(own);
  optionDefs.insert(optionDefs.end(), kReadingOptions, kReadingOptions + kReadingOptionCount);
  return optionDefs;
}

// Answers true when the help was asked for and printed; the caller then returns kOk at once,
// before it looks at the positional arguments. That is why --help works without a FILE.
bool ParseCommand(const Args &args, const std::vector<OptionDef> &optionDefs,
                  const std::string &command, ParsedArgs *parsed) {
  *parsed = ParseArgs(args, Span<const OptionDef>(optionDefs.data(), optionDefs.size()), command);
  if (!parsed->Has("help")) return false;
  std::fputs(CommandHelp(command).c_str(), stdout);
  return true;
}

std::unique_ptr<FilterLibrary> LoadFilter(const ParsedArgs &parsed) {
  return std::make_unique<FilterLibrary>(parsed.Get("filter", FilterLibrary::DefaultPath()));
}

// An option that is not given leaves its field as ReadOptions sets it, except the code page, which
// becomes what Get answers for a missing option. An empty code page means the default one for the
// character set, here as in ReadDatabase.
ReadOptions ReadOptionsOf(const ParsedArgs &parsed) {
  ReadOptions options;
  if (parsed.Has("charset")) options.charSet = ParseCharSet(parsed.Get("charset"));
  options.codePage = parsed.Get("codepage");
  // Refuse an unknown code page before any file is read.
  TextDecoder probe(options.codePage.empty() ? DefaultCodePage(options.charSet) : options.codePage);
  return options;
}

// Both options are passed on every call, whether on or off. The value pointed to is 1 either way;
// what differs is the length, the size of the value for on and 0 for off.
void SetReaderOptions(bool keepControls, bool binaryValues) {
  const uint32_t on = 1;
  UTSetGlobalOption(MDB_OPTION_KEEP_CONTROLS, &on, keepControls ? sizeof on : 0);
  UTSetGlobalOption(MDB_OPTION_BINARY_VALUES, &on, binaryValues ? sizeof on : 0);
}

// Fills in how values are written and sets the reader's global options to match, so it has to run
// before the database is read. An unknown --binary form throws before those global options are
// touched.
void TakeValueOptions(const ParsedArgs &parsed, ReadOptions *options) {
  // The option is worded the other way round from the field: giving --blank-controls makes
  // keepControls false.
  options->keepControls = !parsed.Has("blank-controls");
  const std::string form = parsed.Get("binary", "hex");
  if (form == "hex") {
    options->binary = BinaryForm::kHex;
  } else if (form == "base64") {
    options->binary = BinaryForm::kBase64;
  } else if (form == "omit") {
    options->binary = BinaryForm::kOmit;
  } else {
    throw HostError(ExitCode::kUsage, "--binary is hex, base64 or omit, not '" + form + "'");
  }
  // The reader is asked for binary values only when they will be written; with omit the option is
  // passed as off.
  SetReaderOptions(options->keepControls, options->binary != BinaryForm::kOmit);
}

// Hex and base64 both become plain bytes; only the choice to leave binary values out survives.
BinaryForm BytesUnlessOmitted(BinaryForm form) {
  return form == BinaryForm::kOmit ? BinaryForm::kOmit : BinaryForm::kBytes;
}

// No FILE and more than one are both usage errors, so the first positional argument is known to
// exist when it is returned.
std::string OneFile(const ParsedArgs &parsed, const std::string &command) {
  if (parsed.positional.size() != 1) {
    throw HostError(ExitCode::kUsage,
                    command + " takes one FILE (mdbfilter " + command + " --help shows how)");
  }
  return parsed.positional[0];
}

namespace {

// Collects names (and counts) of the tables as they end.
class TableList : public TableConsumer {
 public:
  bool BeginTable(const TableInfo &) override { return false; }
  // Both lists grow together, so index i means the same table in each; RunTables relies on this.
  void EndTable(const TableInfo &table) override {
    names.push_back(table.outputName);
    rows.push_back(table.rows);
  }
  std::vector<std::string> names;
  std::vector<uint64_t> rows;
};

// Builds the whole schema as text while the tables begin; no rows are needed. One UniqueNames
// serves all tables of the run, so each name is taken with the earlier ones known.
class SchemaList : public TableConsumer {
 public:
  explicit SchemaList(Dialect dialect) : dialect_(dialect) {}
  bool BeginTable(const TableInfo &table) override {
    std::string name = names_.Take(SqlTableName(table.outputName, dialect_));
    // The separating blank line is added before each table but the first, so the text neither
    // starts nor ends with one.
    if (!text.empty()) text += "\n";
    if (table.columns.empty()) {
      // With no columns there is nothing to create, so the table leaves an SQL comment in place of
      // a statement. Its name has been taken from names_ all the same.
      text += "-- " + QuoteIdentifier(name, dialect_) + " has no columns\n";
    } else {
      text += CreateTableStatement(table, name, dialect_);
    }
    return false;
  }
  std::string text;

 private:
  Dialect dialect_;
  UniqueNames names_;
};

void WriteStdout(const std::string &text) {
  Output out(1, "standard output");
  out.Write(text);
  out.Flush();
}

}  // namespace

// The listing is gathered first and written after ReadDatabase returns. If the read throws,
// nothing of the list reaches standard output.
ExitCode RunTables(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(args, WithReadingOptions({{"counts", 0, false}}), "tables", &parsed)) {
    return ExitCode::kOk;
  }
  std::string file = OneFile(parsed, "tables");
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  TableList list;
  ReadDatabase(*library, file, options, list);
  std::string text;
  for (size_t i = 0; i < list.names.size(); ++i) {
    text += list.names[i];
    // The counts are collected in every case; the option only decides whether they are printed,
    // after a tab.
    if (parsed.Has("counts")) text += "\t" + std::to_string(list.rows[i]);
    text += "\n";
  }
  WriteStdout(text);
  return ExitCode::kOk;
}

ExitCode RunSchema(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(args, WithReadingOptions({{"dialect", 0, true}}), "schema", &parsed)) {
    return ExitCode::kOk;
  }
  std::string file = OneFile(parsed, "schema");
  Dialect dialect = ParseDialect(parsed.Get("dialect", "sqlite"));
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  // The schema object holds the text until the read has succeeded, so a failure leaves no half
  // schema on standard output.
  SchemaList schema(dialect);
  ReadDatabase(*library, file, options, schema);
  WriteStdout(schema.text);
  return ExitCode::kOk;
}

ExitCode RunInfo(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(args, WithReadingOptions({}), "info", &parsed)) return ExitCode::kOk;
  std::string file = OneFile(parsed, "info");
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  // ReadDatabase needs a consumer, but the figures printed below come from the summary it returns.
  TableList list;
  ReadSummary summary = ReadDatabase(*library, file, options, list);
  // Only formats 1 and 2 have a word of their own; for any other number the number stands alone.
  const char *variant = summary.dbFormat == 2   ? " (newer)"
                        : summary.dbFormat == 1 ? " (older)"
                                                : "";
  std::string text = "file: " + file + "\n";
  text += "variant: " + std::to_string(summary.dbFormat) + variant + "\n";
  text += "size: " + std::to_string(summary.fileSize) + " bytes\n";
  // The division drops a last page that is not whole: with pages of 2048 bytes, a file of 5000
  // bytes counts 2.
  text += "pages: " + std::to_string(summary.fileSize / MDB_PAGE_SIZE) + "\n";
  text += "tables: " + std::to_string(summary.tables) + "\n";
  text += "rows: " + std::to_string(summary.rows) + "\n";
  WriteStdout(text);
  return ExitCode::kOk;
}

}  // namespace mdbhost

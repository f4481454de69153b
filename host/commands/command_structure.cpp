// The commands for what is not a table: queries (the SQL of saved queries)
// and objects (every object of the catalog).
#include "commands/command_args.h"
#include "commands/commands.h"
#include "commands/structure_args.h"
#include "io/file_stream.h"
#include "io/output.h"
#include "text/names.h"
#include "text/terminal.h"

namespace mdbhost {

namespace {

// The callers build the whole text first, so an error thrown while the file is read leaves
// standard output empty. The flush comes before the command returns its exit code.
void WriteStdout(const std::string &text) {
  Output out(1, "standard output");
  out.Write(text);
  out.Flush();
}

// The library and the stream live for this one read, and the structure is handed back by value. A
// part that could not be read gives a warning only: the command still prints the rest and ends
// with kOk.
DatabaseStructure StructureOf(const ParsedArgs &parsed, const std::string &file) {
  ReadOptions options = ReadOptionsOf(parsed);
  auto library = LoadFilter(parsed);
  FileStream stream(file);
  DatabaseStructure structure = ReadStructureFirst(*library, stream, file, &options);
  if (!structure.notRead.empty()) Warn(file + ": " + structure.notRead);
  return structure;
}

// A saved query: its name as a comment line, then its SQL, or why there is
// none.
std::string QueryText(const QueryStructure &q) {
  std::string s = "-- " + Printable(q.name) + "\n";
  // An empty sql is the mark of a query that was not rebuilt, and problem then says why. The SQL
  // itself is added as it stands, with no line end put after it, so the blank line between queries
  // needs sql to end in a line break.
  if (q.sql.empty()) return s + "-- not rebuilt: " + Printable(q.problem) + "\n";
  return s + q.sql;
}

}  // namespace

ExitCode RunQueries(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(args, WithReadingOptions({}), "queries", &parsed)) return ExitCode::kOk;
  const std::string file = FirstFile(parsed, "queries");
  const DatabaseStructure structure = StructureOf(parsed, file);
  // The first positional is the file, so the names start at the second. begin() + 1 needs at least
  // that one positional to be there; FirstFile has to have settled this before.
  std::vector<std::string> wanted(parsed.positional.begin() + 1, parsed.positional.end());
  std::string text;
  // The names are all checked before any text is built, so one unknown name stops the command with
  // nothing printed, even when the other names match.
  for (const std::string &name : wanted) {
    bool found = false;
    for (const QueryStructure &q : structure.queries)
      found = found || FoldCase(q.name) == FoldCase(name);
    if (!found) {
      throw HostError(ExitCode::kNoSuchTable, file + ": no query named \"" + Printable(name) +
                                                  "\" (mdbfilter queries " + file + " lists them)");
    }
  }
  // The outer loop runs over the file's queries and not over the names, so the output keeps the
  // file's order and a name given twice prints its query once. For the names B A, a file that
  // lists A first prints A, then B.
  for (const QueryStructure &q : structure.queries) {
    bool selected = wanted.empty();
    for (const std::string &name : wanted)
      selected = selected || FoldCase(q.name) == FoldCase(name);
    if (!selected) continue;
    if (!text.empty()) text += "\n";
    text += QueryText(q);
  }
  WriteStdout(text);
  return ExitCode::kOk;
}

ExitCode RunObjects(const Args &args) {
  ParsedArgs parsed;
  if (ParseCommand(args, WithReadingOptions({}), "objects", &parsed)) return ExitCode::kOk;
  const std::string file = OneFile(parsed, "objects");
  const DatabaseStructure structure = StructureOf(parsed, file);
  std::string text = "name\ttype\tcreated\tupdated\n";
  for (const ObjectStructure &o : structure.objects) {
    text +=
        Printable(o.name) + "\t" + ObjectKind(o.type) + "\t" + o.created + "\t" + o.updated + "\n";
  }
  WriteStdout(text);
  return ExitCode::kOk;
}

}  // namespace mdbhost

/*
 * Turns parsed options into what reading the structure and writing SQL need. Each --no- option
 * switches off one part that is otherwise on, so a command line without them keeps the whole
 * structure. ReadStructureFirst runs ahead of the rows and changes the caller's options, so the
 * later read has to use those same options.
 */
#include "commands/structure_args.h"

#include "commands/command_args.h"
#include "reading/structure_reader.h"
#include "text/terminal.h"

namespace mdbhost {

const std::vector<OptionDef> kStructureOptions = {
    {"no-indexes", 0, false},  {"no-relations", 0, false}, {"no-not-null", 0, false},
    {"no-defaults", 0, false}, {"no-checks", 0, false},    {"no-comments", 0, false},
};

const OptionDef kSystemOption = {"system", 0, false};

StructureOptions StructureOptionsOf(const ParsedArgs &parsed) {
  StructureOptions o;
  o.keys = !parsed.Has("no-indexes");
  o.relations = !parsed.Has("no-relations");
  o.notNull = !parsed.Has("no-not-null");
  o.defaults = !parsed.Has("no-defaults");
  o.checks = !parsed.Has("no-checks");
  o.comments = !parsed.Has("no-comments");
  return o;
}

void TakeSystemOption(const ParsedArgs &parsed) {
  SetSystemTablesOption(parsed.Has("system"));
}

std::function<bool(const std::string &)> WrittenBy(const TableSelection &selection) {
  // The lambda owns a copy of the selection and is mutable because Selects marks the names it
  // finds. The marks land in the copy, so RequireAllFound on the original still reports a name
  // that only this test has matched.
  return [pick = TableSelection(selection)](const std::string &outputName) mutable {
    TableInfo table;
    table.outputName = outputName;
    return pick.Selects(table);
  };
}

DatabaseStructure ReadStructureFirst(const FilterLibrary &library, FileStream &stream,
                                     const std::string &path, ReadOptions *options) {
  ReadSummary summary;
  DatabaseStructure structure = ReadStructure(
      library, stream, path, *options, [](const std::string &line) { Warn(Printable(line)); },
      &summary);
  // With no code page in the summary the options stay as the caller gave them.
  if (!summary.codePage.empty()) *options = SameCodePage(*options, summary);
  return structure;
}

}  // namespace mdbhost

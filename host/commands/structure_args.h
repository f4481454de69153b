// What the commands that write SQL (schema, export, convert) and those that
// show the structure (queries, objects, columns) share: the options that
// leave parts of the structure out, --system, and the structure read before
// the rows.
#ifndef MDBFILTER_HOST_STRUCTURE_ARGS_H
#define MDBFILTER_HOST_STRUCTURE_ARGS_H

#include <functional>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/table_selection.h"
#include "formats/sql_structure.h"
#include "reading/database_reader.h"
#include "reading/structure_model.h"

namespace mdbhost {

class FileStream;

// --no-indexes, --no-relations, --no-not-null, --no-defaults, --no-checks,
// --no-comments.
extern const std::vector<OptionDef> kStructureOptions;
StructureOptions StructureOptionsOf(const ParsedArgs &parsed);
// --system: the system tables are read as tables too.
extern const OptionDef kSystemOption;
// Asks the reader for the system tables when --system is given; before any
// file is opened.
void TakeSystemOption(const ParsedArgs &parsed);

// Whether the selection takes a table, by the name the reader gives it,
// without noting it as found.
std::function<bool(const std::string &)> WrittenBy(const TableSelection &selection);

// The structure of the file, read before its rows; `options` then reads with
// the code page this read chose, without choosing again. Lines about what
// could not be read go to standard error.
DatabaseStructure ReadStructureFirst(const FilterLibrary &library, FileStream &stream,
                                     const std::string &path, ReadOptions *options);

}  // namespace mdbhost

#endif

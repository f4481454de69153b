// The structure of a database as one JSON document, for programs:
//   {"tables": [{"name", "system", "created", "updated", "description",
//                "validationRule", "validationText", "properties",
//                "columns": [{"name", "type", "size", "autoNumber",
//                             "required", "allowZeroLength", "default",
//                             "validationRule", "validationText",
//                             "description", "caption", "inputMask",
//                             "format", "decimalPlaces", "codePage",
//                             "properties"}],
//                "indexes": [{"name", "columns", "primary", "unique",
//                             "required", "ignoreNulls", "clustered"}]}],
//    "relationships": [{"name", "table", "columns", "referencedTable",
//                       "referencedColumns", "enforced", "cascadeUpdates",
//                       "cascadeDeletes", "flags"}],
//    "queries": [{"name", "created", "updated", "sql", "problem",
//                 "rows": [{"attribute", "flag", "name1", "name2",
//                           "expression", "order"}]}],
//    "objects": [{"name", "type", "kind", "id", "parentId", "flags",
//                 "created", "updated"}],
//    "notRead"}
// A fact the file does not hold is null; a date the file does not hold is
// null too; "notRead" is null, or why the file's structure is not known (a
// later layout: its tables are not listed either). A property is {"name",
// "type", "engine", "value"}: a text, a number, or (for other types) its
// bytes as hex digits.
#ifndef MDBFILTER_HOST_STRUCTURE_JSON_H
#define MDBFILTER_HOST_STRUCTURE_JSON_H

#include "io/output.h"
#include "reading/structure_model.h"

namespace mdbhost {

void WriteStructureJson(Output &out, const DatabaseStructure &structure);

}  // namespace mdbhost

#endif

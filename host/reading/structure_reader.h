// The structure of a database read from its system tables, through the
// filter like the rows: a pass over the file with the system tables asked
// for, and binary values, in which every user table is passed over at its
// start, so that the pass costs the system tables' rows alone.
//
// The system tables and what is taken from each (names are those of the
// files; a system table is known by its whole name):
//   MSysObjects        every object: Id, ParentId, Name, Type, DateCreate,
//                      DateUpdate (0.0, the base day itself, for none),
//                      Flags, LvProp (the property value of a table)
//   MSysColumns        each column: ObjectId (its table's Id), Name, Hcolumn
//                      (bytes 8..11 of its row, which index keys name),
//                      Coltyp, FAutoincrement, FDisallowNull, CodePage
//   MSysIndexes        each index: ObjectId, Name, Operation (0: an index),
//                      Rgkeyd (8 bytes per key column: its Hcolumn and its
//                      type), FUnique, FPrimary, FDisallowAnyNull,
//                      FExcludeAllNull, FClustered
//   MSysRelationships  each column pair of a relationship: szRelationship,
//                      grbit, icolumn (the pair's place), szObject,
//                      szColumn, szReferencedObject, szReferencedColumn
//   MSysQueries        the rows of each saved query: ObjectId, Attribute,
//                      Order, Name1, Name2, Expression, Flag
// A system table that is missing or cannot be read leaves its facts out,
// with a line saying so; the rows are never stopped by it.
#ifndef MDBFILTER_HOST_STRUCTURE_READER_H
#define MDBFILTER_HOST_STRUCTURE_READER_H

#include <functional>
#include <string>

#include "reading/database_reader.h"
#include "reading/filter_library.h"
#include "reading/structure_model.h"

namespace mdbhost {

class FileStream;

// Reads the structure of the file on the stream (with the code page of
// `options`, chosen before or by this pass); `warn` gets each line about
// what could not be read. The summary of the pass, for the code page of
// the reads after it, goes to *summary when given and the pass came to its
// end. A file the filter does not open is thrown, as the rows' read would
// throw it; damage is left to the rows' read, unless it lies in a system
// table.
DatabaseStructure ReadStructure(const FilterLibrary &library, FileStream &stream,
                                const std::string &path, const ReadOptions &options,
                                const std::function<void(const std::string &)> &warn,
                                ReadSummary *summary = nullptr);

}  // namespace mdbhost

#endif

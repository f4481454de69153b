// The second source of tables: a database of a later layout, read for
// ReadDatabase by the later-layout reader (later_reader.h) with the same
// options, into the same consumer and summary as one the filter reads.
//
// Two variables of the environment reach the reader:
//   MDBFILTER_LATER_READER   the reader program (LaterReaderPath() unless set)
//   MDBFILTER_LATER_TIMEOUT  the seconds a reader may be silent before it
//                            counts as hung (10 unless set)
#ifndef MDBFILTER_HOST_READING_LATER_LATER_SOURCE_H
#define MDBFILTER_HOST_READING_LATER_LATER_SOURCE_H

#include <functional>
#include <string>

#include "reading/database_reader.h"
#include "reading/identify.h"
#include "reading/structure_model.h"

namespace mdbhost {

class FileStream;

// What the reader knows of each table's structure beyond its
// columns' types (see later/later_structure.h), given before the table
// begins; the lines about what it could not take go to `warn`.
struct LaterFacts {
  std::function<void(TableStructure &&)> take;
  std::function<void(const std::string &)> warn;
};

// Reads the database that `id` calls one of a later layout. Jet 3 text is
// read in the code page --codepage or --charset chose, else the one the file
// names; the later formats keep their text as UTF-16. The system tables are
// among the tables when the options' openWith, or else the option set for
// every file, asks for them. With `facts`, each table's structure goes
// there. A build without the later-layout reader refuses the file
// (kNotThisFormat) with a line that says so.
ReadSummary ReadLaterLayout(FileStream &stream, const std::string &path, const Identification &id,
                            const ReadOptions &options, TableConsumer &consumer,
                            ReadProgress *progress, const LaterFacts *facts = nullptr);

// For --version: whether this build reads the later layouts, and with what.
std::string LaterLayoutsLine();

}  // namespace mdbhost

#endif

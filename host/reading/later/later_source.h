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

#include <string>

#include "reading/database_reader.h"
#include "reading/identify.h"

namespace mdbhost {

class FileStream;

// Reads the database that `id` calls one of a later layout. Jet 3 text is
// read in the code page --codepage or --charset chose, else the one the file
// names; the later formats keep their text as UTF-16. A build without the
// later-layout reader refuses the file (kNotThisFormat) with a line that
// says so.
ReadSummary ReadLaterLayout(FileStream &stream, const std::string &path, const Identification &id,
                            const ReadOptions &options, TableConsumer &consumer,
                            ReadProgress *progress);

// For --version: whether this build reads the later layouts, and with what.
std::string LaterLayoutsLine();

}  // namespace mdbhost

#endif

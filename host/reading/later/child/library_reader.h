// The later-layout reader's work: one database opened with the library of
// the later layouts, its user tables (and, when asked, its system tables)
// walked in catalog order, and each table's definition, Facts when asked
// (table_facts.h) and records sent to the parent as the protocol says.
#ifndef MDBFILTER_HOST_READING_LATER_CHILD_LIBRARY_READER_H
#define MDBFILTER_HOST_READING_LATER_CHILD_LIBRARY_READER_H

#include <string>

#include "reading/later/child/channel.h"
#include "reading/later/protocol.h"

namespace mdbhost {
namespace later {

// Reads the database open at `input` for the Open request and ends the
// process: status 0 once End is sent, 2 after a Failure message.
[[noreturn]] void ReadWithLibrary(Channel &channel, const OpenRequest &open, int input);

}  // namespace later
}  // namespace mdbhost

#endif

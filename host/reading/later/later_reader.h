// One database of a later Access layout (Jet 3, Jet 4, ACE) read for a
// command: the later-layout reader started as a child process for it, each
// table it sends handed to a consumer as the filter's tables are, and every
// way this can fail turned into one line naming the file (and the table)
// with its exit code.
//
// The child is the only one that runs the library of the later layouts, and
// every message it sends is checked here. It may crash, be killed, hang,
// send what the protocol does not allow or go before its end; each of these
// is its failure, not the host's: "PATH: the later-layout reader stopped:
// WHY", status 11. With keepGoing, the tables that arrived whole are kept,
// the table it stopped in is kept as far as its records came, and a new
// child goes on with the table after it, as the salvage of the older layout
// does. A child that is silent for the silence limit counts as hung.
//
// A table the library gives fewer records of than its definition counts, or
// whose definition it cannot read, is damage (status 11); a file whose size
// is not a whole number of its pages, or whose pages the library looked for
// beyond its end, is incomplete (status 12).
#ifndef MDBFILTER_HOST_READING_LATER_LATER_READER_H
#define MDBFILTER_HOST_READING_LATER_LATER_READER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reading/later/child_process.h"
#include "reading/later/protocol.h"
#include "reading/table_model.h"
#include "system/host_error.h"
#include "text/value_text.h"

namespace mdbhost {
namespace later {

constexpr int kDefaultSilenceLimitMs = 10000;
// The grace a child has to exit once it has sent End.
constexpr int kExitGraceMs = 5000;

// The Facts of a table, given with the table as it begins: as the
// host describes it, and as its Table message did (before the consumer's
// BeginTable). The places of its index keys are checked.
using FactsSink = std::function<void(const TableInfo &, const TableStart &, const TableFacts &)>;

struct LaterOptions {
  std::string program;       // the later-layout reader (LaterReaderPath())
  std::string textCodePage;  // of Jet 3 text; empty: the one the file names
  int silenceLimitMs = kDefaultSilenceLimitMs;
  BinaryForm binary = BinaryForm::kOmit;
  bool keepControls = true;
  bool keepGoing = false;
  // A file without user tables ends with kNoUserTables in the summary
  // instead of a HostError.
  bool noTablesIsAFact = false;
  // The system tables (named "MSys...") among the tables, in catalog order.
  bool systemTables = false;
  // When set, each table's Facts are asked for and go here.
  FactsSink facts;
};

struct LaterSummary {
  Hello hello;  // the format, page size, code pages and the library
  uint64_t fileSize = 0;
  int tables = 0;
  uint64_t rows = 0;
  // With keepGoing: what went wrong, as for the older layout.
  ExitCode problem = ExitCode::kOk;
  std::string problemLine;
  std::vector<std::string> partialTables;
  int readersStarted = 0;
};

// "Jet 3", "Jet 4", "ACE 12", ... for the library's number of a format, and
// the Access versions that write it ("Access 2000-2003").
std::string LaterFormatName(uint32_t format);
std::string LaterFormatProducts(uint32_t format);
// Where the later-layout reader is: beside the program (the build tree), or
// in the installed layout's folder for helper programs.
std::string LaterReaderPath();

// Reads the database open at `fd` (read-only, `fileSize` bytes; `path`
// names it in messages). Throws HostError (without keepGoing, also for
// damage and for what is missing).
LaterSummary ReadLaterDatabase(int fd, uint64_t fileSize, const std::string &path,
                               const LaterOptions &options, TableConsumer &consumer);

// The same with readers that `start` gives (a new one for each reader the
// read needs; options.program is not used).
using StartReader = std::function<std::unique_ptr<ChildLink>()>;
LaterSummary ReadLaterWith(const StartReader &start, uint64_t fileSize, const std::string &path,
                           const LaterOptions &options, TableConsumer &consumer);

}  // namespace later
}  // namespace mdbhost

#endif

// The sample pass: a read of the file through the filter, before the real
// read, that gathers the bytes of its text for the code page detection.
// The filter is opened with charSet 0, so each byte of a text comes as it is
// in the file. Taken: the whole table names, the column names, and the text
// and memo values of the first rows of each table (never those of binary
// columns), each followed by a blank, when it holds a byte above 0x7F (ASCII
// says nothing of the code page, and would fill the sample). The rest of each table is passed over
// after its first rows, so the filter reads no more of it than the sample;
// the pass ends when the sample is full, when the detector fed along says
// more would not change its choice, or at the end of the file. Where
// the filter gives up inside a table, the pass goes on with the next table
// (as the salvage of a damaged file does).
#ifndef MDBFILTER_HOST_SAMPLE_PASS_H
#define MDBFILTER_HOST_SAMPLE_PASS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "reading/filter_library.h"

namespace mdbhost {

class CodePageDetector;
class FileStream;

struct SampleLimits {
  uint64_t rowsPerTable = 200;
  size_t bytes = 64 * 1024;  // of text in all; the pass ends there
};

struct Sample {
  std::string text;
  uint64_t rowsRead = 0;  // records the filter delivered to the pass
};

// With a detector, each piece taken is fed to it as well, and the pass
// also ends when the detector's choice has settled.
Sample SampleText(const FilterLibrary &library, FileStream &stream,
                  const SampleLimits &limits = SampleLimits(),
                  CodePageDetector *detector = nullptr);

}  // namespace mdbhost

#endif

// The call log: every output call the filter makes for a database, recorded
// once, and played back through a routine table from the log alone, with no
// decoding. The replay is the least that any filter with this interface does
// for that database.
#ifndef MDBFILTER_BENCH_CALL_LOG_H
#define MDBFILTER_BENCH_CALL_LOG_H

#include <cstdint>
#include <vector>

#include "bench_stream.h"
#include "call_kinds.h"
#include "filter_driver.h"

namespace bench {

// One logged call (a run of SoChar calls is one entry).
//   kind   | count              | flag | arg
//   Char   | characters in run  |      | first index in chars
//   Break  | break kind         |      | break word
//   VarField, VarFieldMore | byte count | more | offset of the bytes in data
//   Field  |                    | 1 null | offset of the 8 value bytes
//   FieldInfo, SectionType, SectionName, DateBase | | | offset in data
//   Special, Bail, CharSet |   |      | the argument itself
struct LoggedCall {
  uint8_t kind;
  uint8_t flag;
  uint16_t count;
  uint32_t arg;
};

struct CallLog {
  std::vector<LoggedCall> calls;
  std::vector<uint16_t> chars;
  std::vector<uint8_t> data;
  uint64_t outputCalls = 0;  // as the filter made them
  uint64_t records = 0;

  // Per section while recording: the host data type of each field, which
  // says how many bytes a SoField value has.
  std::vector<uint32_t> fieldTypes;
  size_t valueIndex = 0;
};

// Runs the filter once over the stream with the recording routines.
FilterResult RecordCalls(MemoryStream &stream, CallLog &log);

// Makes every logged call through the routines, in order, with the log's
// arguments; user1 and user2 go last as the filter passes them.
void ReplayCalls(const CallLog &log, const RoutineSet &routines, uint64_t user1, uint64_t user2);

}  // namespace bench

#endif

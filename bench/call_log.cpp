/*
 * Turns the filter's output calls into a CallLog and plays them back. RecordCalls runs the filter
 * with kRecorder and the log's address as user1; the So routines append entries, putting what does
 * not fit in an entry into chars or data. While recording, fieldTypes and valueIndex tell SoField
 * which field a value belongs to and so how many bytes to copy. ReplayCalls walks the entries in
 * order and needs only the log.
 */
#include "call_log.h"

#include <cstring>

namespace bench {
namespace {

constexpr uint16_t kMaxRun = 0xFFFF;

CallLog &LogOf(uint64_t user1) {
  return *reinterpret_cast<CallLog *>(user1);
}

// Copies the bytes into the log's data, 8-byte aligned so that a logged
// record can be handed back in place.
uint32_t Keep(CallLog &log, const void *bytes, size_t count) {
  // Rounds the size up to a multiple of 8: 13 + 7 = 20, masked to 16, so three zero bytes of
  // padding go in first.
  log.data.resize((log.data.size() + 7) & ~size_t{7});
  // Entries hold an offset, not a pointer, because the vector may move its bytes as it grows.
  uint32_t at = static_cast<uint32_t>(log.data.size());
  const uint8_t *p = static_cast<const uint8_t *>(bytes);
  log.data.insert(log.data.end(), p, p + count);
  return at;
}

void Add(CallLog &log, CallKind kind, uint32_t arg = 0, uint16_t count = 0, uint8_t flag = 0) {
  ++log.outputCalls;
  log.calls.push_back(LoggedCall{kind, flag, count, arg});
}

// A value call of the record: the next field's value begins.
size_t NextValue(CallLog &log) {
  // Returns the index before the step. SoField, SoVarField and SoTextBegin each take one;
  // SoVarFieldMore does not, since it continues a value already counted.
  return log.valueIndex++;
}

void SoChar(uint32_t character, uint64_t u1, uint64_t) {
  CallLog &log = LogOf(u1);
  ++log.outputCalls;
  // A run ends when another call comes between or when its 16-bit count is full: 70000 characters
  // in a row become entries of 65535 and 4465. outputCalls still rises by one per character, so it
  // can be compared with the calls a replay makes.
  if (log.calls.empty() || log.calls.back().kind != kCallChar ||
      log.calls.back().count == kMaxRun) {
    // The entry starts with count 0 and the index of the next free slot; the push and increment
    // below fill it, so it must be made before the character is stored.
    log.calls.push_back(LoggedCall{kCallChar, 0, 0, static_cast<uint32_t>(log.chars.size())});
  }
  log.chars.push_back(static_cast<uint16_t>(character));
  ++log.calls.back().count;
}
void SoSpecial(int32_t code, uint64_t u1, uint64_t) {
  Add(LogOf(u1), kCallSpecial, static_cast<uint32_t>(code));
}
int32_t SoBreak(int32_t kind, uint32_t word, uint64_t u1, uint64_t u2) {
  CallLog &log = LogOf(u1);
  Add(log, kCallBreak, word, static_cast<uint16_t>(kind));
  if (kind == MDB_BREAK_RECORD) ++log.records;
  // The next value after a break belongs to the first field again.
  log.valueIndex = 0;
  // The answer goes back to the filter but is not logged; a replay follows the recorded order
  // whatever its routine returns.
  return AnswerBreak(kind, u2);
}
void SoField(const void *value, uint64_t u1, uint64_t) {
  CallLog &log = LogOf(u1);
  size_t n = NextValue(log);
  uint8_t bytes[8] = {};
  if (value) {
    // A value beyond the described fields is taken as an integer, so only 4 bytes are read from
    // it.
    uint32_t type = n < log.fieldTypes.size() ? log.fieldTypes[n] : uint32_t{MDB_DATA_INTEGER};
    bool wide = type == MDB_DATA_DOUBLE || type == MDB_DATA_TEXT || type == MDB_DATA_MEMO;
    // Reads no more than the type's width from the filter's value. The other bytes stay zero, and
    // the entry always has 8 bytes in data, even for a null value.
    std::memcpy(bytes, value, wide ? 8 : 4);
  }
  Add(log, kCallField, Keep(log, bytes, sizeof bytes), 0, value ? 0 : 1);
}
void SoVarField(const void *chunk, uint32_t count, uint32_t more, uint64_t u1, uint64_t) {
  CallLog &log = LogOf(u1);
  // The index itself is not needed, but it must advance so that a later SoField in the same record
  // finds its own type.
  NextValue(log);
  Add(log, kCallVarField, Keep(log, chunk, count), static_cast<uint16_t>(count),
      static_cast<uint8_t>(more));
}
void SoVarFieldMore(const void *chunk, uint32_t count, uint32_t more, uint64_t u1, uint64_t) {
  CallLog &log = LogOf(u1);
  Add(log, kCallVarFieldMore, Keep(log, chunk, count), static_cast<uint16_t>(count),
      static_cast<uint8_t>(more));
}
void SoFieldInfoBegin(uint64_t u1, uint64_t) {
  CallLog &log = LogOf(u1);
  log.fieldTypes.clear();
  Add(log, kCallFieldInfoBegin);
}
void SoFieldInfo(const FieldInfoRecord *info, uint64_t u1, uint64_t) {
  CallLog &log = LogOf(u1);
  log.fieldTypes.push_back(info->dataType);
  Add(log, kCallFieldInfo, Keep(log, info, sizeof *info));
}
void SoFieldInfoEnd(uint64_t u1, uint64_t) {
  Add(LogOf(u1), kCallFieldInfoEnd);
}
void SoSectionType(int32_t kind, int32_t a, int32_t b, uint64_t u1, uint64_t) {
  CallLog &log = LogOf(u1);
  int32_t args[3] = {kind, a, b};
  // Types of the previous section must not decide the widths of values in this one.
  log.fieldTypes.clear();
  log.valueIndex = 0;
  Add(log, kCallSectionType, Keep(log, args, sizeof args));
}
void SoSectionName(const char *name, uint64_t u1, uint64_t) {
  CallLog &log = LogOf(u1);
  // The terminating zero is kept too, so the replay can pass a pointer into data as a C string.
  Add(log, kCallSectionName, Keep(log, name, std::strlen(name) + 1));
}
void SoBail(int32_t code, uint64_t u1, uint64_t u2) {
  Add(LogOf(u1), kCallBail, static_cast<uint32_t>(code));
  // The entry is added before control goes to LeaveFilter, so the bail is in the log.
  LeaveFilter(u2);
}
void SoCharSet(uint32_t charSet, uint64_t u1, uint64_t) {
  Add(LogOf(u1), kCallCharSet, charSet);
}
void SoDateBase(int32_t a, int32_t julianDay, int32_t c, int32_t d, uint64_t u1, uint64_t) {
  CallLog &log = LogOf(u1);
  int32_t args[4] = {a, julianDay, c, d};
  Add(log, kCallDateBase, Keep(log, args, sizeof args));
}
void SoTextBegin(uint64_t u1, uint64_t) {
  CallLog &log = LogOf(u1);
  NextValue(log);
  Add(log, kCallTextBegin);
}

// The initialiser goes by position, so this order must match the members of RoutineSet. SoVarField
// and SoVarFieldMore have the same signature, and swapping them would still compile.
const RoutineSet kRecorder = {
    SoChar,         SoSpecial,        SoBreak,     SoField,        SoVarField,
    SoVarFieldMore, SoFieldInfoBegin, SoFieldInfo, SoFieldInfoEnd, SoSectionType,
    SoSectionName,  SoBail,           SoCharSet,   SoDateBase,     SoTextBegin,
};

int32_t Word(const uint8_t *data, uint32_t at, int i) {
  int32_t v;
  std::memcpy(&v, data + at + 4 * i, sizeof v);
  return v;
}

}  // namespace

FilterResult RecordCalls(MemoryStream &stream, CallLog &log) {
  // Starts from an empty log, so one that was used before can be passed again.
  log = CallLog{};
  return RunFilter(stream, kRecorder, &log);
}

void ReplayCalls(const CallLog &log, const RoutineSet &r, uint64_t u1, uint64_t u2) {
  const uint8_t *data = log.data.data();
  const uint16_t *chars = log.chars.data();
  for (const LoggedCall &c : log.calls) {
    switch (c.kind) {
      case kCallChar:
        // One entry becomes one call per character: arg 10 with count 3 sends chars[10] to
        // chars[12].
        for (uint32_t i = c.arg, end = c.arg + c.count; i < end; ++i) r.soChar(chars[i], u1, u2);
        break;
      case kCallSpecial:
        r.soSpecial(static_cast<int32_t>(c.arg), u1, u2);
        break;
      case kCallBreak:
        r.soBreak(c.count, c.arg, u1, u2);
        break;
      case kCallField:
        r.soField(c.flag ? nullptr : data + c.arg, u1, u2);
        break;
      case kCallVarField:
        r.soVarField(data + c.arg, c.count, c.flag, u1, u2);
        break;
      case kCallVarFieldMore:
        r.soVarFieldMore(data + c.arg, c.count, c.flag, u1, u2);
        break;
      case kCallFieldInfoBegin:
        r.soFieldInfoBegin(u1, u2);
        break;
      case kCallFieldInfo:
        r.soFieldInfo(reinterpret_cast<const FieldInfoRecord *>(data + c.arg), u1, u2);
        break;
      case kCallFieldInfoEnd:
        r.soFieldInfoEnd(u1, u2);
        break;
      case kCallSectionType:
        r.soSectionType(Word(data, c.arg, 0), Word(data, c.arg, 1), Word(data, c.arg, 2), u1, u2);
        break;
      case kCallSectionName:
        r.soSectionName(reinterpret_cast<const char *>(data + c.arg), u1, u2);
        break;
      case kCallBail:
        r.soBail(static_cast<int32_t>(c.arg), u1, u2);
        break;
      case kCallCharSet:
        r.soCharSet(c.arg, u1, u2);
        break;
      case kCallDateBase:
        r.soDateBase(Word(data, c.arg, 0), Word(data, c.arg, 1), Word(data, c.arg, 2),
                     Word(data, c.arg, 3), u1, u2);
        break;
      case kCallTextBegin:
        r.soTextBegin(u1, u2);
        break;
      default:
        break;
    }
  }
}

}  // namespace bench

// A stand-in filter for the host's tests: it plays back a call trace.
//
// The database file it is given holds a script after its first seven pages
// (which carry just enough of the 2048-byte-page layout to pass the host's
// identification): the lines of a trace, in the very format `mdbfilter trace`
// prints. "open R" is the open's result; VwStreamSection plays the lines up
// to DateBase; VwStreamRead plays on, calling SoBreak for each Break line and
// returning when the host answers non-zero or after the end-of-file break;
// "Bail C" calls SoBail. So `mdbfilter trace` of such a file prints its script
// again, and every other command sees exactly the calls the script names.
//
// The open also checks the host's stream the way the filter uses it (seek to
// the end and tell, a short read at the end, a failing seek, the handle moved
// inside its buffer) and answers 77 when the stream is not honest. A host may
// claim the largest length a database of the layout may have: then the
// script's length, in the first four bytes of the file, says where it ends
// (the file is padded to whole pages), and nothing past it is read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mdbfilter/mdbfilter.h"

namespace {

constexpr uint32_t kScriptOffset = 7 * MDB_PAGE_SIZE;
constexpr int32_t kDishonestStream = 77;
constexpr int kRoutineNumbers = 146;
constexpr uint32_t kChunk = 1000;  // reads of an odd size cross the host's buffer
constexpr uint32_t kLargestDatabase = 32768u * MDB_PAGE_SIZE;

enum class Op {
  kSectionType,
  kCharSet,
  kSectionName,
  kFieldInfoBegin,
  kFieldInfo,
  kFieldInfoEnd,
  kDateBase,
  kField,
  kFieldNull,
  kTextBegin,
  kChar,
  kSpecial,
  kVarField,
  kVarFieldMore,
  kBreak,
  kBail,
  kColumns,
};

struct Event {
  Op op;
  int32_t a = 0, b = 0, c = 0, d = 0;
  std::string bytes;  // name, value bytes, chunk
  FieldInfoRecord info{};
};

struct Replay {
  SoRoutine routines[kRoutineNumbers] = {};
  uint16_t dbFormat = 1;
  VwSectionData section = {};
  uint64_t user1 = 0, user2 = 0;
  int32_t openResult = 9;
  std::vector<Event> events;
  size_t next = 0;
  uint8_t value[8] = {};
  std::string name;
};

Replay *Of(VwProcData *proc) {
  return reinterpret_cast<Replay *>(proc);
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

std::string FromHex(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(Hex(hex[i]) * 16 + Hex(hex[i + 1]));
  }
  return out;
}

// A quoted trace string: \\, \" and \xHH.
std::string Unquote(const std::string &s, size_t *pos) {
  std::string out;
  size_t i = *pos + 1;
  while (i < s.size() && s[i] != '"') {
    if (s[i] == '\\' && i + 1 < s.size()) {
      if (s[i + 1] == 'x' && i + 3 < s.size()) {
        out += static_cast<char>(Hex(s[i + 2]) * 16 + Hex(s[i + 3]));
        i += 4;
      } else {
        out += s[i + 1];
        i += 2;
      }
    } else {
      out += s[i++];
    }
  }
  *pos = i + 1;
  return out;
}

int64_t Number(const std::string &s) {
  return std::strtoll(s.c_str(), nullptr, 0);
}

std::vector<std::string> Words(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

uint32_t Member(const std::string &line, const char *key) {
  size_t p = line.find(std::string(" ") + key + "=");
  if (p == std::string::npos) return 0;
  return static_cast<uint32_t>(Number(line.substr(p + std::strlen(key) + 2)));
}

void Parse(Replay *r, const std::string &script) {
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    Event e;
    const std::string &k = w[0];
    auto arg = [&w](size_t i) { return i < w.size() ? static_cast<int32_t>(Number(w[i])) : 0; };
    if (k == "open") {
      r->openResult = arg(1);
      continue;
    } else if (k == "SectionType") {
      e.op = Op::kSectionType;
      e.a = arg(1), e.b = arg(2), e.c = arg(3);
    } else if (k == "CharSet") {
      e.op = Op::kCharSet;
      e.a = static_cast<int32_t>(std::strtoul(w[1].c_str(), nullptr, 0));
    } else if (k == "SectionName") {
      e.op = Op::kSectionName;
      size_t p = line.find('"');
      e.bytes = Unquote(line, &p);
    } else if (k == "FieldInfoBegin") {
      e.op = Op::kFieldInfoBegin;
    } else if (k == "FieldInfoEnd") {
      e.op = Op::kFieldInfoEnd;
    } else if (k == "FieldInfo") {
      e.op = Op::kFieldInfo;
      e.info.structSize = MDB_FIELD_INFO_SIZE;
      e.info.width = Member(line, "width");
      size_t p = line.find("name=\"") + 5;
      std::string name = Unquote(line, &p);
      std::memcpy(e.info.name, name.data(), name.size() < 40 ? name.size() : 40);
      std::string rest = line.substr(p);
      e.info.dataType = Member(rest, "dataType");
      e.info.displayKind = Member(rest, "displayKind");
      e.info.displayFlags = Member(rest, "displayFlags");
      e.info.displayArg = Member(rest, "displayArg");
      e.info.storage = Member(rest, "storage");
    } else if (k == "DateBase") {
      e.op = Op::kDateBase;
      e.a = arg(1), e.b = arg(2), e.c = arg(3), e.d = arg(4);
    } else if (k == "Field") {
      e.op = w.size() > 1 && w[1] == "null" ? Op::kFieldNull : Op::kField;
      if (e.op == Op::kField) e.bytes = FromHex(w[1]);
    } else if (k == "TextBegin") {
      e.op = Op::kTextBegin;
    } else if (k == "Char") {
      e.op = Op::kChar;
      e.a = arg(1);
    } else if (k == "Special") {
      e.op = Op::kSpecial;
      e.a = arg(1);
    } else if (k == "VarField" || k == "VarFieldMore") {
      e.op = k == "VarField" ? Op::kVarField : Op::kVarFieldMore;
      e.a = arg(1), e.b = arg(2);
      if (w.size() > 3) e.bytes = FromHex(w[3]);
    } else if (k == "Break") {
      e.op = Op::kBreak;
      e.a = arg(1), e.b = arg(2);
    } else if (k == "Bail") {
      e.op = Op::kBail;
      e.a = arg(1);
    } else if (k == "SectionColumns") {
      // Not a trace line: "SectionColumns DBFORMAT TYPE..." gives the column
      // table that VwGetSectionData copies out ("-" for a hole).
      e.op = Op::kColumns;
      e.a = arg(1);
      for (size_t i = 2; i < w.size(); ++i) {
        e.bytes += w[i] == "-" ? '\0' : static_cast<char>(Number(w[i]));
      }
    } else {
      continue;  // "bailed", "end"
    }
    r->events.push_back(std::move(e));
  }
}

template <typename Fn>
Fn Routine(Replay *r, int number) {
  return reinterpret_cast<Fn>(r->routines[number]);
}

enum class Until { kDateBase, kReturn };

// Plays events; nothing with a destructor lives here, since SoBail leaves by
// a jump.
void Play(Replay *r, Until until) {
  while (r->next < r->events.size()) {
    const Event &e = r->events[r->next++];
    uint64_t u1 = r->user1, u2 = r->user2;
    switch (e.op) {
      case Op::kSectionType:
        Routine<SoSectionTypeFn>(r, SO_SECTION_TYPE)(e.a, e.b, e.c, u1, u2);
        break;
      case Op::kCharSet:
        Routine<SoCharSetFn>(r, SO_CHAR_SET)(static_cast<uint32_t>(e.a), u1, u2);
        break;
      case Op::kSectionName:
        Routine<SoSectionNameFn>(r, SO_SECTION_NAME)(e.bytes.c_str(), u1, u2);
        break;
      case Op::kFieldInfoBegin:
        Routine<SoFieldInfoBeginFn>(r, SO_FIELD_INFO_BEGIN)(u1, u2);
        break;
      case Op::kFieldInfo:
        Routine<SoFieldInfoFn>(r, SO_FIELD_INFO)(&e.info, u1, u2);
        break;
      case Op::kFieldInfoEnd:
        Routine<SoFieldInfoEndFn>(r, SO_FIELD_INFO_END)(u1, u2);
        break;
      case Op::kDateBase:
        Routine<SoDateBaseFn>(r, SO_DATE_BASE)(e.a, e.b, e.c, e.d, u1, u2);
        if (until == Until::kDateBase) return;
        break;
      case Op::kField:
        std::memset(r->value, 0, sizeof r->value);
        std::memcpy(r->value, e.bytes.data(), e.bytes.size() < 8 ? e.bytes.size() : 8);
        Routine<SoFieldFn>(r, SO_FIELD)(r->value, u1, u2);
        break;
      case Op::kFieldNull:
        Routine<SoFieldFn>(r, SO_FIELD)(nullptr, u1, u2);
        break;
      case Op::kTextBegin:
        Routine<SoTextBeginFn>(r, SO_TEXT_BEGIN)(u1, u2);
        break;
      case Op::kChar:
        Routine<SoCharFn>(r, SO_CHAR)(static_cast<uint32_t>(e.a), u1, u2);
        break;
      case Op::kSpecial:
        Routine<SoSpecialFn>(r, SO_SPECIAL)(e.a, u1, u2);
        break;
      case Op::kVarField:
        Routine<SoVarFieldFn>(r, SO_VAR_FIELD)(e.bytes.data(), static_cast<uint32_t>(e.a),
                                               static_cast<uint32_t>(e.b), u1, u2);
        break;
      case Op::kVarFieldMore:
        Routine<SoVarFieldFn>(r, SO_VAR_FIELD_MORE)(e.bytes.data(), static_cast<uint32_t>(e.a),
                                                    static_cast<uint32_t>(e.b), u1, u2);
        break;
      case Op::kBreak: {
        int32_t answer = Routine<SoBreakFn>(r, SO_BREAK)(e.a, static_cast<uint32_t>(e.b), u1, u2);
        if (answer != 0 || e.a == MDB_BREAK_EOF) return;
        break;
      }
      case Op::kBail:
        Routine<SoBailFn>(r, SO_BAIL)(e.a, u1, u2);
        return;  // a host whose SoBail returns
      case Op::kColumns: {
        r->dbFormat = static_cast<uint16_t>(e.a);
        r->section = VwSectionData{};
        int16_t count = 0;
        for (size_t i = 0; i < e.bytes.size() && i < MDB_COLUMN_ENTRIES; ++i) {
          ColumnDesc &entry = r->section.columns[i];
          entry.type = static_cast<uint8_t>(e.bytes[i]);
          if (e.bytes[i] != '\0') {
            entry.name[0] = 'c';
            ++count;
          }
        }
        r->section.columnCount = count;
        break;
      }
    }
  }
}

void Nothing() {}

// The checks of the host's stream; false when a result is not honest.
bool StreamIsHonest(HostStream *s, uint32_t *size, bool *claimed) {
  HostStreamIo *io = s->io;
  uint32_t pos = 0, got = 0;
  char probe[20];
  if (io->Seek(io, 2, 0) != 0 || io->Tell(io, &pos) != 0) return false;
  *size = pos;
  *claimed = pos == kLargestDatabase;
  if (pos < 10) return false;
  if (io->Seek(io, 0, static_cast<int32_t>(pos - 10)) != 0) return false;
  if (!*claimed && (io->Read(io, probe, sizeof probe, &got) != 0 || got != 10)) return false;
  if (io->Seek(io, 0, -1) == 0) return false;
  // Move the handle to the end the way the filter's open does.
  if (io->Seek(io, 2, 0) != 0 || io->Tell(io, &pos) != 0) return false;
  if (pos >= s->bufferStart && pos < s->bufferStart + s->bufferFill) {
    s->bufferLeft = static_cast<int32_t>(s->bufferStart + s->bufferFill - pos);
    s->bufferCursor = s->bufferBase + s->bufferFill - s->bufferLeft;
  } else {
    s->bufferLeft = 0;
    s->bufferFill = 0;
    io->Seek(io, 0, static_cast<int32_t>(pos));
    s->bufferStart = static_cast<int32_t>(pos);
  }
  return s->bufferStart + s->bufferFill - s->bufferLeft == pos;
}

}  // namespace

extern "C" {

static int32_t RpGetInfo(void *answer, uint16_t code) {
  uint32_t v = 0;
  switch (code) {
    case 1:
      v = MDB_SAVE_BLOCK_SIZE;
      break;
    case 7:
      v = MDB_FILTER_TYPE;
      break;
    case 11:
      v = MDB_SECTION_BLOCK_SIZE;
      break;
    case 8:
      std::memcpy(answer, "Jan  1 2000", 12);
      return 1;
    case 9:
      std::memcpy(answer, "00:00:00", 9);
      return 1;
    default:
      if (code == 0 || code > 13) return 0;
  }
  std::memcpy(answer, &v, 2);
  return 1;
}

static VwProcData *RpAllocProc() {
  return reinterpret_cast<VwProcData *>(new Replay());
}
static void RpFreeProc(VwProcData *p) {
  delete Of(p);
}
static void RpLocalUp(uint64_t, VwLocalData **local, VwProcData *p) {
  *local = nullptr;
  for (SoRoutine &slot : Of(p)->routines) slot = &Nothing;
}
static void RpLocalDown(VwLocalData *, uint64_t *) {}
static void RpSetSoRtn(int16_t n, SoRoutine fn, VwProcData *p) {
  if (n > 0 && n < kRoutineNumbers) Of(p)->routines[n] = fn != nullptr ? fn : &Nothing;
}
static void RpSetUser(uint64_t u1, uint64_t u2, VwProcData *p) {
  Of(p)->user1 = u1;
  Of(p)->user2 = u2;
}
static void RpGetData(void *area, VwProcData *p) {
  VwSaveData save{};
  save.dbFormat = Of(p)->dbFormat;
  std::memcpy(area, &save, sizeof save);
}
static void RpGetSectionData(void *area, VwProcData *p) {
  std::memcpy(area, &Of(p)->section, sizeof Of(p)->section);
}
static void RpSetData(const void *, VwProcData *) {}
static int32_t RpOpen(HostStream *s, uint16_t type, void *, OpenInfoRecord *info, VwProcData *p) {
  Replay *r = Of(p);
  if (type != MDB_FILTER_TYPE) return 9;
  info->fileId = MDB_FILE_ID;
  std::memcpy(info->typeName, "Microsoft Access", 17);
  uint32_t size = 0;
  bool claimed = false;
  if (!StreamIsHonest(s, &size, &claimed)) return kDishonestStream;
  if (size <= kScriptOffset) return 9;
  std::string script;
  HostStreamIo *io = s->io;
  uint8_t length[4] = {};
  uint32_t got = 0;
  io->Seek(io, 0, 0);
  if (io->Read(io, length, sizeof length, &got) != 0 || got != sizeof length) {
    return kDishonestStream;
  }
  uint32_t scriptLength =
      length[0] | length[1] << 8 | length[2] << 16 | static_cast<uint32_t>(length[3]) << 24;
  if (scriptLength > size - kScriptOffset) return kDishonestStream;
  io->Seek(io, 0, static_cast<int32_t>(kScriptOffset));
  char chunk[kChunk];
  while (script.size() < scriptLength) {
    uint32_t want = scriptLength - static_cast<uint32_t>(script.size());
    if (want > kChunk) want = kChunk;
    if (io->Read(io, chunk, want, &got) != 0 || got != want) return kDishonestStream;
    script.append(chunk, got);
  }
  Parse(r, script);
  return r->openResult;
}
static int32_t RpSection(HostStream *, VwProcData *p) {
  Play(Of(p), Until::kDateBase);
  return 0;
}
static int32_t RpRead(HostStream *, VwProcData *p) {
  Play(Of(p), Until::kReturn);
  return 0;
}
static int32_t RpReadRecord(HostStream *, uint32_t, VwProcData *) {
  return 0;
}
static int32_t RpSeekTell(HostStream *, VwProcData *) {
  return 0;
}
static void RpClose(HostStream *, VwProcData *) {}

__attribute__((visibility("default"))) void VwGetRtns(void **table, uint16_t count) {
  table[34] = table[35] = nullptr;
  if (count == 0) return;
  table[VW_RTN_STREAM_OPEN] = reinterpret_cast<void *>(&RpOpen);
  table[VW_RTN_STREAM_SECTION] = reinterpret_cast<void *>(&RpSection);
  table[VW_RTN_STREAM_READ] = reinterpret_cast<void *>(&RpRead);
  table[VW_RTN_STREAM_TELL] = reinterpret_cast<void *>(&RpSeekTell);
  table[VW_RTN_STREAM_SEEK] = reinterpret_cast<void *>(&RpSeekTell);
  table[VW_RTN_GET_INFO] = reinterpret_cast<void *>(&RpGetInfo);
  table[VW_RTN_GET_DATA] = reinterpret_cast<void *>(&RpGetData);
  table[VW_RTN_SET_DATA] = reinterpret_cast<void *>(&RpSetData);
  table[VW_RTN_LOCAL_UP] = reinterpret_cast<void *>(&RpLocalUp);
  table[VW_RTN_LOCAL_DOWN] = reinterpret_cast<void *>(&RpLocalDown);
  table[VW_RTN_ALLOC_PROC] = reinterpret_cast<void *>(&RpAllocProc);
  table[VW_RTN_FREE_PROC] = reinterpret_cast<void *>(&RpFreeProc);
  table[VW_RTN_SET_USER] = reinterpret_cast<void *>(&RpSetUser);
  table[VW_RTN_SET_SO_RTN] = reinterpret_cast<void *>(&RpSetSoRtn);
  table[VW_RTN_STREAM_CLOSE] = reinterpret_cast<void *>(&RpClose);
  table[VW_RTN_GET_SECTION_DATA] = reinterpret_cast<void *>(&RpGetSectionData);
  table[VW_RTN_SET_SECTION_DATA] = reinterpret_cast<void *>(&RpSetData);
  table[VW_RTN_STREAM_READ_RECORD] = reinterpret_cast<void *>(&RpReadRecord);
}

}  // extern "C"

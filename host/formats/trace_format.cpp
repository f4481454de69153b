/*
 * Turns calls into lines of text and passes them to the sink at once, keeping no lines itself.
 * Numbers go through Format, while names and raw bytes are appended by Quote and Hex, which have
 * no length limit. Two members carry state between calls: FieldInfo records the data types, and
 * the value calls advance an index into them so that Field knows how many bytes to read. The field
 * descriptions must therefore come before the values, and Break must end each row.
 */
#include "formats/trace_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace mdbtrace {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 255 characters is cut off, since vsnprintf returns the length it wanted, not the
// length it stored. A negative result gives an empty string. Data of unbounded length should be
// appended to the result, not formatted here.
std::string Format(const char *fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  if (n < 0) return std::string();
  const size_t written = static_cast<size_t>(n);
  return std::string(buffer, written < sizeof buffer ? written : sizeof buffer - 1);
}

// A null chunk still shows its count but no bytes. Three bytes "abc" with more = 0 give "VarField
// 3 0 616263".
std::string VarLine(const char *what, const void *chunk, uint32_t count, uint32_t more) {
  std::string line = Format("%s %u %u ", what, count, more);
  line += Hex(chunk, chunk != nullptr ? count : 0);
  return line;
}

}  // namespace

std::string Quote(std::string_view bytes) {
  std::string out = "\"";
  for (char byte : bytes) {
    // Without the unsigned type, a byte from 0x80 up could be negative and index before
    // kHexDigits. 0xE9 is written as \xe9.
    const auto c = static_cast<unsigned char>(byte);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
    }
  }
  out += '"';
  return out;
}

std::string Hex(const void *bytes, size_t count) {
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out += kHexDigits[p[i] >> 4];
    out += kHexDigits[p[i] & 0xF];
  }
  return out;
}

void TraceWriter::Open(int32_t result) {
  Emit(Format("open %d", result));
}

void TraceWriter::SectionType(int32_t kind, int32_t a, int32_t b) {
  Emit(Format("SectionType %d %d %d", kind, a, b));
}

void TraceWriter::CharSet(uint32_t charSet) {
  Emit(Format("CharSet 0x%08x", charSet));
}

void TraceWriter::SectionName(const char *name) {
  Emit("SectionName " + Quote(name != nullptr ? std::string_view(name) : std::string_view()));
}

void TraceWriter::FieldInfoBegin() {
  dataTypes_.clear();
  Emit("FieldInfoBegin");
}

void TraceWriter::FieldInfo(const FieldInfoRecord &info) {
  dataTypes_.push_back(info.dataType);
  // The name may fill its array with no terminator, so the search stops at the array's size.
  size_t nameLength = strnlen(info.name, sizeof info.name);
  Emit(Format("FieldInfo width=%u name=", info.width) +
       Quote(std::string_view(info.name, nameLength)) +
       Format(" dataType=%u displayKind=%u displayFlags=0x%x displayArg=%u storage=%u",
              info.dataType, info.displayKind, info.displayFlags, info.displayArg, info.storage));
}

void TraceWriter::FieldInfoEnd() {
  Emit("FieldInfoEnd");
}

void TraceWriter::DateBase(int32_t a, int32_t julianDay, int32_t c, int32_t d) {
  Emit(Format("DateBase %d %d %d %d", a, julianDay, c, d));
}

// Looks at the field about to be written, so Field calls it before advancing valueIndex_. A value
// beyond the described fields counts as 4 bytes.
size_t TraceWriter::FieldBytes() const {
  if (valueIndex_ < dataTypes_.size()) {
    uint32_t t = dataTypes_[valueIndex_];
    if (t == MDB_DATA_DOUBLE || t == MDB_DATA_CURRENCY64 || t == MDB_DATA_TEXT ||
        t == MDB_DATA_MEMO) {
      return 8;
    }
  }
  return 4;
}

void TraceWriter::Field(const void *value) {
  if (value == nullptr) {
    Emit("Field null");
  } else {
    Emit("Field " + Hex(value, FieldBytes()));
  }
  ++valueIndex_;
}

// Counts as one value however many Char and Special calls follow; those leave the index alone.
void TraceWriter::TextBegin() {
  Emit("TextBegin");
  ++valueIndex_;
}

void TraceWriter::Char(uint32_t character) {
  Emit(Format("Char 0x%04x", character));
}

void TraceWriter::Special(int32_t code) {
  Emit(Format("Special %d", code));
}

void TraceWriter::VarField(const void *chunk, uint32_t count, uint32_t more) {
  Emit(VarLine("VarField", chunk, count, more));
  ++valueIndex_;
}

// Continues the value VarField began, so the index does not move; advancing it would pair later
// fields with the wrong data type.
void TraceWriter::VarFieldMore(const void *chunk, uint32_t count, uint32_t more) {
  Emit(VarLine("VarFieldMore", chunk, count, more));
}

void TraceWriter::Break(int32_t kind, uint32_t word) {
  Emit(Format("Break %d %u", kind, word));
  // The next value belongs to the first field again.
  valueIndex_ = 0;
}

void TraceWriter::Bail(int32_t code) {
  Emit(Format("Bail %d", code));
  Emit("bailed");
}

void TraceWriter::End() {
  Emit("end");
}

}  // namespace mdbtrace

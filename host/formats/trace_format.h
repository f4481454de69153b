// The call trace: one line per output call of the filter, in the form that
// `mdbfilter trace` prints and the tests compare.
#ifndef MDBFILTER_HOST_TRACE_FORMAT_H
#define MDBFILTER_HOST_TRACE_FORMAT_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mdbfilter/mdbfilter.h"

namespace mdbtrace {

// A string in double quotes: \\ and \" escaped, every byte outside
// 0x20..0x7E as \xHH (lower-case hex).
std::string Quote(std::string_view bytes);
// Lower-case hex of the bytes, no separators.
std::string Hex(const void *bytes, size_t count);

// Turns calls into trace lines and hands each line to the sink.
class TraceWriter {
 public:
  explicit TraceWriter(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}

  void Open(int32_t result);
  void SectionType(int32_t kind, int32_t a, int32_t b);
  void CharSet(uint32_t charSet);
  void SectionName(const char *name);
  void FieldInfoBegin();
  void FieldInfo(const FieldInfoRecord &info);
  void FieldInfoEnd();
  void DateBase(int32_t a, int32_t julianDay, int32_t c, int32_t d);
  void Field(const void *value);
  void TextBegin();
  void Char(uint32_t character);
  void Special(int32_t code);
  void VarField(const void *chunk, uint32_t count, uint32_t more);
  void VarFieldMore(const void *chunk, uint32_t count, uint32_t more);
  void Break(int32_t kind, uint32_t word);
  void Bail(int32_t code);
  void End();

 private:
  void Emit(const std::string &line) { sink_(line); }
  // Bytes of a SoField value: 8 for the section's n-th field of dataType 4,
  // 5, 11 or 12, otherwise 4.
  size_t FieldBytes() const;

  std::function<void(std::string_view)> sink_;
  std::vector<uint32_t> dataTypes_;  // of the current section's fields
  size_t valueIndex_ = 0;            // value calls since the last break
};

}  // namespace mdbtrace

#endif

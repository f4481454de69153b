// The one way bytes are decoded: a bounded little-endian reader over a span
// (the page buffer, or a small local buffer such as a joined entry).
//
// Positions are 32-bit so that a sum of 16-bit positions and lengths is tested
// as it stands, before anything is read; a position outside the span is never
// dereferenced.
#ifndef MDBFILTER_BASE_BYTE_READER_H
#define MDBFILTER_BASE_BYTE_READER_H

#include <cstdint>

struct ByteSpan {
  const uint8_t *data;
  int32_t size;
};

// True when bytes pos .. pos + count - 1 all lie in the span.
inline bool SpanHas(ByteSpan s, int32_t pos, int32_t count) {
  return pos >= 0 && count >= 0 && pos <= s.size - count;
}

inline bool SpanU8(ByteSpan s, int32_t pos, uint8_t *out) {
  if (!SpanHas(s, pos, 1)) return false;
  *out = s.data[pos];
  return true;
}

// 16-bit little-endian, put together byte by byte.
inline bool SpanU16(ByteSpan s, int32_t pos, uint16_t *out) {
  if (!SpanHas(s, pos, 2)) return false;
  *out = static_cast<uint16_t>(s.data[pos] | (s.data[pos + 1] << 8));
  return true;
}

inline bool SpanU32(ByteSpan s, int32_t pos, uint32_t *out) {
  if (!SpanHas(s, pos, 4)) return false;
  *out = static_cast<uint32_t>(s.data[pos]) | (static_cast<uint32_t>(s.data[pos + 1]) << 8) |
         (static_cast<uint32_t>(s.data[pos + 2]) << 16) |
         (static_cast<uint32_t>(s.data[pos + 3]) << 24);
  return true;
}

// Little-endian words at bytes the caller has tested against their span
// (the row reader, once per row).
inline uint16_t LoadU16(const uint8_t *at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
inline uint32_t LoadU32(const uint8_t *at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// True when the byte at pos lies in the span and equals expected.
inline bool SpanByteIs(ByteSpan s, int32_t pos, uint8_t expected) {
  uint8_t v = 0;
  return SpanU8(s, pos, &v) && v == expected;
}

// Compares count bytes at pos with text; false when they do not all lie in
// the span.
inline bool SpanEquals(ByteSpan s, int32_t pos, const char *text, int32_t count) {
  if (!SpanHas(s, pos, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (s.data[pos + i] != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}

#endif  // MDBFILTER_BASE_BYTE_READER_H

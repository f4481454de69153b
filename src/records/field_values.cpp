// Fixed-size values of a data row, each sent as one SoField call with a
// pointer to a local word or buffer.
//
// The bound tests differ on purpose and hosts rely on them as they are:
// integers and currency refuse a value that reaches the page's last byte,
// single, double and date values accept one that ends exactly there, and so
// does a currency sent whole (MDB_OPTION_WHOLE_VALUES).
#include "records/field_values.h"

#include <cstring>

#include "base/damage.h"
#include "base/output_calls.h"
#include "pages/page_read.h"

namespace {

constexpr int kValueBufferSize = 8;
constexpr int kCurrencyStoredBytes = 8;
constexpr int kCurrencyReadBytes = 4;  // of the eight, unless whole values are asked for
constexpr int kDateWidth = 8;

// The bytes of a binary64 number in file order.
// Byte | Bits
//    7 | sign (bit 7), exponent bits 10..4
//    6 | exponent bits 3..0 (bits 7..4), fraction bits 51..48 (bits 3..0)
//  5-0 | fraction bits 47..0, b5 highest
constexpr int kSignByte = 7;
constexpr int kExponentLowByte = 6;
constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kExponentHighMask = 0x7F;
constexpr int kExponentBias = 1023;
constexpr int kLastFractionByte = 5;

}  // namespace

// DoubleFromBytes(bytes) < kSmallestDate, from the bits alone: with the sign
// set the number is negative, -0.0 or -infinity (and DoubleFromBytes gives
// +0.0 for a negative zero or subnormal, which is below too); otherwise the
// bits order the numbers as their values do (zeros and subnormals, which
// DoubleFromBytes gives as +0.0, lie below every normal number, and
// infinities and NaNs, which it gives as +infinity, above). The date test
// thus costs a few instructions instead of a thousand multiplications.
bool BelowSmallestDate(const uint8_t bytes[8]) {
  if (bytes[kSignByte] & kSignBit) return true;
  ByteSpan value{bytes, kDateWidth};
  uint32_t low = 0, high = 0;
  SpanU32(value, 0, &low);
  SpanU32(value, 4, &high);
  return ((static_cast<uint64_t>(high) << 32) | low) < kSmallestDateBits;
}

namespace {

void SendZeroedBuffer(const uint8_t *from, int16_t width, VwProcData *proc) {
  uint8_t buffer[kValueBufferSize] = {};
  // The widths of singles and doubles as one copy each.
  if (width == kValueBufferSize) {
    std::memcpy(buffer, from, kValueBufferSize);
  } else if (width == kCurrencyReadBytes) {
    std::memcpy(buffer, from, kCurrencyReadBytes);
  } else {
    for (int16_t i = 0; i < width; ++i) buffer[i] = from[i];
  }
  CallSoField(buffer, proc);
}

}  // namespace

void PutIntegerField(int16_t position, int16_t width, VwProcData *proc) {
  if (position + width >= kPageSize) Damage(proc, MDB_HERE);
  uint32_t v = 0;
  ByteSpan page = PageSpan(proc);
  bool inPage = true;
  switch (width) {
    // The widths of a sound file, read whole.
    case 1: {
      uint8_t b = 0;
      inPage = SpanU8(page, position, &b);
      v = b;
      break;
    }
    case 2: {
      uint16_t w = 0;
      inPage = SpanU16(page, position, &w);
      v = w;
      break;
    }
    case 4:
      inPage = SpanU32(page, position, &v);
      break;
    default: {
      // 32-bit arithmetic: a byte beyond the fourth weighs 256^i mod 2^32 = 0,
      // so a width above 4 (never in a sound file) sends the first four bytes.
      uint32_t weight = 1;
      for (int16_t i = 0; i < width; ++i) {
        v += PageU8OrDamage(proc, position + i, MDB_HERE) * weight;
        weight <<= 8;
      }
    }
  }
  if (!inPage) Damage(proc, MDB_HERE);
  int32_t value = static_cast<int32_t>(v);
  if (width <= 2) value = static_cast<int16_t>(v & 0xFFFF);
  CallSoField(&value, proc);
}

void PutCurrencyField(int16_t position, VwProcData *proc) {
  if ((proc->options & kOptionWholeValues) != 0) {
    // The whole value: its 8 stored bytes, which must all lie in the page.
    if (!SpanHas(PageSpan(proc), position, kCurrencyStoredBytes)) Damage(proc, MDB_HERE);
    uint8_t buffer[kCurrencyStoredBytes];
    std::memcpy(buffer, proc->page + position, kCurrencyStoredBytes);
    CallSoField(buffer, proc);
    return;
  }
  if (position + kCurrencyReadBytes >= kPageSize) Damage(proc, MDB_HERE);
  uint32_t v = 0;
  if (!SpanU32(PageSpan(proc), position, &v)) Damage(proc, MDB_HERE);
  int32_t value = static_cast<int32_t>(v);
  CallSoField(&value, proc);
}

void PutBytesField(int16_t position, int16_t width, VwProcData *proc) {
  if (width > kValueBufferSize || position + width > kPageSize) Damage(proc, MDB_HERE);
  if (width < 0) width = 0;
  if (!SpanHas(PageSpan(proc), position, width)) Damage(proc, MDB_HERE);
  // The bytes beyond the width stay zero, so the host never sees stale
  // memory when it reads the field by its declared type.
  SendZeroedBuffer(proc->page + position, width, proc);
}

void PutDateField(int16_t position, int16_t width, VwProcData *proc) {
  if (width != kDateWidth) {
    PutBytesField(position, width, proc);
    return;
  }
  if (position + kDateWidth > kPageSize) Damage(proc, MDB_HERE);
  if (!SpanHas(PageSpan(proc), position, kDateWidth)) Damage(proc, MDB_HERE);
  uint8_t buffer[kValueBufferSize];
  for (int i = 0; i < kDateWidth; ++i) buffer[i] = proc->page[position + i];
  // Whole values keep every date as stored, those before the base day too.
  if ((proc->options & kOptionWholeValues) == 0 && BelowSmallestDate(buffer)) {
    for (uint8_t &b : buffer) b = 0;
  }
  CallSoField(buffer, proc);
}

double DoubleFromBytes(const uint8_t bytes[8]) {
  int e = (bytes[kSignByte] & kExponentHighMask) * 16 + (bytes[kExponentLowByte] >> 4);
  if (e == 0) return 0.0;  // zeros and subnormals, of either sign
  int d = e - kExponentBias;
  double f = 2.0;
  if (d < 0) {
    f = 0.5;
    d = -d;
  }
  // Exact up to the overflow to infinity at e = 2047.
  double p = 1.0;
  for (int i = 0; i < d; ++i) p *= f;

  uint8_t b6 = bytes[kExponentLowByte];
  double m = (b6 & 0x08) ? 1.5 : 1.0;
  if (b6 & 0x04) m += 0.25;
  if (b6 & 0x02) m += 0.125;
  if (b6 & 0x01) m += 0.0625;
  double w = 0.0625;
  for (int byte = kLastFractionByte; byte >= 0; --byte) {
    for (int bit = 7; bit >= 0; --bit) {
      w *= 0.5;
      if (bytes[byte] & (1u << bit)) m += w;
    }
  }

  double r = p * m;
  if (bytes[kSignByte] & kSignBit) r *= -1.0;
  return r;
}

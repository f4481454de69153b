// Fixed-size values: integers, currency, single/double bytes and dates, their
// bound tests, and the arithmetic decoding of stored doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "records/field_values.h"
#include "rig/damage_site.h"
#include "rig/records_rig.h"

namespace {

using recordsrig::Bytes;
using recordsrig::Guarded;
using recordsrig::Lines;
using recordsrig::ValueHost;

constexpr int kAt = 100;  // where the cases put their bytes

// One SoField line for a value sent by op, with the trace told the field's
// data type (4 bytes for 0, 8 for 4).
template <typename Op>
Lines SendOne(const Bytes &stored, uint32_t dataType, Op op) {
  ValueHost h;
  recordsrig::DescribeForTrace(*h.host, {dataType});
  h.SetPage(kAt, stored);
  EXPECT_TRUE(Guarded(h.proc(), [&] { op(h.proc()); }));
  return h.Take();
}

struct IntegerCase {
  Bytes stored;
  int16_t width;
  const char *sent;  // the 32-bit value, little-endian
};

TEST(FieldValues, IntegersAreSignedByWidth) {
  const IntegerCase cases[] = {
      {{0xFF}, 1, "ff000000"},                    // Byte 255
      {{0xFF, 0xFF}, 2, "ffffffff"},              // -1
      {{0x00, 0x80}, 2, "0080ffff"},              // -32768
      {{0x34, 0x12}, 2, "34120000"},              // 4660
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4, "ffffffff"},  // -1
      {{0x00, 0x00, 0x00, 0x80}, 4, "00000080"},  // -2147483648
      {{0xFF, 0xFF, 0xFF}, 3, "ffffff00"},        // 16777215
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 6, "01020304"},
  };
  for (const IntegerCase &c : cases) {
    Lines got = SendOne(c.stored, MDB_DATA_INTEGER,
                        [&](VwProcData *p) { PutIntegerField(kAt, c.width, p); });
    EXPECT_EQ(got, Lines({std::string("Field ") + c.sent})) << "width " << c.width;
  }
}

TEST(FieldValues, CurrencySendsItsFirstFourBytes) {
  const std::pair<Bytes, const char *> cases[] = {
      {{0x10, 0x27, 0, 0, 0, 0, 0, 0}, "10270000"},
      {{0xF0, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "f0d8ffff"},
      {{0, 0, 0, 0, 0x01, 0, 0, 0}, "00000000"},
  };
  for (const auto &c : cases) {
    Lines got =
        SendOne(c.first, MDB_DATA_INTEGER, [&](VwProcData *p) { PutCurrencyField(kAt, p); });
    EXPECT_EQ(got, Lines({std::string("Field ") + c.second}));
  }
}

Bytes Stored(int64_t v) {
  Bytes b(8);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
  return b;
}

Bytes DateBytes(double d) {
  Bytes b(8);
  std::memcpy(b.data(), &d, 8);
  return b;
}

// With whole values asked for, a currency goes out as its 8 stored bytes and
// a date of width 8 as stored, whatever it holds; without, as above.
TEST(FieldValues, WholeValuesAsStored) {
  const int64_t currencies[] = {0,
                                12345,         // 1.2345
                                -12345,        // -1.2345
                                1ll << 31,     // 214748.3648, beyond 32 bits
                                -(1ll << 31),  // the lowest 32-bit amount
                                (1ll << 31) - 1,
                                3000000000ll,  // 300000
                                INT64_MAX,
                                INT64_MIN};
  for (int64_t v : currencies) {
    const Bytes stored = Stored(v);
    for (bool whole : {false, true}) {
      // The trace shows 8 bytes for a field it is told is a double, 4 for an
      // integer: without whole values the first four stored bytes, the low
      // 32 bits of the count.
      Lines got = SendOne(stored, whole ? MDB_DATA_DOUBLE : MDB_DATA_INTEGER, [&](VwProcData *p) {
        p->options = whole ? kOptionWholeValues : 0;
        PutCurrencyField(kAt, p);
      });
      EXPECT_EQ(got, Lines({"Field " + recordsrig::Hex(stored).substr(0, whole ? 16 : 8)})) << v;
    }
  }
  const double dates[] = {-1.25, -0.5, -657434.0, 2958465.99999, -700000.0, 3000000.0, 0.0,
                          -0.0,  1e-7, NAN,       -NAN,          INFINITY,  -INFINITY, 5e-324};
  for (double d : dates) {
    const Bytes stored = DateBytes(d);
    Lines got = SendOne(stored, MDB_DATA_DOUBLE, [](VwProcData *p) {
      p->options = kOptionWholeValues;
      PutDateField(kAt, 8, p);
    });
    EXPECT_EQ(got, Lines({"Field " + recordsrig::Hex(stored)})) << d;
  }
  // A currency sent whole lies in the page as a double does: its 8 bytes may
  // end on the page's last byte, not beyond.
  for (const auto &[at, accepted] :
       {std::pair<int16_t, bool>{2040, true}, {2041, false}, {-1, false}}) {
    const int16_t position = at;  // a lambda captures no structured binding in C++17
    ValueHost h;
    h.proc()->options = kOptionWholeValues;
    EXPECT_EQ(Guarded(h.proc(), [&] { PutCurrencyField(position, h.proc()); }), accepted)
        << position;
    if (!accepted) {
      EXPECT_TRUE(testhost::DamagedAt(h.proc(), "field_values.cpp", "kCurrencyStoredBytes"));
    }
  }
}

TEST(FieldValues, BytesBeyondTheWidthAreZero) {
  const Bytes stored = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  const std::pair<int16_t, const char *> cases[] = {
      {8, "1122334455667788"},
      {4, "1122334400000000"},
      {0, "0000000000000000"},
      {-3, "0000000000000000"},
  };
  for (const auto &c : cases) {
    Lines got =
        SendOne(stored, MDB_DATA_DOUBLE, [&](VwProcData *p) { PutBytesField(kAt, c.first, p); });
    EXPECT_EQ(got, Lines({std::string("Field ") + c.second})) << "width " << c.first;
  }
}

TEST(FieldValues, DatesBelowOneMillionthOfADayAreSentAsZeros) {
  const char *kZeros = "0000000000000000";
  const std::pair<Bytes, bool> cases[] = {
      // (stored bytes, sent as stored)
      {{0, 0, 0, 0, 0, 0, 0xE0, 0x3F}, true},                     // 0.5, noon of the base day
      {{0, 0, 0, 0, 0, 0, 0, 0}, false},                          // 0.0
      {{0, 0, 0, 0, 0, 0, 0xF0, 0xBF}, false},                    // -1.0
      {{0x8D, 0xED, 0xB5, 0xA0, 0xF7, 0xC6, 0xB0, 0x3E}, true},   // 1e-06
      {{0x8C, 0xED, 0xB5, 0xA0, 0xF7, 0xC6, 0xB0, 0x3E}, false},  // just below
      {{0x01, 0, 0, 0, 0, 0, 0, 0}, false},                       // smallest subnormal
      {{0, 0, 0, 0, 0, 0, 0, 0x80}, false},                       // -0.0
      {{0, 0, 0, 0, 0, 0, 0xF0, 0x7F}, true},                     // +infinity
      {{0, 0, 0, 0, 0, 0, 0xF8, 0x7F}, true},                     // NaN, sign clear
      {{0x01, 0, 0, 0, 0, 0, 0xF0, 0xFF}, false},                 // NaN, sign set
  };
  for (const auto &c : cases) {
    Lines got = SendOne(c.first, MDB_DATA_DOUBLE, [&](VwProcData *p) { PutDateField(kAt, 8, p); });
    std::string want = c.second ? recordsrig::Hex(c.first) : kZeros;
    EXPECT_EQ(got, Lines({"Field " + want})) << recordsrig::Hex(c.first);
  }
  // A width other than 8 sends the bytes as stored, with no test.
  Lines got = SendOne({0x00, 0x00, 0x80, 0xBF}, MDB_DATA_DOUBLE,
                      [&](VwProcData *p) { PutDateField(kAt, 4, p); });
  EXPECT_EQ(got, Lines({"Field 000080bf00000000"}));
}

// Integers and currency refuse a value that reaches the page's last byte;
// bytes and dates accept one that ends exactly there. Each refusal is made
// by the operation's own bound test, or by the bounded read behind it.
TEST(FieldValues, BoundTestsDifferByOperation) {
  struct BoundCase {
    const char *what;
    void (*op)(int16_t position, VwProcData *p);
    int16_t position;
    bool accepted;
    const char *check = nullptr;  // words of the check that fires, where one does
  };
  const BoundCase cases[] = {
      {"integer 4", [](int16_t at, VwProcData *p) { PutIntegerField(at, 4, p); }, 2043, true},
      {"integer 4", [](int16_t at, VwProcData *p) { PutIntegerField(at, 4, p); }, 2044, false,
       "position + width >= kPageSize"},
      {"integer 1", [](int16_t at, VwProcData *p) { PutIntegerField(at, 1, p); }, -1, false,
       "!inPage"},
      {"currency", [](int16_t at, VwProcData *p) { PutCurrencyField(at, p); }, 2043, true},
      {"currency", [](int16_t at, VwProcData *p) { PutCurrencyField(at, p); }, 2044, false,
       "position + kCurrencyReadBytes >= kPageSize"},
      {"bytes 8", [](int16_t at, VwProcData *p) { PutBytesField(at, 8, p); }, 2040, true},
      {"bytes 8", [](int16_t at, VwProcData *p) { PutBytesField(at, 8, p); }, 2041, false,
       "position + width > kPageSize"},
      {"bytes 9", [](int16_t at, VwProcData *p) { PutBytesField(at, 9, p); }, 0, false,
       "width > kValueBufferSize"},
      {"bytes 4", [](int16_t at, VwProcData *p) { PutBytesField(at, 4, p); }, -2, false,
       "!SpanHas(PageSpan(proc), position, width)"},
      {"date 8", [](int16_t at, VwProcData *p) { PutDateField(at, 8, p); }, 2040, true},
      {"date 8", [](int16_t at, VwProcData *p) { PutDateField(at, 8, p); }, 2041, false,
       "position + kDateWidth > kPageSize"},
      {"date 9", [](int16_t at, VwProcData *p) { PutDateField(at, 9, p); }, 0, false,
       "width > kValueBufferSize"},
  };
  for (const BoundCase &c : cases) {
    ValueHost h;
    for (int i = 0; i < 8; ++i) h.proc()->page[2040 + i] = static_cast<uint8_t>(0xA0 + i);
    bool finished = Guarded(h.proc(), [&] { c.op(c.position, h.proc()); });
    Lines got = h.Take();
    ASSERT_FALSE(got.empty()) << c.what << " at " << c.position;
    if (c.accepted) {
      EXPECT_TRUE(finished);
      EXPECT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].rfind("Field ", 0), 0u) << got[0];
    } else {
      EXPECT_FALSE(finished);
      EXPECT_EQ(got, Lines({"Bail 9", "bailed"})) << c.what << " at " << c.position;
      EXPECT_TRUE(testhost::DamagedAt(h.proc(), "field_values.cpp", c.check))
          << c.what << " at " << c.position;
    }
  }
  // The accepted eight bytes at 2040 are the page's last eight.
  Lines got = SendOne({}, MDB_DATA_DOUBLE, [](VwProcData *p) {
    for (int i = 0; i < 8; ++i) p->page[2040 + i] = static_cast<uint8_t>(0xA0 + i);
    PutBytesField(2040, 8, p);
  });
  EXPECT_EQ(got, Lines({"Field a0a1a2a3a4a5a6a7"}));
}

Bytes BytesOf(double d) {
  Bytes b(8);
  std::memcpy(b.data(), &d, 8);
  return b;
}

TEST(DoubleFromBytes, ListedPatterns) {
  const std::pair<Bytes, double> cases[] = {
      {{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 1.0},
      {{0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40}, 3.141592653589793},
      {{0, 0, 0, 0, 0, 0, 0xF8, 0x7F}, INFINITY},
      {{0x01, 0, 0, 0, 0, 0, 0xF0, 0xFF}, -INFINITY},
      {BytesOf(1.7976931348623157e308), 1.7976931348623157e308},
      {BytesOf(-2.2250738585072014e-308), -2.2250738585072014e-308},  // smallest normal
  };
  for (const auto &c : cases) {
    EXPECT_EQ(DoubleFromBytes(c.first.data()), c.second) << recordsrig::Hex(c.first);
  }
  // Zeros and subnormals of either sign give +0.0.
  for (const Bytes &b : {Bytes{0, 0, 0, 0, 0, 0, 0, 0x80}, Bytes{1, 0, 0, 0, 0, 0, 0, 0},
                         Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x80}}) {
    double d = DoubleFromBytes(b.data());
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(std::signbit(d)) << recordsrig::Hex(b);
  }
}

// Every normal number comes out exactly as the bytes read as a double.
TEST(DoubleFromBytes, NormalNumbersExactly) {
  std::mt19937_64 random(20240601);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random();
    uint64_t exponent = (bits >> 52) & 0x7FF;
    if (exponent == 0 || exponent == 0x7FF) continue;
    double want;
    std::memcpy(&want, &bits, 8);
    Bytes b(8);
    std::memcpy(b.data(), &bits, 8);
    ASSERT_EQ(DoubleFromBytes(b.data()), want) << recordsrig::Hex(b);
  }
}

}  // namespace

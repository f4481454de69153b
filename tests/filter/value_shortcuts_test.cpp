// The shortcuts of the value output against the plain rules they stand for:
// the date test decided from the bits against DoubleFromBytes, and the
// blanking done a word at a time against the byte rule, for every byte value
// at every place in a word.
#include <gtest/gtest.h>

#include <cstring>

#include "records/field_values.h"
#include "records/text_and_memo.h"
#include "rig/records_rig.h"

namespace {

using recordsrig::Bytes;
using recordsrig::Guarded;
using recordsrig::Lines;
using recordsrig::ValueHost;

constexpr int kAt = 300;

bool SlowBelow(const uint8_t b[8]) {
  return DoubleFromBytes(b) < kSmallestDate;
}

void SetBits(uint8_t b[8], uint64_t bits) {
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
}

TEST(DateTest, BitsDecideAsDoubleFromBytesDoes) {
  double smallest = kSmallestDate;
  uint64_t bits = 0;
  std::memcpy(&bits, &smallest, sizeof bits);
  EXPECT_EQ(bits, kSmallestDateBits);

  // Around the bound, the zeros, subnormals, infinities and NaNs of both
  // signs, and the exponents' edges.
  const uint64_t listed[] = {
      kSmallestDateBits - 1,
      kSmallestDateBits,
      kSmallestDateBits + 1,
      0,
      1,
      0x000FFFFFFFFFFFFFULL,
      0x0010000000000000ULL,
      0x3FF0000000000000ULL,
      0x40E0000000000000ULL,
      0x7FEFFFFFFFFFFFFFULL,
      0x7FF0000000000000ULL,
      0x7FF8000000000000ULL,
      0x7FFFFFFFFFFFFFFFULL,
      0x8000000000000000ULL,
      0x8000000000000001ULL,
      0xBFF0000000000000ULL,
      0xFFF0000000000000ULL,
      0xFFF0000000000001ULL,
      0xBEB0C6F7A0B5ED8DULL,
      0xFFFFFFFFFFFFFFFFULL,
  };
  uint8_t b[8];
  for (uint64_t v : listed) {
    SetBits(b, v);
    EXPECT_EQ(BelowSmallestDate(b), SlowBelow(b)) << std::hex << v;
  }
  // And a spread of patterns: every exponent, fractions from a generator.
  uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 100000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    uint64_t exponent = static_cast<uint64_t>(i % 2048) << 52;
    uint64_t v = (x & 0x800FFFFFFFFFFFFFULL) | exponent;
    SetBits(b, v);
    ASSERT_EQ(BelowSmallestDate(b), SlowBelow(b)) << std::hex << v;
  }
}

uint8_t Blank(uint8_t b) {
  return b <= 32 ? 32 : b;
}

// Every byte value, starting at each place of a word.
Bytes AllBytes(int shift) {
  Bytes b;
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i + shift));
  return b;
}

TEST(Blanking, TextEveryByteAtEveryPlace) {
  for (int shift = 0; shift < 8; ++shift) {
    Bytes stored = AllBytes(shift);
    ValueHost h;
    h.SetPage(kAt + shift, stored);
    ASSERT_TRUE(Guarded(h.proc(), [&] {
      PutTextField(static_cast<int16_t>(kAt + shift), static_cast<int16_t>(stored.size()),
                   h.proc());
    }));
    Lines want = {"TextBegin"};
    char line[16];
    for (uint8_t c : stored) {
      std::snprintf(line, sizeof line, "Char 0x%04x", Blank(c));
      want.emplace_back(line);
    }
    want.emplace_back("Special 13");
    EXPECT_EQ(h.Take(), want) << "shift " << shift;
  }
}

TEST(Blanking, MemoEveryByteAtEveryPlace) {
  for (int shift = 0; shift < 8; ++shift) {
    Bytes memo = AllBytes(shift);
    ValueHost h;
    h.SetPage(kAt, recordsrig::InlineMemo(memo));
    ASSERT_TRUE(Guarded(
        h.proc(), [&] { PutMemoField(kAt + 4, static_cast<int16_t>(memo.size()), 0, h.proc()); }));
    EXPECT_EQ(h.Take(), recordsrig::MemoLines(memo)) << "shift " << shift;
  }
}

}  // namespace

/*
 * Writes numbers, currency and dates into buffers the caller supplies, and appends bytes to
 * strings as hex or base64. The number writers add no NUL, so the pointer they answer is the only
 * mark of where the text ends. FormatDate instead answers whether the value is a date, since its
 * text has a fixed length. WidenSingle goes through decimal text to turn a single into a double.
 */
#include "text/value_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace mdbhost {

namespace {

constexpr int64_t kCurrencyScale = 10000;
constexpr int kCurrencyDecimals = 4;
constexpr double kSecondsPerDay = 86400.0;
constexpr int64_t kSecondsPerDayInt = 86400;
// The Julian day number of 1 January 1970, day 0 of the civil calendar below.
constexpr int64_t kJulianDayOfEpoch = 2440588;
// The years a date may have: Access's own range, 0100-01-01 to 9999-12-31.
constexpr int64_t kFirstYear = 100;
constexpr int64_t kLastYear = 9999;
// Far beyond 9999-12-31 from any base day; keeps the arithmetic exact.
constexpr double kMaxDays = 1e7;

// v must be 0 to 99; FormatDate splits a year first, 1999 into 19 and 99.
char *TwoDigits(char *out, int v) {
  out[0] = static_cast<char>('0' + v / 10);
  out[1] = static_cast<char>('0' + v % 10);
  return out + 2;
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void CivilFromDays(int64_t z, int64_t *year, int *month, int *day) {
  // Counting from 1 March of year 0 puts the leap day at the end of a counted year. Day 0 becomes
  // 719468: era 4, day 135080 in it, year 369 of the era, day 306 of that year, so mp is 10 and
  // the result is 1970-01-01.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2 ? 1 : 0);
}

}  // namespace

char *FormatInteger(char *out, int64_t v) {
  return std::to_chars(out, out + kNumberRoom, v).ptr;
}

char *FormatCurrency(char *out, int64_t units) {
  // Negating as unsigned keeps the smallest int64_t well defined, as its magnitude fits no
  // int64_t.
  uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  if (units < 0) *out++ = '-';
  out = std::to_chars(out, out + kNumberRoom, magnitude / kCurrencyScale).ptr;
  *out++ = '.';
  uint64_t fraction = magnitude % kCurrencyScale;
  // Filled from the right so that leading zeros stay: for -5 units the fraction 5 becomes 0005.
  for (int i = kCurrencyDecimals - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return out + kCurrencyDecimals;
}

char *FormatReal(char *out, double v) {
  if (v == 0) v = 0;  // -0.0 is written as 0
  return std::to_chars(out, out + kNumberRoom, v).ptr;
}

double WidenSingle(float v) {
  if (!std::isfinite(v)) return v;
  char buffer[kNumberRoom];
  // Widening 0.1f directly would give 0.10000000149011612; its shortest text is 0.1, which reads
  // back as the double 0.1.
  char *end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  double d = v;
  std::from_chars(buffer, end, d);
  return d;
}

bool FormatDate(char *out, double days, int32_t baseJulianDay) {
  if (!std::isfinite(days) || std::fabs(days) > kMaxDays) return false;
  double whole = std::trunc(days);
  int64_t seconds = std::llround(std::fabs(days - whole) * kSecondsPerDay);
  int64_t day = static_cast<int64_t>(whole);
  // 0.999999 days round to 86400 seconds, which would print as 24:00:00; the carry makes it
  // 00:00:00 of the next day.
  if (seconds >= kSecondsPerDayInt) {
    seconds -= kSecondsPerDayInt;
    day += 1;  // the time of day always counts forward from midnight
  }
  int64_t year;
  int month, dayOfMonth;
  CivilFromDays(day + (baseJulianDay - kJulianDayOfEpoch), &year, &month, &dayOfMonth);
  // Tested after the carry and before the first write, so the buffer is untouched on false and the
  // year fits four digits.
  if (year < kFirstYear || year > kLastYear) return false;
  int y = static_cast<int>(year);
  out = TwoDigits(out, y / 100);
  out = TwoDigits(out, y % 100);
  *out++ = '-';
  out = TwoDigits(out, month);
  *out++ = '-';
  out = TwoDigits(out, dayOfMonth);
  *out++ = ' ';
  int s = static_cast<int>(seconds);
  out = TwoDigits(out, s / 3600);
  *out++ = ':';
  out = TwoDigits(out, s / 60 % 60);
  *out++ = ':';
  TwoDigits(out, s % 60);
  return true;
}

void AppendHex(std::string &out, std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
}

void AppendBase64(std::string &out, std::string_view bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(n >> k) & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest == 0) return;
  // Absent bytes count as zero bits: the single byte M gives TQ==, and Ma gives TWE=.
  uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
  if (rest == 2) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
  out += kAlphabet[(n >> 18) & 63];
  out += kAlphabet[(n >> 12) & 63];
  out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
  out += '=';
}

}  // namespace mdbhost

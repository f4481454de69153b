// The written form of values: numbers in their shortest exact decimal
// form, currency with four decimals, dates as "YYYY-MM-DD HH:MM:SS", bytes as
// hex digits or base64.
#ifndef MDBFILTER_HOST_VALUE_TEXT_H
#define MDBFILTER_HOST_VALUE_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace mdbhost {

// Appends the bytes as lower-case hex digits, or as base64 with padding.
void AppendHex(std::string &out, std::string_view bytes);
void AppendBase64(std::string &out, std::string_view bytes);

// Room for any number written below, with its terminating NUL.
constexpr size_t kNumberRoom = 32;
// "YYYY-MM-DD HH:MM:SS"
constexpr size_t kDateLength = 19;

// Each writes at out and answers the end of what it wrote (no NUL).
char *FormatInteger(char *out, int64_t v);
// Units of 1/10000 with four decimals: 10000 is "1.0000", -5 is "-0.0005".
char *FormatCurrency(char *out, int64_t units);
// The shortest decimal that reads back to the same double.
char *FormatReal(char *out, double v);

// The double nearest to the shortest decimal of a single, so that 0.1f is
// written and stored as 0.1.
double WidenSingle(float v);

// Days (with the time of day as the fraction) from the base day, whose
// Julian day number SoDateBase announces, as "YYYY-MM-DD HH:MM:SS" rounded to
// the second. A negative value counts as Access counts it: its whole part
// (toward zero) is the day before the base day, its fraction, taken as
// positive, the time of that day (-1.25 is the day before at 06:00). False
// for values that are no date of 0100-01-01 to 9999-12-31 23:59:59 once
// rounded, and for NaN and the infinities.
bool FormatDate(char *out, double days, int32_t baseJulianDay);

}  // namespace mdbhost

#endif

/*
 * Compiles a format once into a list of pieces, from which many dates can be written. The
 * constructor joins literal text, replaces composite conversions by their parts and refuses
 * unknown ones, so Append meets only conversions it can write. Append cuts the date text into
 * fields by position, works out the day count, weekday and day of the year, and writes piece after
 * piece, trying the numeric conversions before the names.
 */
#include "text/date_format.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "system/host_error.h"

namespace mdbhost {

namespace {

// The conversions that stand for others, as the C locale spells them.
struct Composite {
  char conversion;
  const char *format;
};
constexpr Composite kComposites[] = {
    {'c', "%a %b %e %H:%M:%S %Y"},
    {'D', "%m/%d/%y"},
    {'F', "%Y-%m-%d"},
    {'r', "%I:%M:%S %p"},
    {'R', "%H:%M"},
    {'T', "%H:%M:%S"},
    {'x', "%m/%d/%y"},
    {'X', "%H:%M:%S"},
};
// The conversions taken besides the composites. A letter added here needs a row in AppendNumeric
// or a case in AppendConversion, or it would come out as a plain '%'.
constexpr const char *kTaken = "aAbBCdeghGHIjklmMnpPsStuUVwWyY%";

constexpr const char *kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
constexpr const char *kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

struct Date {
  int year, month, day, hour, minute, second;
  int64_t days;  // since 1970-01-01
  int weekday;   // 0 Sunday
  int yearDay;   // 0 for 1 January
};

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count as the last months of the year before, which puts the leap day at a
  // year's end. Every 400 years have 146097 days, and 719468 moves day 0 to 1970-01-01: there y is
  // 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int Digits(std::string_view text, size_t at, size_t count) {
  int v = 0;
  for (size_t i = at; i < at + count && i < text.size(); ++i) v = v * 10 + (text[i] - '0');
  return v;
}

Date Broken(std::string_view iso) {
  // The offsets are those of "YYYY-MM-DD HH:MM:SS". Text that ends after the day gives the time
  // 00:00:00, since Digits stops at the end of the text.
  Date d{};
  d.year = Digits(iso, 0, 4);
  d.month = Digits(iso, 5, 2);
  d.day = Digits(iso, 8, 2);
  d.hour = Digits(iso, 11, 2);
  d.minute = Digits(iso, 14, 2);
  d.second = Digits(iso, 17, 2);
  d.days = DaysFromCivil(d.year, d.month, d.day);
  // Day 0 was a Thursday (4); 11 is 4 plus 7, which keeps the sum positive before 1970: day -1
  // gives (-1 + 11) % 7 = 3, Wednesday.
  d.weekday = static_cast<int>(((d.days % 7) + 11) % 7);
  d.yearDay = static_cast<int>(d.days - DaysFromCivil(d.year, 1, 1));
  return d;
}

// The number of ISO weeks of the year: 53 when it begins on a Thursday, or
// on a Wednesday in a leap year.
int IsoWeeks(int64_t year) {
  // p gives the weekday of 31 December, 0 for Sunday: 2020 gives 2510 % 7 = 4, a Thursday, so 53
  // weeks.
  auto p = [](int64_t y) { return (y + y / 4 - y / 100 + y / 400) % 7; };
  return 52 + ((p(year) == 4 || p(year - 1) == 3) ? 1 : 0);
}

// The ISO 8601 week and its year.
void IsoWeek(const Date &d, int *week, int *year) {
  int isoWeekday = d.weekday == 0 ? 7 : d.weekday;
  *year = d.year;
  *week = (d.yearDay + 1 - isoWeekday + 10) / 7;
  // Week 0 is the last week of the year before: 2021-01-01, a Friday, gives (0 + 1 - 5 + 10) / 7 =
  // 0 and becomes week 53 of 2020.
  if (*week < 1) {
    *year = d.year - 1;
    *week = IsoWeeks(*year);
  } else if (*week > IsoWeeks(d.year)) {
    *year = d.year + 1;
    *week = 1;
  }
}

void AppendNumber(std::string &out, int64_t v, int width, char pad, bool unpadded) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (v < 0) out += '-';
  if (!unpadded && static_cast<int>(digits.size()) < width) {
    out.append(static_cast<size_t>(width) - digits.size(), pad);
  }
  out += digits;
}

// A conversion that writes a number; false for one that does not.
bool AppendNumeric(std::string &out, char c, const Date &d, bool unpadded) {
  // In %U and %W the days before the year's first Sunday or Monday are week 0: Friday 2021-01-01
  // gives %U (0 + 7 - 5) / 7 = 0, Sunday 2021-01-03 gives (2 + 7 - 0) / 7 = 1.
  int week = 0, isoYear = 0;
  if (c == 'G' || c == 'g' || c == 'V') IsoWeek(d, &week, &isoYear);
  int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
  struct Number {
    char c;
    int64_t value;
    int width;
    char pad;
  } const numbers[] = {
      {'C', d.year / 100, 2, '0'},
      {'d', d.day, 2, '0'},
      {'e', d.day, 2, ' '},
      {'g', isoYear % 100, 2, '0'},
      {'G', isoYear, 4, '0'},
      {'H', d.hour, 2, '0'},
      {'I', hour12, 2, '0'},
      {'j', d.yearDay + 1, 3, '0'},
      {'k', d.hour, 2, ' '},
      {'l', hour12, 2, ' '},
      {'m', d.month, 2, '0'},
      {'M', d.minute, 2, '0'},
      {'s', d.days * 86400 + d.hour * 3600 + d.minute * 60 + d.second, 1, '0'},
      {'S', d.second, 2, '0'},
      {'u', d.weekday == 0 ? 7 : d.weekday, 1, '0'},
      {'U', (d.yearDay + 7 - d.weekday) / 7, 2, '0'},
      {'V', week, 2, '0'},
      {'w', d.weekday, 1, '0'},
      {'W', (d.yearDay + 7 - (d.weekday + 6) % 7) / 7, 2, '0'},
      {'y', d.year % 100, 2, '0'},
      {'Y', d.year, 4, '0'},
  };
  for (const Number &n : numbers) {
    if (n.c != c) continue;
    AppendNumber(out, n.value, n.width, n.pad, unpadded);
    return true;
  }
  return false;
}

void AppendConversion(std::string &out, char c, const Date &d, bool unpadded) {
  if (AppendNumeric(out, c, d, unpadded)) return;
  const char *month = kMonths[d.month - 1];
  const char *day = kDays[d.weekday];
  switch (c) {
    case 'a':
      out.append(day, 3);
      return;
    case 'A':
      out += day;
      return;
    case 'b':
    case 'h':
      out.append(month, 3);
      return;
    case 'B':
      out += month;
      return;
    case 'p':
      out += d.hour < 12 ? "AM" : "PM";
      return;
    case 'P':
      out += d.hour < 12 ? "am" : "pm";
      return;
    case 'n':
      out += '\n';
      return;
    case 't':
      out += '\t';
      return;
    default:
      out += '%';
      return;
  }
}

}  // namespace

DateFormat::DateFormat(std::string_view format) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      if (pieces_.empty() || pieces_.back().conversion != 0) pieces_.emplace_back();
      pieces_.back().literal += format[i];
      continue;
    }
    Piece piece;
    if (i + 1 < format.size() && format[i + 1] == '-') {
      piece.unpadded = true;
      ++i;
    }
    char c = i + 1 < format.size() ? format[++i] : '\0';
    const Composite *composite = nullptr;
    for (const Composite &k : kComposites) {
      if (k.conversion == c) composite = &k;
    }
    if (composite != nullptr) {
      // This recursion ends after one level because no format in kComposites names another
      // composite; keep it so when adding one.
      DateFormat inner(composite->format);
      pieces_.insert(pieces_.end(), inner.pieces_.begin(), inner.pieces_.end());
      continue;
    }
    // The '\0' of a trailing % is tested first because strchr would find the terminator of kTaken.
    if (c == '\0' || std::strchr(kTaken, c) == nullptr) {
      std::string what = c == '\0' ? std::string("a % at its end") : "%" + std::string(1, c);
      if (c == 'z' || c == 'Z') what += " (dates carry no time zone)";
      throw HostError(ExitCode::kUsage, "--date-format: " + what +
                                            " is no conversion it takes (%Y-%m-%d %H:%M:%S, "
                                            "mdbfilter --help lists them)");
    }
    piece.conversion = c;
    pieces_.push_back(piece);
  }
}

void DateFormat::Append(std::string &out, std::string_view isoDate) const {
  const Date d = Broken(isoDate);
  for (const Piece &p : pieces_) {
    if (p.conversion == 0) {
      out += p.literal;
    } else {
      AppendConversion(out, p.conversion, d, p.unpadded);
    }
  }
}

}  // namespace mdbhost

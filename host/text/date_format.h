// Dates in a form the user writes, as strftime's conversions write them:
// --date-format "%d.%m.%Y %H:%M". The formatter works on the date itself
// (years 1 to 9999 of the proleptic Gregorian calendar, as the value text
// has them), not on the C library's time_t, so that every date a database
// holds is written the same way whatever the C library can represent. Names
// of months and days are the C locale's (English); dates carry no time zone,
// so %z and %Z are refused, and %s counts seconds from 1970-01-01 00:00:00
// as if the date were UTC (negative before).
//
// Conversions: %a %A %b %B %c %C %d %D %e %F %g %G %h %H %I %j %k %l %m %M %n
// %p %P %r %R %s %S %t %T %u %U %V %w %W %x %X %y %Y %%; a '-' after the %
// leaves a number unpadded (%-d). %c is "%a %b %e %H:%M:%S %Y", %x "%m/%d/%y",
// %X "%H:%M:%S", as in the C locale.
#ifndef MDBFILTER_HOST_DATE_FORMAT_H
#define MDBFILTER_HOST_DATE_FORMAT_H

#include <string>
#include <string_view>
#include <vector>

namespace mdbhost {

class DateFormat {
 public:
  // Throws HostError (kUsage) naming a conversion it does not take.
  explicit DateFormat(std::string_view format);

  // The date "YYYY-MM-DD HH:MM:SS" in this form, appended to out.
  void Append(std::string &out, std::string_view isoDate) const;

 private:
  struct Piece {
    char conversion = 0;  // 0: literal text
    bool unpadded = false;
    std::string literal;
  };
  std::vector<Piece> pieces_;
};

}  // namespace mdbhost

#endif

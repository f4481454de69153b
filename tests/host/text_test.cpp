// The text floor of the host: the written forms of numbers and dates, what
// reaches a terminal, and output names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mdbfilter/mdbfilter.h"
#include "system/host_error.h"
#ifndef _WIN32
#include "system/unicode_calls.h"
#endif
#include "text/date_format.h"
#include "text/names.h"
#include "text/terminal.h"
#include "text/value_text.h"

namespace {

using namespace mdbhost;

TEST(Values, NumbersAreWrittenInTheirShortestExactForm) {
  char b[kNumberRoom];
  auto currency = [&b](int64_t v) { return std::string(b, FormatCurrency(b, v)); };
  auto real = [&b](double v) { return std::string(b, FormatReal(b, v)); };
  EXPECT_EQ(currency(10000), "1.0000");
  EXPECT_EQ(currency(-5), "-0.0005");
  EXPECT_EQ(currency(0), "0.0000");
  EXPECT_EQ(currency(123456789), "12345.6789");
  EXPECT_EQ(currency(std::numeric_limits<int32_t>::min()), "-214748.3648");
  EXPECT_EQ(real(0.1), "0.1");
  EXPECT_EQ(real(-0.0), "0");
  EXPECT_EQ(real(3.141592653589793), "3.141592653589793");
  EXPECT_EQ(real(1e20), "1e+20");
  EXPECT_EQ(real(WidenSingle(0.1f)), "0.1") << "a single is written as the single it is";
  EXPECT_EQ(real(WidenSingle(16777217.0f)), "16777216");
  EXPECT_EQ(std::string(b, FormatInteger(b, -2147483648ll)), "-2147483648");
}

TEST(Values, DatesCountDaysFromTheAnnouncedBaseDay) {
  struct Case {
    double days;
    const char *expected;  // null: no date
  } cases[] = {
      {0.0, "1899-12-30 00:00:00"},
      {0.5, "1899-12-30 12:00:00"},
      {1.0 / 86400 * 0.49, "1899-12-30 00:00:00"},
      {0.99999999, "1899-12-31 00:00:00"},  // rounds to the next midnight
      {36526.75, "2000-01-01 18:00:00"},
      {59.0, "1900-02-27 00:00:00"},
      {61.0, "1900-03-01 00:00:00"},
      {2958465.999988426, "9999-12-31 23:59:59"},
      {-1.5, "1899-12-29 12:00:00"},  // the fraction counts forward
      {2958466.0, nullptr},
      {-700000.0, nullptr},
      {std::numeric_limits<double>::infinity(), nullptr},
      {std::nan(""), nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.days);
    char b[kDateLength + 1] = {};
    bool ok = FormatDate(b, c.days, MDB_DATE_BASE_JULIAN);
    ASSERT_EQ(ok, c.expected != nullptr);
    if (ok) {
      EXPECT_EQ(std::string(b, kDateLength), c.expected);
    }
  }
  char b[kDateLength + 1] = {};
  ASSERT_TRUE(FormatDate(b, 0.0, 2440588));  // a host told of another base day
  EXPECT_EQ(std::string(b, kDateLength), "1970-01-01 00:00:00");
}

// --date-format: strftime's conversions over the date itself, the same for
// a date of year 1, of 1899 and of 9999 as for one the C library's time_t
// holds.
TEST(Values, DatesTakeTheFormatTheUserWrites) {
  struct Case {
    const char *date, *format, *expected;
  } cases[] = {
      {"2000-01-05 18:07:09", "%Y-%m-%d %H:%M:%S", "2000-01-05 18:07:09"},
      {"2000-01-05 18:07:09", "%d.%m.%y %I:%M %p|%P", "05.01.00 06:07 PM|pm"},
      {"2000-01-05 08:07:09", "%-d/%-m/%Y %-H.%M %e|%k|%l", "5/1/2000 8.07  5| 8| 8"},
      {"2000-01-05 00:00:00", "%a %A %b %B %h %j %u %w", "Wed Wednesday Jan January Jan 005 3 3"},
      {"2000-01-05 00:00:00", "%c|%x|%X|%D|%F|%T|%R|%r",
       "Wed Jan  5 00:00:00 2000|01/05/00|00:00:00|01/05/00|2000-01-05|00:00:00|00:00|12:00:00 AM"},
      {"1970-01-01 00:00:01", "%s", "1"},
      {"1969-12-31 23:59:59", "%s", "-1"},
      {"1899-12-30 00:00:00", "%A %s %C", "Saturday -2209161600 18"},
      {"0001-01-01 00:00:00", "%Y %y %C %A %j %G-W%V-%u", "0001 01 00 Monday 001 0001-W01-1"},
      {"9999-12-31 23:59:59", "%Y-%m-%d %A %j %U %W", "9999-12-31 Friday 365 52 52"},
      // ISO weeks that belong to the year before and the year after.
      {"2021-01-03 00:00:00", "%G-W%V-%u %g", "2020-W53-7 20"},
      {"2024-12-30 00:00:00", "%G-W%V-%u %U %W", "2025-W01-1 52 53"},
      {"2000-02-29 12:00:00", "%j %n%t%%", "060 \n\t%"},
      {"2000-01-05 00:00:00", "no conversion, 100%%", "no conversion, 100%"},
  };
  for (const Case &c : cases) {
    std::string out = "<";
    DateFormat(c.format).Append(out, c.date);
    EXPECT_EQ(out, std::string("<") + c.expected) << c.format << " of " << c.date;
  }
  for (const char *refused : {"%z", "%Z", "%Q", "%Y %", "%_d", "%Ey", "%-"}) {
    try {
      DateFormat format(refused);
      ADD_FAILURE() << refused << " is taken";
    } catch (const HostError &e) {
      EXPECT_EQ(e.code(), ExitCode::kUsage);
      EXPECT_NE(std::string(e.what()).find("--date-format: "), std::string::npos) << e.what();
    }
  }
}

// What an export or a schema shows on a terminal: lines and tabs as they
// are, every other control character escaped, also a C1 control whose two
// bytes arrive in two pieces.
TEST(Terminal, ControlCharactersReachATerminalEscaped) {
  struct Case {
    std::vector<std::string> pieces;
    const char *shown;
  } cases[] = {
      {{"a,b\r\nc\td\n"}, "a,b\r\nc\td\n"},
      {{"x\x1b[2Jy"}, "x\\x1b[2Jy"},
      {{"lone\rcr\x7f"}, "lone\\x0dcr\\x7f"},
      {{"\xc2\x9b"
        "31m \xc3\xa9"},
       "\\u009b31m \xc3\xa9"},
      {{"a\xc2",
        "\x9b"
        "b"},
       "a\xc2\\x9bb"},
      {{"a\xc2",
        "\xa9"
        "b"},
       "a\xc2\xa9"
       "b"},
  };
  for (const Case &c : cases) {
    std::string out;
    bool afterLead = false;
    for (const std::string &piece : c.pieces) AppendForTerminal(out, piece, &afterLead);
    EXPECT_EQ(out, c.shown) << c.pieces[0];
  }
}

TEST(Names, OutputNamesAreUniqueAndSafe) {
  UniqueNames names;
  EXPECT_EQ(names.Take("Orders"), "Orders");
  EXPECT_EQ(names.Take("Orders"), "Orders_2");
  EXPECT_EQ(names.Take("ORDERS"), "ORDERS_3") << "case does not make a name new";
  EXPECT_EQ(names.Take("Orders_4"), "Orders_4");
  EXPECT_EQ(names.Take("Orders"), "Orders_5") << "a suffix already taken is passed over";
  EXPECT_EQ(names.Take("", "Table"), "Table");
  EXPECT_EQ(names.Take("", "Table"), "Table_2");
  // Letters of every script: Ärger and ÄRGER, the Greek word with its final
  // sigma and in capitals; an a with diaeresis is no a. Bytes that are not
  // UTF-8 are kept.
  EXPECT_EQ(names.Take("\xC3\x84rger"), "\xC3\x84rger");
  EXPECT_EQ(names.Take("\xC3\x84RGER"), "\xC3\x84RGER_2");
  EXPECT_EQ(names.Take("\xCF\x83\xCE\xBF\xCF\x86\xCF\x8C\xCF\x82"),
            "\xCF\x83\xCE\xBF\xCF\x86\xCF\x8C\xCF\x82");
  EXPECT_EQ(names.Take("\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8C\xCE\xA3"),
            "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8C\xCE\xA3_2");
  EXPECT_EQ(names.Take("\xC3\xA4rger"), "\xC3\xA4rger_3");
  EXPECT_EQ(names.Take("argeR"), "argeR");
  EXPECT_EQ(FoldCase("Not UTF-8: \xFF\xC3"), "not utf-8: \xFF\xC3");

  // The first 256 code points are folded without ICU: each, alone and
  // within a word, folds as ICU folds it.
#ifndef _WIN32
  const UnicodeCallTable &icu = UnicodeCalls();
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap *folding = icu.ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (unsigned code = 0; code < 0x100; ++code) {
    std::string one = code < 0x80 ? std::string(1, static_cast<char>(code))
                                  : std::string{static_cast<char>(0xC0 | (code >> 6)),
                                                static_cast<char>(0x80 | (code & 0x3F))};
    for (const std::string &text : {one, "Ab" + one + "Cd"}) {
      char folded[32];
      status = U_ZERO_ERROR;
      int32_t n = icu.ucasemap_utf8FoldCase(folding, folded, sizeof folded, text.data(),
                                            static_cast<int32_t>(text.size()), &status);
      ASSERT_TRUE(U_SUCCESS(status));
      EXPECT_EQ(FoldCase(text), std::string(folded, static_cast<size_t>(n)))
          << "U+" << std::hex << code;
    }
  }
  icu.ucasemap_close(folding);
#endif

  // A limit on the answer: the name cut where a character begins, before
  // its suffix.
  UniqueNames limited;
  const std::string stem(40, 'x');
  EXPECT_EQ(limited.Take(stem + "\xCE\xB1\xCE\xB2", "Table", 41), stem);
  EXPECT_EQ(limited.Take(stem + "\xCE\xB1\xCE\xB3", "Table", 41), std::string(39, 'x') + "_2");

  struct Case {
    const char *name, *file;
  } cases[] = {
      {"Orders", "Orders"},   {"a/b\\c", "a_b_c"},
      {"..", "__"},           {"", "_"},
      {"x:y*?", "x_y__"},     {"tab\there", "tab_here"},
      {".hidden", "_hidden"}, {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"CON", "_CON"},        {"nul.old", "_nul.old"},
      {"Com7", "_Com7"},      {"COM10", "COM10"},
      {"Console", "Console"},
  };
  for (const Case &c : cases) EXPECT_EQ(FileSafeName(c.name), c.file) << c.name;
  // A long name is cut where a character begins: 200 two-byte letters.
  std::string e;
  for (int i = 0; i < 200; ++i) e += "\xC3\xA9";
  EXPECT_EQ(FileSafeName(e), e.substr(0, 180));
}

}  // namespace

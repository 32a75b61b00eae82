/*
 * Checks dates held as doubles, where the whole part counts days from 30 December 1899 and the
 * fraction gives the time of day. The tests cover building a day number from year, month and day,
 * splitting a value back into fields, and converting to and from text. Building rolls excess
 * months and days over, whereas parsing rejects them, so the two need separate tables of bad
 * input. The last part chains text cutting, number reading, 16-bit rounding and date building to
 * show that they work together on shift sheet texts.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "error_of.h"
#include "platform/checked.h"
#include "platform/date.h"
#include "platform/number_reading.h"
#include "platform/text.h"

using namespace vorel;

namespace {

// Day numbers worked out by hand: 1 Jan 2000 is day 36526, 1 Jan 2007 day 39083.
constexpr double k24Dec2007 = 39440.0;
constexpr double k31Dec1999 = 36525.0;
// 06:30:15 is 23415 of the day's 86400 seconds.
constexpr double kTime063015 = (6 * 3600 + 30 * 60 + 15) / 86400.0;

struct SerialCase {
  std::int32_t year, month, day;
  double expected;
};

// The order matters: first the two-digit year window, then the months, then the days, and the
// range check comes last, on the result. That is why year 10000 with month 0 is accepted as
// December 9999. Days count from 1, so day -36525 of January 2000 is 36526 - 36526 = 0.
TEST(DateSerial, BuildsAndRollsOver) {
  const SerialCase cases[] = {
      {1899, 12, 30, 0.0},
      {1900, 1, 1, 2.0},
      {2007, 12, 24, k24Dec2007},
      {1999, 12, 31, k31Dec1999},
      {2007, 13, 0, 39447.0},   // day 0 of January 2008: 31 December 2007
      {2008, 0, 1, 39417.0},    // month 0: December of the year before
      {2007, 1, 32, 39114.0},   // 1 February 2007
      {2007, -11, 1, 38718.0},  // 1 January 2006
      {2000, 2, 29, 36585.0},
      {2100, 2, 29, 73110.0},   // 2100 is no leap year: 1 March
      {7, 12, 24, k24Dec2007},  // two-digit years: 0..29 -> 2000..2029
      {29, 1, 1, 47119.0},
      {30, 1, 1, 10959.0},  // 30..99 -> 1930..1999
      {99, 12, 31, k31Dec1999},
      {99, 13, 1, 36526.0},  // the window applies to the year given, before the
                             // roll-over
      {100, 1, 1, kMinDate},
      {9999, 12, 31, 2958465.0},
      {10000, 0, 1, 2958435.0},  // 1 December 9999
      {2000, 1, -36525, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(DateSerial(c.year, c.month, c.day), c.expected);
  }
}

// The expected field is unused here. Day 0 of January 100 is one day before the earliest date. The
// arguments near the int limits must end in an error, so intermediate sums may not wrap round into
// the valid range.
TEST(DateSerial, OutsideTheDateRangeRaises6) {
  const SerialCase cases[] = {
      {100, 1, 0, 0},
      {10000, 1, 1, 0},
      {-1, 25, 1, 0},  // year 1 after the roll-over: not windowed, too early
      {2000, 2000000000, 1, 0},
      {2000, -2000000000, 1, 0},
      {2000, 1, INT_MAX, 0},
      {INT_MAX, INT_MAX, INT_MAX, 0},
      {INT_MIN, INT_MIN, INT_MIN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(errorOf([&] { DateSerial(c.year, c.month, c.day); }), err::kOverflow);
  }
}

TEST(CheckedDate, RangeAndNonFiniteValues) {
  EXPECT_EQ(checkedDate(kMinDate), kMinDate);
  EXPECT_EQ(checkedDate(kMaxDate), kMaxDate);
  // Close to day 2958465 neighbouring doubles are less than 1e-9 apart, so adding 1e-6 really
  // gives a value above the limit.
  for (double bad : {kMinDate - 1.0, kMaxDate + 1e-6, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
    EXPECT_EQ(errorOf([&] { checkedDate(bad); }), err::kOverflow) << bad;
}

struct SplitCase {
  double days;
  DateParts expected;
};

TEST(SplitDate, DayAndTimeOfDay) {
  const SplitCase cases[] = {
      {0.0, {1899, 12, 30, 0, 0, 0}},
      {k24Dec2007 + kTime063015, {2007, 12, 24, 6, 30, 15}},
      {k31Dec1999 + 86399.0 / 86400.0, {1999, 12, 31, 23, 59, 59}},
      {-1.25, {1899, 12, 29, 6, 0, 0}},  // before day 0 the fraction still counts forward
      {-0.5, {1899, 12, 30, 12, 0, 0}},
      {0.999999, {1899, 12, 31, 0, 0, 0}},  // rounds into the next day
      {-1.999999, {1899, 12, 30, 0, 0, 0}},
      {k24Dec2007 + 0.4 / 86400.0, {2007, 12, 24, 0, 0, 0}},
      {kMinDate, {100, 1, 1, 0, 0, 0}},
      {2958465.5, {9999, 12, 31, 12, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    DateParts p = splitDate(c.days);
    EXPECT_EQ(p.year, c.expected.year);
    EXPECT_EQ(p.month, c.expected.month);
    EXPECT_EQ(p.day, c.expected.day);
    EXPECT_EQ(p.hour, c.expected.hour);
    EXPECT_EQ(p.minute, c.expected.minute);
    EXPECT_EQ(p.second, c.expected.second);
  }
  EXPECT_EQ(errorOf([] { splitDate(std::numeric_limits<double>::quiet_NaN()); }), err::kOverflow);
  EXPECT_EQ(errorOf([] { splitDate(1e300); }), err::kOverflow);
}

struct TextCase {
  double days;
  const char* text;
};

TEST(DateText, StandardFormsAndTimeOfDay) {
  // A midnight time is left out after a date, and the date is left out for day 0. The value 0.0
  // has neither part to show and is written as a time.
  const TextCase cases[] = {
      {k24Dec2007, "24.12.2007"},
      {k24Dec2007 + kTime063015, "24.12.2007 06:30:15"},
      {0.5, "12:00:00"},
      {0.0, "00:00:00"},
      {-1.25, "29.12.1899 06:00:00"},
      {kMinDate, "01.01.0100"},
  };
  for (const auto& c : cases) EXPECT_EQ(dateToText(c.days), c.text) << c.days;
  // Unlike dateToText, this ignores the day and writes midnight out too.
  EXPECT_EQ(formatTimeOfDay(k24Dec2007 + kTime063015), "06:30:15");
  EXPECT_EQ(formatTimeOfDay(0.75), "18:00:00");
  EXPECT_EQ(formatTimeOfDay(k24Dec2007), "00:00:00");
  EXPECT_EQ(formatTimeOfDay(-1.25), "06:00:00");
}

// Date and time may come in either order with extra blanks around them, and seconds may be
// missing. Two-digit years use the same window as DateSerial, so 1.1.30 is in 1930. Before day 0
// the time is subtracted: 29.12.1899 06:00:00 is -1 - 0.25.
TEST(ParseDate, ReadsDatesTimesAndBoth) {
  const TextCase cases[] = {
      {kTime063015, "06:30:15"},
      {(6 * 3600 + 30 * 60) / 86400.0, "6:30"},
      {k24Dec2007, "24.12.2007"},
      {k24Dec2007, "24.12.07"},
      {k24Dec2007 + kTime063015, "24.12.07 06:30:15"},
      {k24Dec2007 + kTime063015, "  24.12.2007   06:30:15 "},
      {k24Dec2007 + kTime063015, "06:30:15 24.12.2007"},
      {k31Dec1999 + 86399.0 / 86400.0, "31.12.1999 23:59:59"},
      {10959.0, "1.1.30"},
      {-1.25, "29.12.1899 06:00:00"},
      {kMinDate, "01.01.0100"},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(parseDate(c.text), c.days) << c.text;
  // Fields out of range are a type mismatch here, with no roll-over: 29.02.2007 and 24:00:00 both
  // fail. A year has two or four digits, and each part may appear only once.
  for (const char* bad : {"",
                          "  ",
                          "abc",
                          "24.12",
                          "24.12.2007.1",
                          "29.02.2007",
                          "32.01.2007",
                          "00.01.2007",
                          "01.13.2007",
                          "24:00:00",
                          "12:60:00",
                          "12:00:60",
                          "12",
                          "24-12-2007",
                          "24.12.2007 x",
                          "06:30 07:00",
                          "24.12.07 24.12.07",
                          "24.12.099",
                          "24.12.20070",
                          "123:00",
                          "+1:00",
                          "24.12.2007 06:30:15 1",
                          "06:30 24.12:07",
                          "24.12.07 06.30"})
    EXPECT_EQ(errorOf([&] { parseDate(bad); }), err::kTypeMismatch) << '"' << bad << '"';
}

// The round trip holds because these values fall on whole seconds, the finest step the text can
// carry.
TEST(ParseDate, ReadsBackTheStandardText) {
  for (double days : {k24Dec2007, k24Dec2007 + kTime063015, 0.5, -1.25, kMinDate, 2958465.0})
    EXPECT_DOUBLE_EQ(parseDate(dateToText(days)), days) << days;
}

// The shift sheets give time and date as texts; the control cuts them into fields, takes their
// numeric values, rounds them to 16 bits and builds the moment from those.
double momentFromTexts(std::string_view zeit, std::string_view datum, int posTag, int posMonat, int posJahr,
                       int jahrLaenge) {
  // Mid counts from 1, so positions 1, 4 and 7 step over the colons.
  double time = (toInt16(Val(Mid(zeit, 1, 2))) * 3600.0 + toInt16(Val(Mid(zeit, 4, 2))) * 60.0 +
                 toInt16(Val(Mid(zeit, 7, 2)))) /
                86400.0;
  double date = DateSerial(toInt16(Val(Mid(datum, posJahr, jahrLaenge))),
                           toInt16(Val(Mid(datum, posMonat, 2))), toInt16(Val(Mid(datum, posTag, 2))));
  return date + time;
}

// The last four arguments are the start of day, month and year and the length of the year. Length
// 2 yields 7, which DateSerial windows to 2007; length 4 yields 1999 as it stands.
TEST(MomentFromTexts, ShiftSheetExamples) {
  EXPECT_DOUBLE_EQ(momentFromTexts("06:30:15", "24.12.07", 1, 4, 7, 2), k24Dec2007 + kTime063015);
  EXPECT_DOUBLE_EQ(momentFromTexts("23:59:59", "31.12.1999", 1, 4, 7, 4), k31Dec1999 + 86399.0 / 86400.0);
  EXPECT_EQ(dateToText(momentFromTexts("06:30:15", "24.12.07", 1, 4, 7, 2)), "24.12.2007 06:30:15");
  // A short time text: the missing fields are empty and count 0.
  EXPECT_DOUBLE_EQ(momentFromTexts("06:30", "24.12.07", 1, 4, 7, 2), k24Dec2007 + 6.5 / 24.0);
  // A format without a year: position 0 is an invalid argument.
  EXPECT_EQ(errorOf([] { momentFromTexts("06:30:15", "24.12.07", 1, 4, 0, 2); }), err::kInvalidCall);
  // Day 99 rolls over; a five-digit field overflows 16 bits.
  EXPECT_DOUBLE_EQ(momentFromTexts("00:00:00", "99.12.07", 1, 4, 7, 2), k24Dec2007 + 75.0);
  EXPECT_EQ(errorOf([] { momentFromTexts("00:00:00", "24.12.99999", 1, 4, 7, 5); }), err::kOverflow);
}

}  // namespace

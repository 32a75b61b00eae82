/*
 * Checks how a date format becomes character positions and how those positions cut a time text and
 * a date text into a date. ZeitFormat has to run first, because it leaves PosTag, PosMonat,
 * PosJahr and JahrLaenge on the trend for ZeitpunktBilden to use. Unusable input is raised to the
 * caller as a RuntimeError and leaves the journal empty. The final test holds ZeitpunktRechner,
 * which remembers work between rows, to the results of ZeitpunktBilden.
 */
#include <gtest/gtest.h>

#include "acquisition/reload_steps.h"
#include "control/trend.h"
#include "platform/date.h"
#include "support/fake_host.h"

namespace vorel::testing {
namespace {

class TimeFormatTest : public ::testing::Test, public ControlFixtureBase {
 protected:
  // Base classes are constructed before members, so host already exists here.
  Trend trend{host};
};

TEST_F(TimeFormatTest, FormatGivesPositionsOfDayMonthAndYear) {
  struct Case {
    const char* format;
    // Positions count from 1, and 0 means the part does not occur in the format. yearLength is 4
    // with YYYY and otherwise 2, even for the empty format.
    std::int16_t posDay, posMonth, posYear, yearLength;
  };
  const Case cases[] = {
      {"DD.MM.YYYY", 1, 4, 7, 4}, {"dd.mm.yyyy", 1, 4, 7, 4}, {"DD.MM.YY", 1, 4, 7, 2},
      {"YYYY-MM-DD", 9, 6, 1, 4}, {"MM/DD/YY", 4, 1, 7, 2},   {"", 0, 0, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    trend.ZeitFormat(c.format);
    EXPECT_EQ(trend.PosTag, c.posDay);
    EXPECT_EQ(trend.PosMonat, c.posMonth);
    EXPECT_EQ(trend.PosJahr, c.posYear);
    EXPECT_EQ(trend.JahrLaenge, c.yearLength);
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(TimeFormatTest, TimeAndDateTextsMakeADate) {
  struct Case {
    const char* format;
    const char* timeText;
    const char* dateText;
    double expected;
  };
  // Two-digit years are split between centuries: 07 becomes 2007, 30 becomes 1930. Time fields sit
  // at fixed places, so in "6:3" the hour comes from "6:" and gives 6, while the minutes would
  // start at the fourth character, past the end, and count as 0.
  const Case cases[] = {
      {"DD.MM.YY", "06:30:15", "24.12.07", DateSerial(2007, 12, 24) + (6 * 3600 + 30 * 60 + 15) / 86400.0},
      {"DD.MM.YYYY", "23:59:59", "31.12.1999", DateSerial(1999, 12, 31) + 86399 / 86400.0},
      {"DD.MM.YY", "00:00:00", "01.01.30", DateSerial(1930, 1, 1)},
      {"DD.MM.YYYY", "12:00:00", "01.13.2024", DateSerial(2025, 1, 1) + 0.5},  // month 13 rolls over
      {"DD.MM.YYYY", "00:00:00", "00.03.2024", DateSerial(2024, 2, 29)},       // day 0: the day before
      {"DD.MM.YYYY", "6:3", "01.03.2024",
       DateSerial(2024, 3, 1) + 6 / 24.0},  // short fields take what is there
      {"YYYY-MM-DD", "01:02:03", "2024-03-01", DateSerial(2024, 3, 1) + 3723 / 86400.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.timeText) + " " + c.dateText);
    trend.ZeitFormat(c.format);
    EXPECT_NEAR(trend.ZeitpunktBilden(c.timeText, c.dateText), c.expected, 1e-9);
  }
}

TEST_F(TimeFormatTest, UnusableTextsReachTheCaller) {
  // Returns the number of the error raised, or 0 if a date came out. ZeitFormat stands outside the
  // try block, so an error there fails the test rather than passing as a result.
  auto errorOf = [&](const char* format, const std::string& timeText, const std::string& dateText) {
    trend.ZeitFormat(format);
    try {
      trend.ZeitpunktBilden(timeText, dateText);
    } catch (const RuntimeError& e) {
      return e.number();
    }
    return 0;
  };
  EXPECT_EQ(errorOf("DD.MM", "06:00:00", "01.03"), err::kInvalidCall);         // no year position
  EXPECT_EQ(errorOf("DD.MM.YYYY", "06:00:00", "01.03.9E99"), err::kOverflow);  // year beyond 16 bits
  EXPECT_EQ(errorOf("DD.MM.YYYY", "06:00:00", "01.03.9999"), 0);
  // Day and month 99 roll over just as month 13 does, which here leads beyond the year 9999.
  EXPECT_EQ(errorOf("DD.MM.YYYY", "06:00:00", "99.99.9999"), err::kOverflow);  // past the date range
  EXPECT_TRUE(reports().empty());
}

TEST_F(TimeFormatTest, PositionsCountCharacters) {
  trend.ZeitFormat("DD.MM.YYYY");
  // Each of the two leading letters takes two bytes in UTF-8. Counted in characters the minutes
  // start at the fourth place and give 30; counted in bytes they would be cut from the wrong spot.
  // The letters themselves read as hour 0.
  EXPECT_NEAR(trend.ZeitpunktBilden("\xC3\xA4\xC3\xA4:30:00", "01.03.2024"),
              DateSerial(2024, 3, 1) + 30 / 1440.0, 1e-9);
}

// The reload's ZeitpunktBilden for block rows works the date part out once; it gives what
// ZeitpunktBilden gives for every text, also when the texts or the date format change between
// rows, and raises the same errors.
TEST_F(TimeFormatTest, BlockRowsGetWhatZeitpunktBildenGives) {
  struct Case {
    const char* format;
    const char* timeText;
    const char* dateText;
  };
  // The order of the rows is part of the test: the date repeats while the time changes, then the
  // date changes, then the format under the same date text. The row after "DD.MM" shows that a
  // failed date part is not carried over.
  const Case cases[] = {
      {"DD.MM.YYYY", "22:00:01", "01.03.2024"}, {"DD.MM.YYYY", "06:30:15", "01.03.2024"},
      {"DD.MM.YYYY", "6:30:15", "01.03.2024"},  {"DD.MM.YYYY", "06:3", "01.03.2024"},
      {"DD.MM.YYYY", "0x:30:15", "01.03.2024"}, {"DD.MM.YYYY", "06:30:15", "02.03.2024"},
      {"DD.MM.YY", "06:30:15", "02.03.2024"},   {"YYYY-MM-DD", "23:59:59", "1999-12-31"},
      {"DD.MM.YYYY", "ä6:30:15", "01.03.2024"}, {"DD.MM.YYYY", "06:30:15", "0ä.03.2024"},
      {"DD.MM", "06:30:15", "01.03.2024"},      {"DD.MM.YYYY", "06:30:15", "01.03.2024"},
      {"DD.MM.YYYY", "99:99:99", "31.12.9999"},
  };
  // One object serves every row; a new one per row would have nothing remembered to get wrong.
  acquisition::ZeitpunktRechner rechner(trend);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.timeText + " " + c.dateText);
    trend.ZeitFormat(c.format);
    // Results start at 0 and stay there when an error is raised, so the comparison of the values
    // also holds for rows where both calls fail.
    int expectedError = 0, error = 0;
    double expected = 0, got = 0;
    try {
      expected = trend.ZeitpunktBilden(c.timeText, c.dateText);
    } catch (const RuntimeError& e) {
      expectedError = e.number();
    }
    try {
      got = rechner(c.timeText, c.dateText);
    } catch (const RuntimeError& e) {
      error = e.number();
    }
    EXPECT_EQ(error, expectedError);
    // Compared exactly rather than within a tolerance: the remembered date part may not change
    // even the last bit.
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace vorel::testing

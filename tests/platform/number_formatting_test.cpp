/*
 * Checks how numbers become text: in general form, through a format pattern, and as hexadecimal.
 * The decimal and grouping separators are settings that outlive a call, so the tests that change
 * them put the point and comma back for the tests that follow on the same thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "error_of.h"
#include "platform/number_formatting.h"

using namespace vorel;

namespace {

struct TextCase {
  double value;
  const char* expected;
};

// The value is rounded to 15 significant digits and trailing zeros are dropped, which turns 0.1 +
// 0.2 into 0.3. The notation is chosen after rounding: 999999999999999.9 becomes 1E+15, while 1e14
// is still written out. Exponents have at least two digits.
TEST(NumberToText, ShortestFormUpTo15Digits) {
  const TextCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {100.0, "100"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {1e15, "1E+15"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E+15"},
      {1e14, "100000000000000"},
      {1e-5, "0.00001"},
      {1.5e-7, "1.5E-07"},
      {1e-6, "1E-06"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.3"},
      {75.0, "75"},
      {-1e100, "-1E+100"},
      {1.7976931348623157e308, "1.79769313486232E+308"},
      {4.9e-324, "4.94065645841247E-324"},
      {999999999999999.9, "1E+15"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberToText(c.value), c.expected) << c.value;
}

TEST(NumberToText, SingleUsesSevenDigits) {
  EXPECT_EQ(singleToText(0.1f), "0.1");
  EXPECT_EQ(singleToText(1234567.0f), "1234567");
  EXPECT_EQ(singleToText(12345678.0f), "1.234568E+07");
  EXPECT_EQ(singleToText(-1470.0f), "-1470");
}

TEST(NumberToText, DecimalSeparatorIsPerThread) {
  setDecimalSeparator(',');
  EXPECT_EQ(numberToText(-2.5), "-2,5");
  EXPECT_EQ(numberToText(1.5e-7), "1,5E-07");
  std::string other;
  // The new thread starts with the point and does not inherit the comma. Joining before the
  // comparison makes sure the string is complete.
  std::thread([&] { other = numberToText(2.5); }).join();
  EXPECT_EQ(other, "2.5");
  setDecimalSeparator('.');
  EXPECT_EQ(numberToText(-2.5), "-2.5");
}

struct FormatCase {
  double value;
  const char* pattern;
  const char* expected;
};

// Up to three sections serve positive, negative and zero values, and a negative section supplies
// its own sign: -5 with "0;(0)" gives (5). A # shows no digit for a zero, yet the decimal
// separator stays, as in "1.". A result rounded to zero loses its minus.
TEST(FormatNumber, Patterns) {
  const FormatCase cases[] = {
      {1234.5, "0", "1235"},  // halves away from zero
      {2.5, "0", "3"},
      {-2.5, "0", "-3"},
      {1234.5, "#,##0.00", "1,234.50"},
      {1234567.891, "#,##0.00", "1,234,567.89"},
      {123.0, "#,##0", "123"},
      {0.5, "#", "1"},
      {0.4, "#", ""},
      {-3.0, "0", "-3"},
      {1200.0, "0.0", "1200.0"},
      {45.0, "00", "45"},
      {7.0, "000", "007"},
      {12345.0, "00", "12345"},
      {1.005, "0.00", "1.01"},  // rounded on the digits shown, not the binary value
      {0.125, "0.00", "0.13"},
      {0.5, "#.00", ".50"},
      {1.0, "0.##", "1."},
      {1.5, "0.##", "1.5"},
      {1.25, "0.0#", "1.25"},
      {1.2, "0.0#", "1.2"},
      {9.999, "0.00", "10.00"},
      {60.0, "0 s", "60 s"},
      {5.0, "\"t=\"0", "t=5"},
      {5.0, "\\#0", "#5"},
      {0.25, "0%", "25%"},
      {1234567.0, "0,", "1235"},  // a trailing comma divides by 1000
      {-0.4, "0", "0"},
      {-5.0, "0;(0)", "(5)"},
      {0.0, "0;(0);\"zero\"", "zero"},
      {1300.0, "", "1300"},
      {0.1, "", "0.1"},
      {1e20, "0", "100000000000000000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatNumber(c.value, c.pattern), c.expected) << c.value << " \"" << c.pattern << '"';
}

// In the pattern the point and comma keep their roles whatever the settings; only the output
// changes.
TEST(FormatNumber, SeparatorsFollowTheSettings) {
  setDecimalSeparator(',');
  setGroupingSeparator('.');
  EXPECT_EQ(formatNumber(1234.5, "#,##0.00"), "1.234,50");
  setDecimalSeparator('.');
  setGroupingSeparator(',');
}

TEST(FormatNumber, BadInputDoesNotCrash) {
  EXPECT_EQ(formatNumber(std::numeric_limits<double>::quiet_NaN(), "0"),
            numberToText(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(formatNumber(1.5, "\"unclosed"), "unclosed");
  EXPECT_EQ(formatNumber(1.5, "\\"), "");
  // Three commas divide by 1000 three times, so 1e308 becomes 1e299.
  EXPECT_EQ(formatNumber(1e308, "0,,,.0"), formatNumber(1e299, "0.0"));
  // One digit, the separator and 400 decimals make 402 characters.
  EXPECT_EQ(formatNumber(1.0, "0." + std::string(400, '0')).size(), 402u);
}

TEST(Hex, CapitalsWithoutLeadingZeros) {
  EXPECT_EQ(Hex(0), "0");
  EXPECT_EQ(Hex(31), "1F");
  EXPECT_EQ(Hex(0xFFFFFFFFu), "FFFFFFFF");
  EXPECT_EQ(Hex(0x00FF8000u), "FF8000");
}

}  // namespace

/*
 * Checks two ways of reading numbers from text. Val takes what it can from the start and gives 0
 * when there is no number, while parseNumber demands that the whole text be one number and raises
 * 13 otherwise. Both raise 6 when the number is too large.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "error_of.h"
#include "platform/number_reading.h"

using namespace vorel;

namespace {

struct ValCase {
  const char* text;
  double expected;
};

// Blanks are skipped even between digits, but a carriage return ends the reading. An incomplete
// exponent is ignored. Hexadecimal and octal values that fit 16 bits are read as signed 16-bit
// numbers, so &HFFFF is -1 while &H10000 is 65536.
TEST(Val, ReadsTheLeadingNumber) {
  const ValCase cases[] = {
      {"  12.5e1x", 125.0}, {"&H1F", 31.0},
      {"&h1f", 31.0},       {"&O17", 15.0},
      {" 1 2 3", 123.0},    {"-3.5D2", -350.0},
      {"abc", 0.0},         {"", 0.0},
      {"12abc", 12.0},      {"1,5", 1.0},
      {".5", 0.5},          {"-.5", -0.5},
      {"5.", 5.0},          {".", 0.0},
      {"-", 0.0},           {"+7", 7.0},
      {"- 7", -7.0},        {"--7", 0.0},
      {"1.2.3", 1.2},       {"1e", 1.0},
      {"1e+", 1.0},         {"2E-1", 0.2},
      {"\t\n42\n", 42.0},   {"\r42", 0.0},
      {"06", 6.0},          {"0000.0001", 0.0001},
      {"1e-999", 0.0},      {"&H", 0.0},
      {"&HG", 0.0},         {"&X1", 0.0},
      {"&HFFFF", -1.0},     {"&H8000", -32768.0},
      {"&H10000", 65536.0}, {"&HFFFFFFFF", -1.0},
      {"&O177777", -1.0},   {"&O8", 0.0},
      {"-&H10", 0.0},       {"& H 1 F", 31.0},
      {"0.1", 0.1},         {"123456789012345678", 123456789012345678.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Val(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Val, NeverGivesNegativeZero) {
  // Negative zero compares equal to zero, so only the sign bit can tell them apart.
  EXPECT_FALSE(std::signbit(Val("-0")));
}

TEST(Val, OverflowingNumbersRaise6) {
  EXPECT_EQ(errorOf([] { Val("1e999"); }), 6);
  EXPECT_EQ(errorOf([] { Val("1e99999999999999999999"); }), 6);
  EXPECT_EQ(errorOf([] { Val(std::string(400, '9')); }), 6);
  EXPECT_EQ(errorOf([] { Val("&H100000000"); }), 6);
  EXPECT_EQ(errorOf([] { Val("1.7976931348623157e308"); }), 0);
  // The value is 1e-101: digits and exponent must be weighed together, since neither alone decides
  // the range.
  EXPECT_EQ(errorOf([] { Val("0." + std::string(400, '0') + "1e300"); }), 0);
}

TEST(ParseNumber, AcceptsOnlyAWholeNumber) {
  const ValCase good[] = {{"42", 42.0}, {"  -2.5 ", -2.5}, {"1e3", 1000.0},  {"1D3", 1000.0}, {"+.5", 0.5},
                          {"5.", 5.0},  {"&H1F", 31.0},    {"\t7\r\n", 7.0}, {"0.000", 0.0}};
  for (const auto& c : good) EXPECT_DOUBLE_EQ(parseNumber(c.text), c.expected) << c.text;
  for (const char* bad : {"", " ", "abc", "12abc", "1 2", "1,5", "1e", "1e+", ".", "-", "&H", "1.2.3", "- 1"})
    EXPECT_EQ(errorOf([&] { parseNumber(bad); }), 13) << '"' << bad << '"';
  EXPECT_EQ(errorOf([] { parseNumber("1e999"); }), 6);
}

}  // namespace

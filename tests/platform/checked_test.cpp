/*
 * Checks the rounding, range limits and error numbers of the numeric conversions, the checked
 * arithmetic and the array with declared bounds. Expected failures go through errorOf, which runs
 * a lambda and turns a RuntimeError into its number, or into 0 when the call returns normally, so
 * a failure compares like a plain integer. The rounding tests walk tables in which the overflow
 * flag selects whether the error number or the converted value is compared. The last test catches
 * the exception itself, because errorOf would drop its description and source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "error_of.h"
#include "platform/checked.h"
#include "platform/fixed_array.h"

using namespace vorel;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct RoundCase {
  double value;
  std::int32_t expected;  // ignored when overflow
  bool overflow;
};

// The range is checked on the rounded value: 32767.4 becomes 32767 and fits, while 32767.5 is a
// tie whose even neighbour is 32768. At the lower end -32768.5 ties to the even -32768 and passes,
// but -32768.6 goes to -32769.
TEST(Conversion, ToInt16RoundsHalfToEvenAndChecksRange) {
  const RoundCase cases[] = {
      {2.5, 2, false},           {3.5, 4, false},         {-2.5, -2, false},       {-3.5, -4, false},
      {0.5, 0, false},           {1.5, 2, false},         {2.4999, 2, false},      {2.5001, 3, false},
      {-0.4, 0, false},          {32766.5, 32766, false}, {32767.4, 32767, false}, {32767.5, 0, true},
      {-32768.5, -32768, false}, {-32768.6, 0, true},     {-32769.0, 0, true},     {1e10, 0, true},
      {kNaN, 0, true},           {kInf, 0, true},         {-kInf, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    if (c.overflow) {
      EXPECT_EQ(errorOf([&] { toInt16(c.value); }), err::kOverflow);
    } else {
      EXPECT_EQ(toInt16(c.value), c.expected);
    }
  }
}

TEST(Conversion, ToInt32RoundsHalfToEvenAndChecksRange) {
  const RoundCase cases[] = {
      {2.5, 2, false},          {-2.5, -2, false},
      {40000.5, 40000, false},  {2147483647.4, 2147483647, false},
      {2147483647.5, 0, true},  {-2147483648.5, std::numeric_limits<std::int32_t>::min(), false},
      {-2147483648.6, 0, true}, {kNaN, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    if (c.overflow) {
      EXPECT_EQ(errorOf([&] { toInt32(c.value); }), err::kOverflow);
    } else {
      EXPECT_EQ(toInt32(c.value), c.expected);
    }
  }
}

TEST(Conversion, ToSingleOverflowsOutsideFloatRange) {
  EXPECT_EQ(toSingle(1.5), 1.5f);
  // The largest float is about 3.4028e38, so this value still fits and 3.5e38 does not.
  EXPECT_EQ(toSingle(3.4e38), 3.4e38f);
  EXPECT_EQ(errorOf([] { toSingle(3.5e38); }), err::kOverflow);
  EXPECT_EQ(errorOf([] { toSingle(-1e300); }), err::kOverflow);
}

TEST(CheckedArithmetic, RaisesOverflowInsteadOfWrapping) {
  EXPECT_EQ(add16(32000, 767), 32767);
  EXPECT_EQ(errorOf([] { add16(32000, 768); }), err::kOverflow);
  EXPECT_EQ(sub16(-32000, 768), -32768);
  EXPECT_EQ(errorOf([] { sub16(-32000, 769); }), err::kOverflow);
  EXPECT_EQ(add32(2147483600, 47), 2147483647);
  EXPECT_EQ(errorOf([] { add32(2147483600, 48); }), err::kOverflow);
  EXPECT_EQ(errorOf([] { sub32(std::numeric_limits<std::int32_t>::min(), 1); }), err::kOverflow);
  // 46340 is the largest integer whose square fits: 46341 squared is 2147488281, above 2147483647.
  EXPECT_EQ(mul32(46340, 46340), 2147395600);
  EXPECT_EQ(errorOf([] { mul32(46341, 46341); }), err::kOverflow);
  EXPECT_EQ(errorOf([] { mul32(-65536, 32768); }), 0);  // exactly the lowest value
  EXPECT_EQ(errorOf([] { checked16(40000); }), err::kOverflow);
  EXPECT_EQ(errorOf([] { checked32(std::int64_t{1} << 31); }), err::kOverflow);
}

TEST(CheckedArithmetic, DivisionByZeroAndNonFiniteResults) {
  EXPECT_EQ(divide(7.0, 2.0), 3.5);
  EXPECT_EQ(errorOf([] { divide(1.0, 0.0); }), err::kDivisionByZero);
  EXPECT_EQ(errorOf([] { divide(-1.0, 0.0); }), err::kDivisionByZero);
  // Zero by zero counts as an overflow; the division error is kept for a nonzero dividend.
  EXPECT_EQ(errorOf([] { divide(0.0, 0.0); }), err::kOverflow);
  EXPECT_EQ(errorOf([] { divide(1e308, 1e-308); }), err::kOverflow);
  // Qualified because the C library's math header may declare a global finite as well.
  EXPECT_EQ(vorel::finite(2.0), 2.0);
  EXPECT_EQ(errorOf([] { vorel::finite(kInf); }), err::kOverflow);
  EXPECT_EQ(errorOf([] { vorel::finite(kNaN); }), err::kOverflow);
}

TEST(FixedArray, BoundsAreTheDeclaredOnes) {
  FixedArray<int, 1, 5> a;
  for (int i = 1; i <= 5; ++i) a(i) = i * 10;
  EXPECT_EQ(a(1), 10);
  EXPECT_EQ(a(5), 50);
  EXPECT_EQ(errorOf([&] { a(0); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(errorOf([&] { a(6); }), err::kSubscriptOutOfRange);
  // The const reference extends the temporary's life to the end of the test and forces access
  // through the const operator.
  const FixedArray<int, 0, 27>& shifts = FixedArray<int, 0, 27>{};
  EXPECT_EQ(shifts(27), 0);
  EXPECT_EQ(errorOf([&] { shifts(-1); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(errorOf([&] { shifts(28); }), err::kSubscriptOutOfRange);
}

TEST(RuntimeErrorType, CarriesNumberDescriptionAndSource) {
  try {
    raiseError(err::kSubscriptOutOfRange);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 9);
    EXPECT_EQ(e.description(), "Subscript out of range");
    EXPECT_EQ(e.source(), "VorelTrend");
  }
}

}  // namespace

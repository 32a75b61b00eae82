/*
 * Holds two quick ways of rounding a double to a 32-bit integer against slower references, in both
 * the result and the refusal. The first test sets roundToInt32 beside toInt32, and the second then
 * relies on roundToInt32 to judge roundedQuotient. Seeds are fixed, so a failure recurs, and
 * operands print in hexfloat, which shows the exact double.
 */
#include "chart/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/error.h"

namespace vorel {
namespace {

// Heights are rounded by the conversion instruction: it must round as toInt32 does, halves to even,
// and refuse exactly what toInt32 refuses.
TEST(Rounding, ConversionRoundsAsToInt32) {
  std::mt19937_64 rng(23);
  // 0.49999999999999994 is the double just below 0.5: adding 0.5 and truncating would wrongly give
  // 1. At the upper limit, halves to even takes 2147483647.5 to 2147483648, which no longer fits,
  // while -2147483648.5 goes to -2147483648, which does.
  std::vector<double> values = {0.0,           -0.0,          0.5,
                                -0.5,          1.5,           -1.5,
                                2.5,           -2.5,          0.49999999999999994,
                                1e-300,        -1e-300,       1999999999.5,
                                -1999999999.5, 2e9,           -2e9,
                                2147483647.0,  2147483647.4,  2147483647.5,
                                -2147483648.0, -2147483648.5, -2147483649.0,
                                1e300,         -1e300,        HUGE_VAL,
                                -HUGE_VAL,     std::nan("")};
  for (int k = -3000; k <= 3000; ++k) {
    const double half = k + 0.5;
    values.insert(values.end(), {half, std::nextafter(half, -HUGE_VAL), std::nextafter(half, HUGE_VAL)});
  }
  for (int k = 0; k < 200000; ++k) {
    // This span reaches past the 32-bit limits, so refusals are drawn as well as results.
    values.push_back(std::uniform_real_distribution<double>(-3e9, 3e9)(rng));
    values.push_back(std::uniform_real_distribution<double>(-400.0, 400.0)(rng));
  }
  for (double w : values) {
    std::int32_t fast = 0;
    const bool ok = vorel::roundToInt32(w, fast);
    try {
      const std::int32_t exact = toInt32(w);
      ASSERT_TRUE(ok) << std::hexfloat << w;
      ASSERT_EQ(fast, exact) << std::hexfloat << w;
    } catch (const RuntimeError&) {
      ASSERT_FALSE(ok) << std::hexfloat << w;
    }
  }
}

// The multiplying shortcut against the quotient it stands for, where the two lie closest: quotients
// at and beside halves, for spans whose reciprocals are inexact.
TEST(Rounding, MultiplyingByTheReciprocalRoundsAsTheQuotient) {
  std::mt19937_64 rng(29);
  // The reciprocal of 4.9e-324 overflows to infinity, so there the shortcut cannot rest on the
  // product alone.
  std::vector<double> divisors = {1.0, 3.0, 7.0, 100.0, 0.1, 1e-300, -3.0, 1e300, 4.9e-324};
  for (int k = 0; k < 40; ++k) divisors.push_back(std::uniform_real_distribution<double>(-1e4, 1e4)(rng));
  std::vector<double> quotients = {0.0, 1e9, -1e9, 2.1e9, -2.1e9, 1e300, HUGE_VAL, -HUGE_VAL, std::nan("")};
  for (int k = -600; k <= 600; ++k) quotients.push_back(k + 0.5);
  for (int k = 0; k < 2000; ++k) quotients.push_back(std::uniform_real_distribution<double>(-3e9, 3e9)(rng));
  for (double divisor : divisors) {
    const double reciprocal = 1.0 / divisor;
    for (double q : quotients) {
      const double middle = q * divisor;
      for (double m : {middle, std::nextafter(middle, -HUGE_VAL), std::nextafter(middle, HUGE_VAL)}) {
        std::int32_t fast = 0, exact = 0;
        const double h = m / divisor;
        // For divisor 1e300 and quotient 1e9 the product is infinite and must be refused, yet its
        // lower neighbour, about 1.8e308, divides to about 1.8e8 and must be accepted.
        const bool expected = std::isfinite(h) && vorel::roundToInt32(h, exact);
        ASSERT_EQ(chart::roundedQuotient(m, divisor, reciprocal, fast), expected)
            << std::hexfloat << m << " / " << divisor;
        if (expected) {
          ASSERT_EQ(fast, exact) << std::hexfloat << m << " / " << divisor;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorel

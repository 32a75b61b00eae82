#include "chart/value_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Every length across the vector widths and their tails, with a NaN nowhere or at each position,
// and with extremes that the runs before have already gathered; for each way of reducing.
TEST(ValueRange, ExtremesAndNaNAtEveryPositionAndLength) {
  const auto rangeWideners = vorel::chart::rangeWideners();
  EXPECT_GE(rangeWideners.size(), 1u);
  for (std::size_t r = 0; r <= rangeWideners.size(); ++r) {
    // The last round goes through the choice made for this processor.
    auto widenRange = r < rangeWideners.size() ? rangeWideners[r] : &vorel::chart::widenRange;
    std::mt19937 rng(17);
    const double inf = std::numeric_limits<double>::infinity();
    for (std::int32_t n = 0; n <= 40; ++n) {
      std::vector<double> w(static_cast<std::size_t>(n));
      for (double& v : w) v = static_cast<double>(rng() % 20001) / 100.0 - 100.0;
      for (auto [startMin, startMax] : {std::pair{inf, -inf}, std::pair{-5.0, 5.0}}) {
        double expectedMin = startMin, expectedMax = startMax;
        for (double v : w) expectedMin = std::min(expectedMin, v), expectedMax = std::max(expectedMax, v);
        double vmin = startMin, vmax = startMax;
        ASSERT_TRUE(widenRange(w.data(), n, vmin, vmax)) << n;
        EXPECT_EQ(vmin, expectedMin) << n;
        EXPECT_EQ(vmax, expectedMax) << n;
        for (std::int32_t k = 0; k < n; ++k) {
          std::vector<double> withNaN = w;
          withNaN[static_cast<std::size_t>(k)] = std::nan("");
          double a = startMin, b = startMax;
          EXPECT_FALSE(widenRange(withNaN.data(), n, a, b)) << r << ": " << n << " NaN at " << k;
        }
      }
    }
  }
}

}  // namespace

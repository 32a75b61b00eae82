#pragma once
// Rounded quotients without a failure path, for the fast build and the direct strokes.
//
// Contract: where toInt32 would give a result, this gives the same one (nearest, halves to even);
// where it would raise, it returns false. It runs in the default rounding mode, which nothing
// here changes.
#include <cmath>
#include <cstdint>

#include "platform/checked.h"
#include "platform/clear_rounding.h"

namespace vorel::chart {

// roundToInt32(m / divisor), by a multiply with the reciprocal (1 / divisor) where that is exact;
// elsewhere the quotient itself decides. False where the quotient is not finite or roundToInt32
// would fail.
inline bool roundedQuotient(double m, double divisor, double reciprocal, std::int32_t& r) {
  int p = 0;
  if (roundedClearOfHalf(m, reciprocal, p)) {
    r = p;
    return true;
  }
  const double h = m / divisor;
  return std::isfinite(h) && roundToInt32(h, r);
}

}  // namespace vorel::chart

#pragma once
// Rounding without a failure path, for the fast build and the direct strokes.
//
// Contract: where toInt32 would give a result, these give the same one (nearest, halves to even);
// where it would raise, they return false. Both run in the default rounding mode, which nothing
// here changes.
#include <cmath>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/checked.h"
#include "platform/clear_rounding.h"

namespace vorel::chart {

// The nearest 32-bit integer, halves to even, as toInt32 rounds; false where toInt32 would raise.
// Inside the range the conversion instruction rounds exactly so, without a library call.
inline bool roundToInt32(double h, std::int32_t& r) {
#ifdef __SSE2__
  if (h > -2e9 && h < 2e9) {
    r = _mm_cvtsd_si32(_mm_set_sd(h));
    return true;
  }
#endif
  const double x = roundHalfEven(h);
  if (!(x >= -2147483648.0 && x <= 2147483647.0)) return false;
  r = static_cast<std::int32_t>(x);
  return true;
}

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

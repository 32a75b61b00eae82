#pragma once
#include <cmath>

namespace vorel {

// floor(value * inverse + 0.5), where value * inverse stands for the quotient value / divisor with
// inverse = 1 / divisor. The product and the quotient differ by a few units in the last place, far
// less than the margin kept here from the next half, so both round alike: true with the result
// when the product lies clear of that margin, false (the quotient must decide) within it and for
// far or non-finite values.
inline bool roundedClearOfHalf(double value, double inverse, int& result) {
  const double s = value * inverse + 0.5;
  if (!(std::fabs(s) < 1e9)) return false;
  // Truncation and its exact remainder; below zero one step down, where f + 1 may round, but only
  // to a neighbour, and never across the margin's bounds, which are doubles.
  int p = static_cast<int>(s);
  double f = s - static_cast<double>(p);
  if (f < 0) {
    --p;
    f += 1.0;
  }
  const double margin = (std::fabs(s) + 1.0) * 0x1p-40;
  if (!(f > margin && f < 1.0 - margin)) return false;
  result = p;
  return true;
}

}  // namespace vorel

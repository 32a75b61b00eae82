#pragma once
// The chart's value-to-pixel map, written once for the step-wise plotting and its fast paths:
// the pixel column of a position, the height of a value, and the twips of both.
//
// Every step that the runtime checks (an overflow, a division by zero, a result too large for a
// float) goes through a policy: `Raising` raises as the runtime does, for the step-wise
// reference, and `Refusing` returns false instead, so that a fast path leaves the entry to the
// reference. Between the checks both run the same arithmetic, so their results agree bit for bit.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

#include "chart/rounding.h"
#include "platform/checked.h"
#include "platform/error.h"

namespace vorel::chart {

struct Raising {
  static bool finite(double v) {
    vorel::finite(v);
    return true;
  }
  static bool quotient(double a, double b, double& r) {
    r = vorel::divide(a, b);
    return true;
  }
  static bool single(double v, float& f) {
    f = toSingle(v);
    return true;
  }
};

struct Refusing {
  static bool finite(double v) { return std::isfinite(v); }
  // Refuses every result that is not finite, also where the runtime would pass it on: the
  // reference then decides.
  static bool quotient(double a, double b, double& r) {
    r = a / b;
    return std::isfinite(r);
  }
  static bool single(double v, float& f) {
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) return false;
    f = static_cast<float>(v);
    return true;
  }
};

// Columns of positions as Spalte maps them: floor(position x BreitePixel / ZeitBreite). The
// product is taken in 64 bits; the reference checks first that it fits 32.
struct ColumnMap {
  static constexpr std::int64_t kMinPos = std::numeric_limits<std::int32_t>::min();
  static constexpr std::int64_t kEndPos = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;

  std::int16_t BreitePixel;
  double ZeitBreite;

  // Without a check: for ZeitBreite that usableZeitBreite accepts, the quotient is finite.
  double of(std::int64_t pos) const {
    return std::floor(static_cast<double>(pos * BreitePixel) / ZeitBreite);
  }
  template <class Check>
  bool of(std::int64_t pos, double& X) const {
    double q;
    if (!Check::quotient(static_cast<double>(pos * BreitePixel), ZeitBreite, q)) return false;
    X = std::floor(q);
    return true;
  }

  // The first position whose column is at least `target`. The column rises with the position, so
  // the bound is exact.
  std::int64_t firstWith(double target) const {
    if (BreitePixel == 0) return target <= 0 ? kMinPos : kEndPos;
    double estimate = std::ceil(target * ZeitBreite / BreitePixel);
    std::int64_t e = !(estimate > static_cast<double>(kMinPos)) ? kMinPos
                     : estimate >= static_cast<double>(kEndPos) ? kEndPos
                                                                : static_cast<std::int64_t>(estimate);
    int steps = 0;
    while (e > kMinPos && of(e - 1) >= target && ++steps < 64) --e;
    while (e < kEndPos && of(e) < target && ++steps < 128) ++e;
    if (steps >= 64) {  // a poor estimate: bisect
      std::int64_t lo = kMinPos, hi = kEndPos;
      while (lo < hi) {
        std::int64_t mid = lo + (hi - lo) / 2;
        if (of(mid) >= target)
          hi = mid;
        else
          lo = mid + 1;
      }
      e = lo;
    }
    assert(e == kMinPos || of(e - 1) < target);
    assert(e == kEndPos || of(e) >= target);
    return e;
  }
};

// Heights as Hoehe computes them: (v - ScalaMin) x HoehePixel / Spanne.
struct HeightMap {
  double ScalaMin, Spanne, HoehePixel;

  template <class Check>
  bool of(double v, double& h) const {
    double m;
    return numerator<Check>(v, m) && Check::quotient(m, Spanne, h);
  }
  bool of(double v, double& h) const { return of<Refusing>(v, h); }
  // roundToInt32 of the height, by roundedQuotient with the reciprocal of Spanne; false where a
  // step would raise.
  bool roundedOf(double v, double reciprocal, std::int32_t& r) const {
    double m;
    return numerator<Refusing>(v, m) && roundedQuotient(m, Spanne, reciprocal, r);
  }

 private:
  template <class Check>
  bool numerator(double v, double& m) const {
    const double d = v - ScalaMin;
    if (!Check::finite(d)) return false;
    m = d * HoehePixel;
    return Check::finite(m);
  }
};

// The twips inside Grafik of a full-scale column X and of a height h, as XTwips and YTwips give them.
template <class Check>
bool xTwipsOf(double StartPixel, double X, float tppX, float& twips) {
  return Check::single((X - StartPixel) * tppX, twips);
}
template <class Check>
bool yTwipsOf(float grafikHeight, double h, float tppY, float& twips) {
  const double v = grafikHeight - h * tppY;
  return Check::finite(v) && Check::single(v, twips);
}

}  // namespace vorel::chart

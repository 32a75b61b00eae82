#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "chart/geometry.h"
#include "platform/checked.h"
#include "platform/clear_rounding.h"
#include "services/handler.h"

namespace vorel::chart {

// The working buffer of one trend: slots 0 to PunktMax, n points in use (n is the index of the
// last point once building is done, -1 for none). Slots beyond the points keep what they held.
struct Punkte {
  Punkte() = default;
  // Fresh slots in the buffer that a trend drawn before has left (taken, so `vorrat` is empty).
  explicit Punkte(std::vector<Punkt>& vorrat) : slots() {
    slots.swap(vorrat);
    slots.assign(501, Punkt{});
  }
  std::vector<Punkt> slots = std::vector<Punkt>(501);
  std::int32_t PunktMax = 500;
  std::int32_t n = 0;
};

// The nearest 32-bit integer, halves to even, as toInt32 rounds; false where toInt32 would raise.
// Inside the range the conversion instruction rounds exactly so (in the default rounding mode,
// which nothing here changes), without a library call.
inline bool rundeInt32(double h, std::int32_t& r) {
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

// rundeInt32(m / spanne), by a multiply with the reciprocal `kehrwert` (1 / spanne) where that is
// exact; elsewhere the quotient itself decides. False where the quotient is not finite or
// rundeInt32 would fail.
inline bool gerundeterQuotient(double m, double spanne, double kehrwert, std::int32_t& r) {
  int p = 0;
  if (roundedClearOfHalf(m, kehrwert, p)) {
    r = p;
    return true;
  }
  const double h = m / spanne;
  return std::isfinite(h) && rundeInt32(h, r);
}

struct Bauauftrag {
  int t = 0;
  const Geometrie* g = nullptr;
  double ScalaMin = 0.0;
  double Spanne = 0.0;
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// Builds the points of entries a..b step by step, each step under the handler.
void bauePunkteSchrittweise(const Trend& tr, Handler& h, const Bauauftrag& auftrag, Punkte& punkte);

// The same points without a single failure possible, reading only what each entry needs; false
// (and the buffer unusable) when some step would fail, so that the caller builds step by step.
bool bauePunkteSchnell(Trend& tr, const Bauauftrag& auftrag, Punkte& punkte);

}  // namespace vorel::chart

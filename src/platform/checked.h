#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/error.h"

// Checked arithmetic and conversions of the runtime: a result outside the type's range raises
// "Overflow" instead of wrapping, and floating division by zero raises instead of giving infinity.
namespace vorel {

// Round to nearest, halves to the even neighbour (the current rounding mode of IEEE arithmetic).
inline double roundHalfEven(double v) {
  return std::nearbyint(v);
}

inline std::int16_t toInt16(double v) {
  double r = roundHalfEven(v);
  if (!(r >= -32768.0 && r <= 32767.0)) raiseError(err::kOverflow);
  return static_cast<std::int16_t>(r);
}

inline std::int32_t toInt32(double v) {
  double r = roundHalfEven(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) raiseError(err::kOverflow);
  return static_cast<std::int32_t>(r);
}

// toInt32 without a failure path, for the fast paths: the same result where toInt32 gives one,
// false where it would raise. Inside the range the conversion instruction rounds exactly so (the
// default rounding mode, which nothing here changes), without a library call.
inline bool roundToInt32(double v, std::int32_t& r) {
#ifdef __SSE2__
  if (v > -2e9 && v < 2e9) {
    r = _mm_cvtsd_si32(_mm_set_sd(v));
    return true;
  }
#endif
  const double x = roundHalfEven(v);
  if (!(x >= -2147483648.0 && x <= 2147483647.0)) return false;
  r = static_cast<std::int32_t>(x);
  return true;
}

inline float toSingle(double v) {
  if (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
    raiseError(err::kOverflow);
  return static_cast<float>(v);
}

inline std::int16_t checked16(std::int32_t v) {
  if (v < -32768 || v > 32767) raiseError(err::kOverflow);
  return static_cast<std::int16_t>(v);
}

inline std::int32_t checked32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    raiseError(err::kOverflow);
  return static_cast<std::int32_t>(v);
}

inline std::int16_t add16(std::int16_t a, std::int16_t b) {
  return checked16(std::int32_t{a} + b);
}
inline std::int16_t sub16(std::int16_t a, std::int16_t b) {
  return checked16(std::int32_t{a} - b);
}
inline std::int32_t add32(std::int32_t a, std::int32_t b) {
  return checked32(std::int64_t{a} + b);
}
inline std::int32_t sub32(std::int32_t a, std::int32_t b) {
  return checked32(std::int64_t{a} - b);
}
inline std::int32_t mul32(std::int32_t a, std::int32_t b) {
  return checked32(std::int64_t{a} * b);
}

// Floating division: x / 0 raises "Division by zero", 0 / 0 raises "Overflow"; a non-finite
// result of finite operands raises "Overflow".
inline double divide(double a, double b) {
  if (b == 0.0) raiseError(a == 0.0 || std::isnan(a) ? err::kOverflow : err::kDivisionByZero);
  double r = a / b;
  if (!std::isfinite(r) && std::isfinite(a) && std::isfinite(b)) raiseError(err::kOverflow);
  return r;
}

// A floating result that must be finite (the runtime raises on overflow to infinity or NaN).
inline double finite(double v) {
  if (!std::isfinite(v)) raiseError(err::kOverflow);
  return v;
}

}  // namespace vorel

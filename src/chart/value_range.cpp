#include "chart/value_range.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VOREL_VALUE_RANGE_AVX2 1
#endif

namespace vorel::chart {

namespace {

bool widenRangeScalar(const double* w, std::int32_t n, double& vmin, double& vmax) {
  for (std::int32_t i = 0; i < n; ++i) {
    const double v = w[i];
    if (v != v) return false;
    vmin = v < vmin ? v : vmin;
    vmax = v > vmax ? v : vmax;
  }
  return true;
}

#ifdef VOREL_VALUE_RANGE_AVX2
// x86-64 always has SSE2.
bool widenRangeSse2(const double* w, std::int32_t n, double& vmin, double& vmax) {
  std::int32_t i = 0;
  if (n >= 8) {
    __m128d mn0 = _mm_set1_pd(vmin), mn1 = mn0, mx0 = _mm_set1_pd(vmax), mx1 = mx0;
    __m128d nan = _mm_setzero_pd();
    for (; i + 4 <= n; i += 4) {
      const __m128d a = _mm_loadu_pd(w + i), b = _mm_loadu_pd(w + i + 2);
      nan = _mm_or_pd(nan, _mm_cmpunord_pd(a, b));  // either of them NaN
      mn0 = _mm_min_pd(mn0, a);
      mn1 = _mm_min_pd(mn1, b);
      mx0 = _mm_max_pd(mx0, a);
      mx1 = _mm_max_pd(mx1, b);
    }
    if (_mm_movemask_pd(nan) != 0) return false;
    alignas(16) double lo[2], hi[2];
    _mm_store_pd(lo, _mm_min_pd(mn0, mn1));
    _mm_store_pd(hi, _mm_max_pd(mx0, mx1));
    vmin = std::min(lo[0], lo[1]);
    vmax = std::max(hi[0], hi[1]);
  }
  return widenRangeScalar(w + i, n - i, vmin, vmax);
}

__attribute__((target("avx2"))) bool widenRangeAvx2(const double* w, std::int32_t n, double& vmin,
                                                    double& vmax) {
  if (n < 8) return widenRangeScalar(w, n, vmin, vmax);
  __m256d mn0 = _mm256_set1_pd(vmin), mn1 = mn0, mx0 = _mm256_set1_pd(vmax), mx1 = mx0;
  __m256d nan = _mm256_setzero_pd();
  // The last eight values once more from n - 8 on: extremes do not mind values seen twice, and the
  // run's end needs no loop of its own.
  for (std::int32_t i = 0;; i += 8) {
    if (i + 8 > n) i = n - 8;
    const __m256d a = _mm256_loadu_pd(w + i), b = _mm256_loadu_pd(w + i + 4);
    nan = _mm256_or_pd(nan, _mm256_cmp_pd(a, b, _CMP_UNORD_Q));
    mn0 = _mm256_min_pd(mn0, a);
    mn1 = _mm256_min_pd(mn1, b);
    mx0 = _mm256_max_pd(mx0, a);
    mx1 = _mm256_max_pd(mx1, b);
    if (i + 8 == n) break;
  }
  const bool clean = _mm256_movemask_pd(nan) == 0;
  if (clean) {
    alignas(32) double lo[4], hi[4];
    _mm256_store_pd(lo, _mm256_min_pd(mn0, mn1));
    _mm256_store_pd(hi, _mm256_max_pd(mx0, mx1));
    vmin = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
    vmax = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
  }
  // Code without the vector extension that runs next would stall on the upper halves.
  _mm256_zeroupper();
  return clean;
}

bool hasAvx2() {
  __builtin_cpu_init();  // may run before the constructors that would have done it
  return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

std::vector<RangeWidener> rangeWideners() {
  std::vector<RangeWidener> r{widenRangeScalar};
#ifdef VOREL_VALUE_RANGE_AVX2
  r.push_back(widenRangeSse2);
  if (hasAvx2()) r.push_back(widenRangeAvx2);
#endif
  return r;
}

bool widenRange(const double* w, std::int32_t n, double& vmin, double& vmax) {
#ifdef VOREL_VALUE_RANGE_AVX2
  static const RangeWidener widener = hasAvx2() ? widenRangeAvx2 : widenRangeSse2;
  return widener(w, n, vmin, vmax);
#else
  return widenRangeScalar(w, n, vmin, vmax);
#endif
}

}  // namespace vorel::chart

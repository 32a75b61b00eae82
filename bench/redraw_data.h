#pragma once
// The recorded data of the redraw benchmark, generated deterministically so that the control and
// its peer draw the same series: 21 shifts of 144,000 rows, a row being one sample of one of five
// trends, i.e. one sample per second per trend over 8-hour shifts.
#include <cstdint>
#include <functional>

namespace redraw_data {

inline constexpr int kTrends = 5;
inline constexpr int kShifts = 21;
inline constexpr std::int32_t kShiftSeconds = 28800;
inline constexpr std::int32_t kSpan = kShifts * kShiftSeconds;  // 604,800 seconds

struct Sample {
  std::int32_t seconds;
  double value;
  std::int16_t status;  // 68 opens each shift, 66 marks a rare error
};

// Calls `sink(trend, sample)` for every entry of every trend in store order.
inline void generate(const std::function<void(int, const Sample&)>& sink) {
  for (int t = 1; t <= kTrends; ++t) {
    std::uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(t);
    double value = 50;
    for (int s = 0; s < kShifts; ++s) {
      const std::int32_t shiftStart = s * kShiftSeconds;
      sink(t, Sample{shiftStart, 0.0, 68});
      for (std::int32_t k = 0; k < kShiftSeconds; ++k) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        value += static_cast<double>(static_cast<std::int64_t>(x % 2001) - 1000) / 1000.0;
        if (value < 5) value = 5;
        if (value > 95) value = 95;
        const bool isError = x % 50000 == 0;
        sink(t, Sample{shiftStart + k, isError ? 0.0 : value, static_cast<std::int16_t>(isError ? 66 : 0)});
      }
    }
  }
}

}  // namespace redraw_data

#pragma once
// The recorded data of the redraw benchmark, generated deterministically so that the control and
// its peer draw the same series: five trends over 8-hour shifts, positions in seconds. The default
// size is 21 shifts at one sample a second (about 605,000 entries per trend); the large one is 28
// shifts at ten samples a second (about 8 million), where ten entries share each second.
// With copies > 1, each ordinary sample of the one-a-second series is stored that many times: the
// entries grow, the picture stays that of the series.
#include <cstdint>
#include <functional>

namespace redraw_data {

inline constexpr int kTrends = 5;
inline constexpr std::int32_t kShiftSeconds = 28800;

struct Size {
  int shifts = 21;
  int perSecond = 1;
  int copies = 1;
  std::int32_t span() const { return shifts * kShiftSeconds; }
  std::int64_t entriesPerTrend() const {
    return std::int64_t{shifts} * (1 + std::int64_t{kShiftSeconds} * perSecond * copies);
  }
  // Spelt out: the peer is built as C++17.
  bool operator==(const Size& o) const {
    return shifts == o.shifts && perSecond == o.perSecond && copies == o.copies;
  }
};

inline constexpr int kShifts = 21;
inline constexpr std::int32_t kSpan = kShifts * kShiftSeconds;  // 604,800 seconds

struct Sample {
  std::int32_t seconds;
  double value;
  std::int16_t status;  // 68 opens each shift, 66 marks a rare error
};

// Calls `sink(trend, sample)` for every entry of every trend in store order.
inline void generate(const Size& size, const std::function<void(int, const Sample&)>& sink) {
  for (int t = 1; t <= kTrends; ++t) {
    std::uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(t);
    double value = 50;
    for (int s = 0; s < size.shifts; ++s) {
      const std::int32_t shiftStart = s * kShiftSeconds;
      sink(t, Sample{shiftStart, 0.0, 68});
      for (std::int32_t k = 0; k < kShiftSeconds * size.perSecond; ++k) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        value += static_cast<double>(static_cast<std::int64_t>(x % 2001) - 1000) / 1000.0;
        if (value < 5) value = 5;
        if (value > 95) value = 95;
        const bool isError = x % 50000 == 0;
        const Sample sample{shiftStart + k / size.perSecond, isError ? 0.0 : value,
                            static_cast<std::int16_t>(isError ? 66 : 0)};
        for (int copy = 0; copy < (isError ? 1 : size.copies); ++copy) sink(t, sample);
      }
    }
  }
}

inline void generate(const std::function<void(int, const Sample&)>& sink) {
  generate(Size{}, sink);
}

}  // namespace redraw_data

#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "control/trend.h"

namespace vorel {

// The samples the control holds, ordered by their position on the axis, for reading values at a
// position and over a window without drawing. The order is rebuilt only when the store, a fill
// position or the axis field (seconds or cycles) changed, so that following the pointer costs a
// binary search per trend.
class TrendSamples {
 public:
  explicit TrendSamples(const Trend& trend) : trend_(trend) {}

  struct Sample {
    std::int32_t entry = 0;
    Datensatz record;
  };
  // The sample in force at a position: the one with the greatest position at or before it (the
  // later entry of equal positions). Empty before the first sample.
  std::optional<Sample> atOrBefore(int trend, double position);

  struct Summary {
    int count = 0;  // ordinary samples from `from` to `to`, both included
    double min = 0.0, max = 0.0, mean = 0.0;
  };
  Summary summary(int trend, double from, double to);

  // The samples of a trend from `from` to `to` (both included), in axis order.
  std::vector<Sample> between(int trend, double from, double to);

  // The newest sample of a trend (the last stored), if any.
  std::optional<Sample> newest(int trend);

  // Positions as the plot reads them: Takte when `cycles`, else Sekunden.
  void setCycles(bool cycles);
  // Error rows (57, 66) stored out of order, at their shift's start, read at the position of the
  // sample before them, where the explained marks draw them.
  void setErrorRowsInPlace(bool inPlace);

 private:
  struct Ordered {
    std::vector<std::int32_t> positions;  // ascending
    std::vector<std::int32_t> entries;    // store entry of each position
    std::uint64_t generation = ~0ull;
    std::int32_t zeiger = -1;
    bool cycles = false;
    bool errorRowsInPlace = false;
  };
  const Ordered& ordered(int trend);
  Sample sample(int trend, std::int32_t entry) const;

  const Trend& trend_;
  bool cycles_ = false;
  bool errorRowsInPlace_ = false;
  std::array<Ordered, 5> ordered_;
};

// Ordinary samples carry a value; shift starts (68) and the error marks 57 and 66 do not.
bool carriesValue(std::int16_t status);

}  // namespace vorel

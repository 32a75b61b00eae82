#pragma once
#include <cstdint>

#include "control/trend.h"

namespace vorel::chart {

// The trend whose range labels the value axis: SkalaTrend where it names a trend, else the
// reference trend (which may itself be out of range; its failures are the labels' to report).
std::int16_t scaleTrendNumber(const Trend& tr);
// SkalaTrend names a trend, so the value labels show its unit and colour.
bool scaleTrendChosen(const Trend& tr);
// The most characters of a unit that the bottom value label shows.
constexpr std::int32_t kMaxUnitChars = 8;

}  // namespace vorel::chart

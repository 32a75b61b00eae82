#pragma once
// Which status marks the chart draws (MarkenStil), for the chart and for what the host shows
// beside it.
#include "control/trend.h"

namespace vorel::chart {

enum class MarkStyle { Control, Hatched, Tinted };
inline MarkStyle markStyle(const Trend& tr) {
  return tr.MarkenStil == 1   ? MarkStyle::Hatched
         : tr.MarkenStil == 2 ? MarkStyle::Tinted
                              : MarkStyle::Control;
}

// Hatch spacing and the narrowest band in pixels; the share of the error colour in a tinted band
// in percent (a hatched band is tinted half as much under its hatch).
constexpr int kHatchStep = 6;
constexpr int kMinBandPixels = 3;
constexpr int kTintPercent = 30;

}  // namespace vorel::chart

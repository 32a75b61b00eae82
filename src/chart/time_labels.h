#pragma once
#include <cstdint>

#include "control/trend.h"
#include "services/handler.h"

namespace vorel::chart {

// The time labels of the shift view: cycles (mode 2) or clock times (mode 1) of the window's ends.
void setShiftViewLabels(Trend& tr, Handler& h, std::int16_t Schicht);
// The time labels of the rolling view: how far each position lies before the span's right end.
void setRollingViewLabels(Trend& tr, Handler& h);

}  // namespace vorel::chart

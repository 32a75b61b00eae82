#pragma once
#include "control/trend.h"

namespace vorel {

// Bookkeeping of the plotting that the instance state table does not name.
struct Trend::ChartState {
  int plotDepth = 0;  // DatenAnzeigen calls on the stack
};

}  // namespace vorel

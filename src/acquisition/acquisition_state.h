#pragma once
#include "control/trend.h"

namespace vorel {

// Bookkeeping of the reload cycle that the instance state table does not name.
struct Trend::AcquisitionState {
  int runningReloads = 0;  // NeuEinlesen calls on the stack
};

}  // namespace vorel

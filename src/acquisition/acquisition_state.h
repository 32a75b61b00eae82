#pragma once
#include <cstdint>

#include "control/trend.h"

namespace vorel {

// Bookkeeping of the reload cycle that the instance state table does not name.
struct Trend::AcquisitionState {
  int runningReloads = 0;        // NeuEinlesen calls on the stack
  bool reloadPending = false;    // a shift change arrived while a reload was running beneath it
  std::int32_t rowsTaken = 0;    // rows the last DatenInFeld call took from its reply
  std::int64_t fastRows = 0;     // rows DatenInFeld's fast path took, for tests that compare the paths
  bool carefulRowsOnly = false;  // every data row through DatenInFeld's steps (tests compare the paths)
};

}  // namespace vorel

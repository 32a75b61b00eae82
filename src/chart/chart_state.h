#pragma once
#include <cstdint>
#include <vector>

#include "control/trend.h"

namespace vorel {

// What one chunk of a trend's entries looks like, so that a redraw over unchanged data can find
// its range by bisection and read only positions and values where nothing is special.
struct ChunkSummary {
  std::int32_t sortedPrefix = 0;  // leading entries whose positions never decrease
  std::int32_t cleanPrefix = 0;   // leading entries that are ordinary samples (status 0, not empty)
  std::int32_t first = 0;         // position of the first entry
  std::int32_t lastSorted = 0;    // position of entry sortedPrefix - 1
};

struct PositionSummaries {
  std::uint64_t generation = 0;  // of the store they describe; 0 = none
  std::vector<ChunkSummary> chunks;
};

// Bookkeeping of the plotting that the instance state table does not name.
struct Trend::ChartState {
  int plotDepth = 0;  // DatenAnzeigen calls on the stack
  // Counts every start of a new picture (an empty chart or a plotting call). A plotting call that
  // finds it changed after letting messages through was overtaken by a nested one and stops, so
  // that it never draws its old window over the newer picture.
  std::uint64_t pictureEpoch = 0;
  // Per trend 1..5 and position field (seconds, cycles).
  PositionSummaries summaries[6][2];
};

}  // namespace vorel

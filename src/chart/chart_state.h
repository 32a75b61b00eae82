#pragma once
#include <cstdint>

#include "chart/points_ahead.h"
#include "chart/redraw_caches.h"
#include "control/trend.h"

namespace vorel {

// Bookkeeping of the plotting that the instance state table does not name.
struct Trend::ChartState {
  // Counts every start of a new picture (an empty chart or a plotting call). A plotting call that
  // finds it changed after letting messages through was overtaken by a nested one and stops, so
  // that it never draws its old window over the newer picture.
  std::uint64_t pictureEpoch = 0;
  chart::RedrawCaches caches;
  // Draws every curve stroke through the guarded steps, as the reference for the direct ones.
  bool guardedStrokesOnly = false;
  // Builds the trends' points on other cores; off, every trend builds its own, as the
  // reference.
  bool pointsAhead = true;
  // The shortest range worth it: a short one (a reload's block) is built sooner than a worker wakes.
  std::int32_t aheadMinRange = 16 * SampleStore::kChunkSize;
  chart::PointsAhead ahead;
};

}  // namespace vorel

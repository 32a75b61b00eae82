#pragma once
// The fast build of a trend's points: what buildPointsStepwise builds, without a step that can
// fail, reading only what each entry needs.
//
// Contract: true with the step-wise build's points, field for field, and the slot after the last
// point zeroed; false (the buffer then unusable) wherever a step of the step-wise build would
// fail, so that the caller builds step by step instead. It lets no messages through, so the store
// cannot change under it and the stop check is asked once, before the first entry.
//
// Invariants it relies on, asserted in debug builds:
// - a chunk summary is read only while it matches the store's generations (summaries.h);
// - positions never decrease within a chunk's sorted prefix;
// - the column of a position never decreases with the position, so that a column's entries in a
//   sorted run lie between the column's first position and the next column's.
#include <functional>

#include "chart/points.h"
#include "chart/redraw_caches.h"

namespace vorel::chart {

bool buildPointsFast(const SampleStore& store, const PointRequest& request, RedrawCaches& caches,
                     const std::function<bool()>& stopRequested, Punkte& P);

}  // namespace vorel::chart

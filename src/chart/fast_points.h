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

// A long build split where columns begin, its parts built side by side. Where the positions of
// a..b never decrease, a part from the first entry of a column to the entry before the first of
// a later column gives exactly the whole build's points of those columns: the whole build closes
// the open column there anyway, and the columns before the cut know nothing of the entries after
// it. The carried point belongs to the first part, and no cut lies at or before its column.
//
// Up to parts - 1 columns, ascending, into cuts, where entries a..b of `request` can be cut in
// about even spans of columns; the number of cuts. The point carried in, if any, is *carried.
int cutColumns(const SampleStore& store, const PointRequest& request, const Punkt* carried, int parts,
               double* cuts);
// The first entry from..last whose position is `at` or more, or last + 1, where the positions of
// from..last never decrease: by the summaries' first positions and a search in one chunk.
std::int32_t firstEntryAt(const SampleStore& store, const PositionSummaries& s, int t, bool cycles,
                          std::int32_t from, std::int32_t last, std::int64_t at);
// The points of entries a..b of `request`, one part of a cut build, into out (no slot after the
// last): false where the whole build would fail. Reads the summaries only where they hold for the
// store as it is and writes nothing shared but `starts`, so that parts run side by side.
bool buildPointsPart(const SampleStore& store, const PointRequest& request, const PositionSummaries& s,
                     ColumnStartTable& starts, const Punkt* carried, std::vector<Punkt>& out);

}  // namespace vorel::chart

/*
 * Compares the state each cache was computed under with the current one, drops what no longer
 * matches and records the new state, so repeating a call drops nothing more.
 */
#include "chart/redraw_caches.h"

namespace vorel::chart {

void RedrawCaches::dropStale(const SampleStore& store) {
  if (storeResetGeneration != store.resetGeneration()) {
    storeResetGeneration = store.resetGeneration();
    for (auto& trend : summaries)
      for (PositionSummaries& s : trend) {
        s.chunks.clear();
        s.describedLast = -1;
      }
  }
  if (storeGeneration != store.generation()) {
    storeGeneration = store.generation();
    // The chunks stay; -1 only marks the remembered answers as unknown.
    for (auto& trend : summaries)
      for (PositionSummaries& s : trend) s.askedFrom = s.askedLast = s.describedLast = -1;
  }
}

void RedrawCaches::dropStale(std::int16_t BreitePixel, double ZeitBreite) {
  columnStarts.keepFor(BreitePixel, ZeitBreite);
}

bool RedrawCaches::dropStale(const StrokeScale& now) {
  StrokeScale& was = strokePixels.scale;
  const bool columns = now.tppX != was.tppX || now.surfaceTppX != was.surfaceTppX ||
                       now.startPixel != was.startPixel || strokePixels.columns.size() != now.columns;
  // Fresh columns have NaN in X, which equals no column, so none passes for mapped.
  if (columns) strokePixels.columns.assign(now.columns, StrokePixelTables::Column{});
  if (now.grafikHeight != was.grafikHeight || now.tppY != was.tppY || now.surfaceTppY != was.surfaceTppY ||
      strokePixels.rows.size() != now.rows)
    strokePixels.rows.assign(now.rows, StrokePixelTables::kUnmapped);
  // Must follow both comparisons, which need the old scale.
  was = now;
  return columns;
}

}  // namespace vorel::chart

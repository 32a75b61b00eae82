#pragma once
// Status marks that explain themselves (MarkenStil 1 and 2): a value error is a band from its
// sample to the trend's next one, through which the curves stay visible; a row error is a dashed
// marker line; a shift start is a thin line, and where nothing was recorded before it the chart
// shows a neutral "no data" hatch instead of the error colour.
#include <cstdint>

#include "chart/mark_style.h"
#include "chart/points.h"
#include "control/trend.h"
#include "platform/surface.h"
#include "services/handler.h"

namespace vorel::chart {

// Error rows sit at their shift's start in the store, although they were recorded after the
// sample before them: each takes the previous point's column, and a row error (66) holds that
// point's level, so that the curve goes on through it. A value error (57) keeps its own level,
// which its band hides.
void placeErrorPoints(Punkte& P);

// One point's mark, with x coordinates in twips of Grafik: the point's own, the next point's
// (or the right edge after the last point) and whether the closing call draws to the edge.
struct MarkPlace {
  std::int16_t status = 0;
  bool rolling = false;
  bool last = false;       // no point follows in this call
  bool closing = false;    // Abschluss
  float x = 0, xNext = 0;  // xNext is unused after the last point
  float W = 0, H = 0;
};
void drawExplainedMark(const Trend& tr, Handler& h, Surface& g, const MarkPlace& at, double& Fehlerbeginn);

// The raster operations, exposed for the tests: a band of FarbeFehler from pixel column x1 to x2
// (both included, at least kMinBandPixels wide) over the whole height, tinted, and hatched in the
// hatched style; the neutral hatch; the dashed line.
void errorBand(Surface& g, MarkStyle style, int x1, int x2, std::uint32_t colour, std::uint32_t grafikBack);
void noDataHatch(Surface& g, int x1, int x2, std::uint32_t colour);
void dashedLine(Surface& g, int x, std::uint32_t colour);

}  // namespace vorel::chart

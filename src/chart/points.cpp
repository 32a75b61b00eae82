/*
 * Turns entries a to b, in order, into pixel points, skipping empty ones and folding a point into
 * its predecessor when both share a column. P.n counts points during the loop and ends as the last
 * index.
 */
#include "chart/points.h"

#include "platform/checked.h"

namespace vorel::chart {

void buildPointsStepwise(const Trend& tr, Handler& h, const PointRequest& request, Punkte& P) {
  const PlotGeometry& g = *request.g;
  for (std::int32_t e = request.a; e <= request.b; ++e) {
    if (h.when([&] { return tr.abortRequested(); })) break;
    Datensatz d;
    if (h.when([&] {
          d = tr.Daten.get(request.t, e);
          return d.Zeitpunkt == 0.0 && d.Status == 0;  // empty
        }))
      continue;
    // With PunktMax 500, n = 498 already grows the buffer to 1001 slots.
    if (P.n + 2 >= P.PunktMax) {
      P.PunktMax += 500;
      P.slots.resize(static_cast<std::size_t>(P.PunktMax) + 1);
    }
    Punkt& q = P.slots[static_cast<std::size_t>(P.n)];
    h([&] { q.X = spalte(g, g.cycles ? d.Takte : d.Sekunden); });
    h([&] { q.Y = hoehe(g, request.ScalaMin, request.Spanne, d.Wert); });
    h([&] { q.Status = d.Status; });
    h([&] { q.YMin = q.YMax = toInt32(q.Y); });
    // Merge into the previous point of the same column, unless that one has a status.
    if (P.n > 0) {
      Punkt& v = P.slots[static_cast<std::size_t>(P.n) - 1];
      const bool apart = request.errorsApart && (q.Status == 57 || q.Status == 66);
      if (q.X == v.X && v.Status == 0 && !apart) {
        if (q.YMin < v.YMin) v.YMin = q.YMin;
        if (q.YMax > v.YMax) v.YMax = q.YMax;
        v.Y = q.Y;
        // An ordinary sample gives up its slot, as the increment below cancels this; a sample with
        // a status stays as its own point too.
        if (q.Status == 0) --P.n;
      }
    }
    ++P.n;
  }
  --P.n;
}

}  // namespace vorel::chart

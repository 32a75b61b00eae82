#include <cmath>
#include <cstdint>
#include <vector>

#include "chart/chart_state.h"
#include "chart/direct_strokes.h"
#include "chart/fast_points.h"
#include "chart/geometry.h"
#include "chart/marks.h"
#include "chart/points.h"
#include "chart/summaries.h"
#include "chart/time_labels.h"
#include "platform/checked.h"
#include "services/handler.h"
#include "services/module_state.h"

namespace vorel {

using namespace chart;

namespace {

std::uint32_t colour(std::int32_t c) {
  return static_cast<std::uint32_t>(c);
}

// What every trend of one call of DatenAnzeigen draws with.
struct PlotCall {
  Trend& tr;
  Handler& h;
  const PlotGeometry& geo;
  const ModuleState& m;
  const Bereich& bereich;
  bool Abschluss;
  bool emptyShift;  // the shift view's shift spans nothing yet
  std::uint64_t epoch;

  bool stopRequested() {
    return h.when([&] { return tr.abortRequested(); });
  }
  // A nested plotting call has started a newer picture while messages went through.
  bool overtaken() const { return tr.chart_->pictureEpoch != epoch; }
};

// Lends the point buffer back to the next trend on every way out of one; only a buffer of a usual
// size is kept.
struct PointPoolReturn {
  ~PointPoolReturn() {
    if (pool.capacity() == 0 && slots.capacity() <= 4096) pool.swap(slots);
  }
  std::vector<Punkt>& pool;
  std::vector<Punkt>& slots;
};

// The points of one trend: built ahead on another core or fast where nothing can fail, else step
// by step from the same start (the carried point, if any). The fast build asks for a stop once.
void buildPoints(PlotCall& c, const PointRequest& request, Punkte& P) {
  if (c.tr.chart_->ahead.take(
          request, [&] { return c.tr.abortRequested(); }, P))
    return;
  const Punkt carried = P.slots[0];
  const std::int32_t nCarried = P.n;
  if (buildPointsFast(
          c.tr.Daten, request, c.tr.chart_->caches, [&] { return c.tr.abortRequested(); }, P))
    return;
  P = Punkte();
  P.slots[0] = carried;
  P.n = nCarried;
  buildPointsStepwise(c.tr, c.h, request, P);
}

// Drawing the points of one trend; returns the point counter where drawing stopped, or -1 when
// the call was overtaken and must stop at once.
class PointDrawing {
 public:
  PointDrawing(PlotCall& c, int t, Punkte& P)
      : c_(c),
        P_(P),
        g_(c.tr.Grafik.surface()),
        Farbe_(colour(c.tr.Vorgabe(t).Farbe)),
        FarbeFehler_(colour(c.tr.Eigenschaften.FarbeFehler)),
        Fehlerbeginn_(c.tr.Fehlerbeginn(t)),
        pixels_(c.tr.chart_->caches, c.geo, c.m, c.tr.Grafik),
        direct_(pixels_, g_, Farbe_, c.geo.rolling, Fehlerbeginn_) {}

  std::int32_t run() {
    const bool rolling = c_.geo.rolling;
    const bool guardedOnly = c_.tr.chart_->guardedStrokesOnly;
    std::int32_t m = 0;
    for (; m <= P_.n; ++m) {
      if (c_.stopRequested()) break;
      const std::int16_t status = pt(m).Status;
      if (explained_)
        explainedMark(m, status);
      else
        statusMark(m, status);
      // An explained value error's band stands for its strokes.
      if (!(explained_ && status == 57) && (guardedOnly || !direct_.draw(P_, m, status)))
        curveStrokes(m, status);
      if (rolling) {
        c_.h([&] { c_.tr.DoEvents(); });
        if (c_.overtaken()) return -1;
      }
    }
    return m;
  }

  // Extends the last value to the right edge; both checks are made and both may draw.
  void closingStroke(std::int32_t m) {
    Trend& tr = c_.tr;
    const std::int32_t n = P_.n;
    if (c_.Abschluss && m > 0 && pt(m - 1).Status == 0 && tr.Eigenschaften.SchichtNummer != 1)
      c_.h([&] { g_.line(x(m - 1), y(pt(m - 1).Y), tr.Grafik.width(), y(pt(m - 1).Y), Farbe_); });
    if (!c_.geo.rolling && c_.Abschluss && m - 1 == n && n >= 0 && pt(n).Status == 0)
      c_.h([&] { g_.line(x(n), y(pt(n).Y), tr.Grafik.width(), y(pt(n).Y), Farbe_); });
  }

 private:
  Punkt& pt(std::int32_t k) { return P_.slots[static_cast<std::size_t>(k)]; }
  float x(std::int32_t k) { return xTwips(c_.geo, pt(k).X, c_.m.TwipsProPixelX); }
  float y(double height) { return yTwips(c_.tr.Grafik.height(), height, c_.m.TwipsProPixelY); }
  float W() const { return c_.tr.Grafik.width(); }
  float H() const { return c_.tr.Grafik.height(); }

  void explainedMark(std::int32_t m, std::int16_t status) {
    if (status != 57 && status != 66 && status != 68) return;
    const bool last = m >= P_.n;
    MarkPlace at{status, c_.geo.rolling, last, c_.Abschluss, x(m), last ? W() : x(m + 1), W(), H()};
    drawExplainedMark(c_.tr, c_.h, g_, at, Fehlerbeginn_);
  }

  // Bands for 57 and 68 up to the next point (or, closing, to the right edge), a line for 66.
  void statusMark(std::int32_t m, std::int16_t status) {
    Handler& h = c_.h;
    const std::int32_t n = P_.n;
    const bool rolling = c_.geo.rolling;
    if (status == 57 || (status == 68 && rolling)) {
      if (rolling) {
        if (m < n) {
          h([&] { g_.box(Fehlerbeginn_, 0, x(m + 1), H(), FarbeFehler_); });
          h([&] { Fehlerbeginn_ = x(m + 1); });
        } else if (c_.Abschluss) {
          h([&] { g_.box(Fehlerbeginn_, 0, W(), H(), FarbeFehler_); });
          h([&] { Fehlerbeginn_ = W(); });
        }
      } else if (m < n) {
        h([&] { g_.box(0, 0, x(m + 1), H(), FarbeFehler_); });
      } else if (c_.Abschluss) {
        h([&] { g_.box(0, 0, W(), H(), FarbeFehler_); });
      }
    } else if (status == 66) {
      // The column's twips once: a line over the whole height for each error of a long range.
      float xm = 0;
      bool mapped = false;
      h([&] {
        xm = x(m);
        mapped = true;
        g_.line(xm, 0, xm, H(), FarbeFehler_);
      });
      if (rolling) h([&] { Fehlerbeginn_ = mapped ? xm : x(m); });
    } else if (status == 68) {
      if (m < n)
        h([&] { g_.box(x(m), 0, x(m + 1), H(), FarbeFehler_); });
      else if (c_.Abschluss)
        h([&] { g_.box(x(m), 0, W(), H(), FarbeFehler_); });
    }
  }

  // The join to the previous level and the vertical and horizontal stroke, each step guarded.
  void curveStrokes(std::int32_t m, std::int16_t status) {
    Handler& h = c_.h;
    const std::int32_t n = P_.n;
    const bool rolling = c_.geo.rolling;
    if (m > 0 && pt(m - 1).Status != 68 && pt(m - 1).Status != 57) {  // unless the level before was a band
      if (pt(m).YMin > pt(m - 1).Y) h([&] { pt(m).YMin = toInt32(pt(m - 1).Y); });
      if (pt(m).YMax < pt(m - 1).Y) h([&] { pt(m).YMax = toInt32(pt(m - 1).Y); });
    }
    if (pt(m).YMin != pt(m).YMax && status != 68) {
      h([&] { g_.line(x(m), y(pt(m).YMin), x(m), y(pt(m).YMax), Farbe_); });
      if (rolling) h([&] { Fehlerbeginn_ = x(m); });
    }
    if (pt(m + 1).X != 0 && m < n && status != 68) {
      h([&] { g_.line(x(m), y(pt(m).Y), x(m + 1) + c_.m.TwipsProPixelX, y(pt(m).Y), Farbe_); });
      if (rolling) h([&] { Fehlerbeginn_ = x(m + 1) + c_.m.TwipsProPixelX; });
    }
  }

  PlotCall& c_;
  Punkte& P_;
  Surface& g_;
  const std::uint32_t Farbe_, FarbeFehler_;
  double& Fehlerbeginn_;
  const bool explained_ = markStyle(c_.tr) != MarkStyle::Control;
  StrokePixels pixels_;
  DirectStrokes direct_;
};

// The trend steps for trend t; false when the call was overtaken and must stop at once.
bool plotTrend(PlotCall& c, int t) {
  Trend& tr = c.tr;
  Handler& h = c.h;
  RedrawCaches& caches = tr.chart_->caches;
  Punkte P(caches.pointPool);
  const PointPoolReturn poolReturn{caches.pointPool, P.slots};
  double Spanne = 0;
  h([&] { Spanne = finite(tr.Vorgabe(t).ScalaMax - tr.Vorgabe(t).ScalaMin); });
  if (h.when([&] { return tr.Eigenschaften.TrendAktiv(t) == 0; })) return true;
  if (tr.LetzterPunkt(t).X != -9999) {
    P.slots[0] = tr.LetzterPunkt(t);
    P.n = 1;
  }

  // Refused before the search: without a usable window, or with a position beyond the 32-bit
  // column products, the search would never end. A shift that has only just begun has no span
  // to draw on yet; that is an empty chart, not a failure, or every shift start would bring one
  // report per trend and plotting call.
  if (!usableZeitBreite(c.geo.ZeitBreite)) {
    if (!c.emptyShift) h.report(RuntimeError(err::kInvalidCall));
    return true;
  }
  VisibleRange range;
  bool found = false;
  tr.chart_->ahead.settle(t, caches, tr.Daten);
  h([&] {
    range = visibleEntries(tr, t, c.geo, c.bereich.Von(t), c.bereich.Bis(t));
    found = true;
  });
  if (!found) return true;
  if (c.geo.rolling) setRollingViewLabels(tr, h);

  const bool explained = markStyle(tr) != MarkStyle::Control;
  buildPoints(c, PointRequest{t, &c.geo, tr.Vorgabe(t).ScalaMin, Spanne, range.a, range.b, explained}, P);
  if (explained) placeErrorPoints(P);
  PointDrawing drawing(c, t, P);
  const std::int32_t m = drawing.run();
  if (m < 0) return false;
  drawing.closingStroke(m);
  if (P.n >= 0) tr.LetzterPunkt(t) = P.slots[static_cast<std::size_t>(P.n)];
  return true;
}

// Hands the points of the trends to other cores, each to be built while the trends before it are
// drawn; each trend takes them only where its own request matches.
void startPointsAhead(PlotCall& c) {
  Trend& tr = c.tr;
  if (!tr.chart_->pointsAhead || !usableZeitBreite(c.geo.ZeitBreite)) return;
  try {
    RedrawCaches& caches = tr.chart_->caches;
    const bool explained = markStyle(tr) != MarkStyle::Control;
    caches.dropStale(tr.Daten);
    for (int t = 1; t <= 5; ++t) {
      if (tr.Eigenschaften.TrendAktiv(t) == 0) continue;
      const double Spanne = tr.Vorgabe(t).ScalaMax - tr.Vorgabe(t).ScalaMin;
      if (!std::isfinite(Spanne) ||
          std::int64_t{c.bereich.Bis(t)} - c.bereich.Von(t) < tr.chart_->aheadMinRange)
        continue;
      const Punkt carried = tr.LetzterPunkt(t);
      tr.chart_->ahead.start(
          tr, caches,
          PointsAhead::Ask{t, c.geo, tr.Vorgabe(t).ScalaMin, Spanne, c.bereich.Von(t), c.bereich.Bis(t),
                           explained, carried, carried.X != -9999, c.Abschluss ? tr.Zeiger(t) : -1});
    }
  } catch (...) {  // the trends meet it themselves and report it where they would
  }
}

// Gives back what the builds ahead own on every way out of a plotting call.
struct PointsAheadFinish {
  ~PointsAheadFinish() { tr.chart_->ahead.finishAll(tr.chart_->caches, tr.Daten); }
  Trend& tr;
};

// Describes every chunk that holds entries of an active trend, for the position field of the view.
void describeStored(Trend& tr, bool cycles) {
  for (int t = 1; t <= 5; ++t) {
    if (tr.Eigenschaften.TrendAktiv(t) == 0) continue;
    const std::int32_t last = tr.Zeiger(t);
    if (last < kSummaryMinRange || tr.chart_->ahead.described(t, last, tr.Daten)) continue;
    describeChunks(tr.Daten, summaries(tr.chart_->caches, tr.Daten, t, cycles), t, cycles, last);
  }
}

}  // namespace

void Trend::DatenAnzeigen(const Bereich& bereich, std::int16_t Schicht, Boolean Abschluss) {
  Handler h("DatenAnzeigen # ");
  const std::uint64_t epoch = ++chart_->pictureEpoch;
  // A nested call: the builds of the call it interrupts end here, and that one builds its own.
  chart_->ahead.finishAll(chart_->caches, Daten);

  // Line width, size in pixels, then the view's span, labels and window.
  PlotGeometry geo;
  h([&] { Grafik.setDrawWidth(1); });
  h([&] { geo.BreitePixel = breitePixel(*this); });
  h([&] { geo.HoehePixel = hoehePixel(*this); });
  const bool plotted = chooseView(Eigenschaften.AufnahmeArt, geo);
  if (plotted) {
    h([&] { geo.ZeitBreite = zeitBreite(*this, Schicht); });
    if (!geo.rolling) setShiftViewLabels(*this, h, Schicht);
    h([&] { geo.BreitePixel = breitePixel(*this); });
    if (geo.rolling) h([&] { geo.Ueberlauf = ueberlauf(*this); });
    h([&] { geo.StartPixel = startPixel(*this, geo); });
    h([&] { geo.HoehePixel = hoehePixel(*this); });
  }

  // The trends, in order.
  const bool emptyShift = plotted && !geo.rolling && geo.ZeitBreite == 0 && shiftWithoutSpan(*this, Schicht);
  PlotCall call{*this, h, geo, moduleState(), bereich, Abschluss != 0, emptyShift, epoch};
  {
    const PointsAheadFinish aheadFinish{*this};
    if (plotted) startPointsAhead(call);
    for (int t = 1; plotted && t <= 5; ++t) {
      if (call.stopRequested()) break;
      // An inactive trend draws nothing; unless its span would report, its points need no setting up.
      if (Eigenschaften.TrendAktiv(t) == 0 && std::isfinite(Vorgabe(t).ScalaMax - Vorgabe(t).ScalaMin))
        continue;
      if (!plotTrend(call, t)) return;
    }
  }

  // The closing call of a reload sees the store complete: describing its chunks now, once, spares
  // the first redraw after the reload (a zoom, a scroll) that pass. Later redraws find them valid.
  if (plotted && call.Abschluss && !call.overtaken()) describeStored(*this, geo.cycles);

  h([&] { Grafik.setDrawWidth(1); });
  Grafik.surface().paintWaiting();  // before the host is asked to show it
  host_.invalidate();
  h([&] { DoEvents(); });
}

}  // namespace vorel

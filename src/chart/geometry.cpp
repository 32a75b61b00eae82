/*
 * Turns a trend's settings into a plot's pixel geometry and finds the store entries that fall
 * inside its window. The geometry fills in order: the view first, then the width and the time
 * span, then the overflow, and the start pixel last, because it reads the width and the overflow.
 * Positions then become columns or offsets and values become heights, through the maps in
 * pixel_map.h with their raising policy. The range search uses the same position product, by
 * bisection where the summaries show the order and entry by entry otherwise.
 */
#include "chart/geometry.h"

#include <cmath>

#include "chart/chart_state.h"
#include "chart/pixel_map.h"
#include "chart/summaries.h"
#include "platform/checked.h"
#include "services/module_state.h"

namespace vorel::chart {

bool chooseView(std::int16_t AufnahmeArt, PlotGeometry& g) {
  if (AufnahmeArt < 1 || AufnahmeArt > 4) return false;
  g.rolling = AufnahmeArt >= 3;
  g.cycles = AufnahmeArt == 2 || AufnahmeArt == 4;
  return true;
}

namespace {
float singleQuotient(float a, float b) {
  // 0/0 raises overflow and any other x/0 division by zero, so the two cases stay distinct.
  if (b == 0.0f) raiseError(a == 0.0f ? err::kOverflow : err::kDivisionByZero);
  return a / b;
}
}  // namespace

std::int16_t breitePixel(const Trend& tr) {
  return toInt16(singleQuotient(tr.Grafik.width(), moduleState().TwipsProPixelX));
}

std::int16_t hoehePixel(const Trend& tr) {
  return toInt16(singleQuotient(tr.Grafik.height(), moduleState().TwipsProPixelY));
}

// Units follow the mode: seconds for 1 and 3, cycles for 2 and 4. In mode 1 an eight-hour shift
// shown at 50 percent gives 28800 * 0.5 = 14400.
double zeitBreite(const Trend& tr, std::int16_t Schicht) {
  const tproperty& p = tr.Eigenschaften;
  const double share = p.ScalaXBreite / 100.0;
  switch (p.AufnahmeArt) {
    case 1:
      return finite((tr.SchichtEnde(1) - tr.SchichtBeginn(1)) * 86400.0 * share);
    case 2: {
      const CounterPair& z = tr.TaktStand(p.VorgabeReferenzTakt, Schicht);
      return finite(share * sub32(z.Ende, z.Anfang));
    }
    default:
      return finite(share * p.VorgabeSekTakt);
  }
}

// Percent by which Summe exceeds the window: 5400 against 3600 gives 1800 * 100 / 3600 = 50. The
// product is taken in 32 bits, so a very large excess raises.
double ueberlauf(const Trend& tr) {
  const std::int32_t S = tr.Eigenschaften.VorgabeSekTakt;
  if (tr.Summe <= S) return 0.0;
  return divide(mul32(sub32(tr.Summe, S), 100), S);
}

// Needs BreitePixel and rolling set, and Ueberlauf too in the rolling view. With 800 pixels,
// ScalaXAnfang 25 and ScalaXBreite 50, the scale is 2 and the shift view starts at 400.
double startPixel(const Trend& tr, const PlotGeometry& g) {
  const tproperty& p = tr.Eigenschaften;
  const double scale = divide(100.0, p.ScalaXBreite);
  if (!g.rolling) return finite(g.BreitePixel * p.ScalaXAnfang / 100.0 * scale);
  return finite((g.Ueberlauf + p.ScalaXAnfang) * g.BreitePixel / 100.0 * scale);
}

bool usableZeitBreite(double ZeitBreite) {
  return std::isfinite(ZeitBreite) && ZeitBreite > 0.0;
}

bool shiftWithoutSpan(const Trend& tr, std::int16_t Schicht) {
  const tproperty& p = tr.Eigenschaften;
  try {
    if (p.AufnahmeArt == 1) return tr.SchichtEnde(1) == tr.SchichtBeginn(1);
    if (p.AufnahmeArt == 2) {
      const CounterPair& z = tr.TaktStand(p.VorgabeReferenzTakt, Schicht);
      return z.Ende == z.Anfang;
    }
  } catch (const RuntimeError&) {
  }
  // The rolling modes and a failed lookup both end here, so the caller still reports an unusable
  // span.
  return false;
}

std::int32_t position(const Trend& tr, int t, std::int32_t e, bool cycles) {
  tr.Daten.check(t, e);
  const SampleStore::Chunk* c = tr.Daten.chunk(t, e >> SampleStore::kChunkShift);
  // An entry that passes the check but has no chunk reads as position 0.
  if (c == nullptr) return 0;
  const std::size_t i = static_cast<std::size_t>(e & (SampleStore::kChunkSize - 1));
  return cycles ? c->Takte[i] : c->Sekunden[i];
}

std::int32_t product(const PlotGeometry& g, std::int32_t pos) {
  return mul32(pos, g.BreitePixel);
}

double spalte(const PlotGeometry& g, std::int32_t pos) {
  product(g, pos);  // raises where the product leaves 32 bits; the map takes it in 64
  double X;
  ColumnMap{g.BreitePixel, g.ZeitBreite}.of<Raising>(pos, X);
  return X;
}

// Offset from the window's left edge, not floored as a column is: position 14400 at 800 pixels
// over 28800 gives 400, less a StartPixel of 100 leaves 300.
double lage(const PlotGeometry& g, std::int32_t pos) {
  return divide(product(g, pos), g.ZeitBreite) - g.StartPixel;
}

float xTwips(const PlotGeometry& g, double X, float tppX) {
  float twips;
  xTwipsOf<Raising>(g.StartPixel, X, tppX, twips);
  return twips;
}

double hoehe(const PlotGeometry& g, double ScalaMin, double Spanne, double v) {
  double h;
  HeightMap{ScalaMin, Spanne, static_cast<double>(g.HoehePixel)}.of<Raising>(v, h);
  return h;
}

float yTwips(float grafikHeight, double h, float tppY) {
  float twips;
  yTwipsOf<Raising>(grafikHeight, h, tppY, twips);
  return twips;
}

// Each loop reads an entry before it tests the bound, so even an empty range reads Von and returns
// it as both ends.
VisibleRange visibleEntriesLinear(const Trend& tr, int t, const PlotGeometry& g, std::int32_t Von,
                                  std::int32_t Bis) {
  const std::int64_t last = std::int64_t{Bis} - 1;
  auto lageOf = [&](std::int32_t e) { return lage(g, position(tr, t, e, g.cycles)); };
  std::int32_t a = Von;
  while (!(lageOf(a) >= 0 || a >= last)) ++a;
  // Keeps up to two entries before the first visible one, but none before Von: a first hit at 10
  // gives 8, or 9 where Von is 9.
  a = a - 2 < Von ? Von : a - 2;
  std::int32_t b = a;
  while (!(lageOf(b) > g.BreitePixel || b >= last)) ++b;
  if (b < last) {
    ++b;
    product(g, position(tr, t, b, g.cycles));  // the entry is read when the points are built
  }
  return {a, b, false};
}

VisibleRange visibleEntries(Trend& tr, int t, const PlotGeometry& g, std::int32_t Von, std::int32_t Bis) {
  return visibleEntries(tr, tr.chart_->caches, t, g, Von, Bis);
}

VisibleRange visibleEntries(const Trend& tr, RedrawCaches& caches, int t, const PlotGeometry& g,
                            std::int32_t Von, std::int32_t Bis) {
  const std::int64_t last = std::int64_t{Bis} - 1;
  // A negative width or span would reverse the order of the offsets, and bisection depends on that
  // order.
  const bool bisectable =
      last - Von >= kSummaryMinRange && g.BreitePixel >= 0 && usableZeitBreite(g.ZeitBreite);
  // The bounds are tested before nonDecreasing, which therefore gets only a range within the store
  // and a last that fits 32 bits.
  if (!bisectable || Von < 0 || last > tr.Daten.Kapazitaet() || t < 0 || t >= SampleStore::kTrends ||
      !nonDecreasing(caches, tr.Daten, t, g.cycles, Von, static_cast<std::int32_t>(last)))
    return visibleEntriesLinear(tr, t, g, Von, Bis);

  // With positions that never decrease, both tests of the linear search flip once along the range.
  auto pos = [&](std::int32_t e) { return position(tr, t, e, g.cycles); };
  // Wide products only occur past b, where the linear search never looks; they keep the order.
  auto wideLage = [&](std::int32_t e) {
    return static_cast<double>(std::int64_t{pos(e)} * g.BreitePixel) / g.ZeitBreite - g.StartPixel;
  };
  auto firstPassing = [&](std::int32_t from, auto&& test) {
    std::int32_t lo = from,
                 hi = static_cast<std::int32_t>(last);  // first e in [from, last) passing, else last
    // last is returned without being tested, just as the linear loops stop there whatever its
    // offset.
    while (lo < hi) {
      std::int32_t mid = lo + (hi - lo) / 2;
      if (test(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  // The extreme products lie at the ends: check them as the linear search would have met them.
  product(g, pos(Von));
  std::int32_t a = firstPassing(Von, [&](std::int32_t e) { return wideLage(e) >= 0; });
  a = a - 2 < Von ? Von : a - 2;
  std::int32_t b = firstPassing(a, [&](std::int32_t e) { return wideLage(e) > g.BreitePixel; });
  if (b < last) ++b;
  // Positions between Von and b lie between those two, so once both end products fit 32 bits, the
  // ones between fit as well.
  product(g, pos(b));
  return {a, b, true};
}

}  // namespace vorel::chart

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "chart/chart_state.h"
#include "chart/geometry.h"
#include "chart/points.h"
#include "chart/stroke_pixels.h"
#include "chart/summaries.h"
#include "chart/time_labels.h"
#include "platform/checked.h"
#include "services/handler.h"
#include "services/module_state.h"

namespace vorel {

using namespace chart;

namespace {

// Describes every chunk that holds entries of an active trend, for the position field of the view.
void beschreibeGespeicherte(Trend& tr, bool takte) {
  for (int t = 1; t <= 5; ++t) {
    if (tr.Eigenschaften.TrendAktiv(t) == 0) continue;
    const std::int32_t letzter = tr.Zeiger(t);
    if (letzter < kSummaryMinRange) continue;
    PositionSummaries& s = summaries(tr, t, takte);
    for (std::int32_t c = 0; c <= letzter / SampleStore::kChunkSize; ++c) chunkSummary(tr, s, t, takte, c);
  }
}

std::uint32_t colour(std::int32_t c) {
  return static_cast<std::uint32_t>(c);
}

}  // namespace

void Trend::DatenAnzeigen(const Bereich& bereich, std::int16_t Schicht, Boolean Abschluss) {
  Handler h("DatenAnzeigen # ");
  const std::uint64_t epoch = ++chart_->pictureEpoch;
  const ModuleState& m = moduleState();
  const tproperty& p = Eigenschaften;
  auto ueberholt = [&] { return chart_->pictureEpoch != epoch; };
  auto abbrechen = [&] { return abbruchVerlangt(); };
  Surface& g = Grafik.surface();

  Geometrie geo;
  h([&] { Grafik.setDrawWidth(1); });
  h([&] { geo.BreitePixel = breitePixel(*this); });
  h([&] { geo.HoehePixel = hoehePixel(*this); });
  const bool plotten = ansicht(p.AufnahmeArt, geo);
  if (plotten) {
    h([&] { geo.ZeitBreite = zeitBreite(*this, Schicht); });
    if (!geo.rollend) schichtSkala(*this, h, Schicht);
    h([&] { geo.BreitePixel = breitePixel(*this); });
    if (geo.rollend) h([&] { geo.Ueberlauf = ueberlauf(*this); });
    h([&] { geo.StartPixel = startPixel(*this, geo); });
    h([&] { geo.HoehePixel = hoehePixel(*this); });
  }

  const bool rollend = geo.rollend;
  const bool leereSchicht = plotten && !rollend && geo.ZeitBreite == 0 && schichtOhneSpanne(*this, Schicht);
  const bool abschluss = Abschluss != 0;
  for (int t = 1; plotten && t <= 5; ++t) {
    if (h.when(abbrechen)) break;
    Punkte P(chart_->punktVorrat);
    struct Rueckgabe {  // on every way out of the trend; only a buffer of a usual size is kept
      ~Rueckgabe() {
        if (vorrat.capacity() == 0 && slots.capacity() <= 4096) vorrat.swap(slots);
      }
      std::vector<Punkt>& vorrat;
      std::vector<Punkt>& slots;
    } rueckgabe{chart_->punktVorrat, P.slots};
    double Spanne = 0;
    h([&] { Spanne = finite(Vorgabe(t).ScalaMax - Vorgabe(t).ScalaMin); });
    if (h.when([&] { return p.TrendAktiv(t) == 0; })) continue;
    if (LetzterPunkt(t).X != -9999) {
      P.slots[0] = LetzterPunkt(t);
      P.n = 1;
    }

    // Refused before the search: without a usable window, or with a position beyond the 32-bit
    // column products, the search would never end. A shift that has only just begun has no
    // span to draw on yet; that is an empty chart, not a failure, or every shift start would
    // bring one report per trend and plotting call.
    if (!zeitBreiteBrauchbar(geo.ZeitBreite)) {
      if (!leereSchicht) h.report(RuntimeError(err::kInvalidCall));
      continue;
    }
    Sichtbereich sb;
    bool gefunden = false;
    h([&] {
      sb = sichtbareEintraege(*this, t, geo, bereich.Von(t), bereich.Bis(t));
      gefunden = true;
    });
    if (!gefunden) continue;
    if (rollend) rollSkala(*this, h);

    const Bauauftrag auftrag{t, &geo, Vorgabe(t).ScalaMin, Spanne, sb.a, sb.b};
    const Punkt getragen = P.slots[0];
    const std::int32_t nGetragen = P.n;
    if (!bauePunkteSchnell(*this, auftrag, P)) {
      P = Punkte();
      P.slots[0] = getragen;
      P.n = nGetragen;
      bauePunkteSchrittweise(*this, h, auftrag, P);
    }

    const std::int32_t n = P.n;
    auto pt = [&](std::int32_t k) -> Punkt& { return P.slots[static_cast<std::size_t>(k)]; };
    auto x = [&](std::int32_t k) { return xTwips(geo, pt(k).X, m.TwipsProPixelX); };
    auto y = [&](double hoehe) { return yTwips(Grafik.height(), hoehe, m.TwipsProPixelY); };
    const std::uint32_t farbe = colour(Vorgabe(t).Farbe), fehler = colour(p.FarbeFehler);
    double& Fehlerbeginn = this->Fehlerbeginn(t);

    Strichpixel pixel(chart_->pixeltabellen, geo, m, Grafik);
    // Joining and the two curve strokes of point i straight to the pixels, where none of these
    // steps can fail; false, with nothing changed, where one could, for the guarded steps to run.
    auto direkt = [&](std::int32_t i, std::int16_t status) {
      Punkt& q = pt(i);
      std::int32_t ymin = q.YMin, ymax = q.YMax;
      if (i > 0 && pt(i - 1).Status != 68 && pt(i - 1).Status != 57) {
        // Without branches on the values: which of the two moves is as good as random.
        const double vorher = pt(i - 1).Y;
        const bool tiefer = ymin > vorher, hoeher = ymax < vorher;
        std::int32_t r = 0;
        if (!rundeInt32(vorher, r) && (tiefer || hoeher)) return false;
        ymin = tiefer ? r : ymin;
        ymax = hoeher ? r : ymax;
      }
      const bool senkrecht = ymin != ymax && status != 68;
      const bool waagrecht = pt(i + 1).X != 0 && i < n && status != 68;
      float yw = 0, xi = 0;
      int p1 = 0, p2 = 0, px = 0;
      const Pixeltabellen::Spalte* naechste = nullptr;
      if (senkrecht || waagrecht) {
        pixel.erneuere();
        const Pixeltabellen::Spalte* sp = pixel.spalte(q.X);
        if (sp == nullptr) return false;
        xi = sp->xi, px = sp->px;  // before the next lookup, which may reuse the slot
        if (senkrecht && !(pixel.zeile(ymin, p1) && pixel.zeile(ymax, p2))) return false;
        if (waagrecht && !(yTwipsSicher(pixel.grafikHoehe(), q.Y, pixel.tppY(), yw) &&
                           (naechste = pixel.spalte(pt(i + 1).X))))
          return false;
      }
      q.YMin = ymin;
      q.YMax = ymax;
      // The strokes of linePixels, without its dispatch: one vertical, one horizontal.
      if (senkrecht) {
        if (p1 < p2)
          g.verticalPixels(px, p1, p2, farbe);
        else if (p1 > p2)
          g.verticalPixels(px, p2 + 1, p1 + 1, farbe);
        if (rollend) Fehlerbeginn = xi;
      }
      if (waagrecht) {
        const float ende = naechste->ende;
        const int py = g.toPixelY(yw), pe = naechste->pe;
        if (px <= pe)
          g.horizontalPixels(py, px, pe, farbe);
        else
          g.horizontalPixels(py, pe + 1, px + 1, farbe);
        if (rollend) Fehlerbeginn = ende;
      }
      return true;
    };
    const bool geschuetzt = chart_->nurGeschuetzt;

    std::int32_t i = 0;
    for (; i <= n; ++i) {
      if (h.when(abbrechen)) break;
      const std::int16_t status = pt(i).Status;
      if (status == 57 || (status == 68 && rollend)) {
        if (rollend) {
          if (i < n) {
            h([&] { g.box(Fehlerbeginn, 0, x(i + 1), Grafik.height(), fehler); });
            h([&] { Fehlerbeginn = x(i + 1); });
          } else if (abschluss) {
            h([&] { g.box(Fehlerbeginn, 0, Grafik.width(), Grafik.height(), fehler); });
            h([&] { Fehlerbeginn = Grafik.width(); });
          }
        } else if (i < n) {
          h([&] { g.box(0, 0, x(i + 1), Grafik.height(), fehler); });
        } else if (abschluss) {
          h([&] { g.box(0, 0, Grafik.width(), Grafik.height(), fehler); });
        }
      } else if (status == 66) {
        h([&] { g.line(x(i), 0, x(i), Grafik.height(), fehler); });
        if (rollend) h([&] { Fehlerbeginn = x(i); });
      } else if (status == 68) {
        if (i < n)
          h([&] { g.box(x(i), 0, x(i + 1), Grafik.height(), fehler); });
        else if (abschluss)
          h([&] { g.box(x(i), 0, Grafik.width(), Grafik.height(), fehler); });
      }

      if (geschuetzt || !direkt(i, status)) {
        // Join the previous level, unless it was a band.
        if (i > 0 && pt(i - 1).Status != 68 && pt(i - 1).Status != 57) {
          if (pt(i).YMin > pt(i - 1).Y) h([&] { pt(i).YMin = toInt32(pt(i - 1).Y); });
          if (pt(i).YMax < pt(i - 1).Y) h([&] { pt(i).YMax = toInt32(pt(i - 1).Y); });
        }
        if (pt(i).YMin != pt(i).YMax && status != 68) {
          h([&] { g.line(x(i), y(pt(i).YMin), x(i), y(pt(i).YMax), farbe); });
          if (rollend) h([&] { Fehlerbeginn = x(i); });
        }
        if (pt(i + 1).X != 0 && i < n && status != 68) {
          h([&] { g.line(x(i), y(pt(i).Y), x(i + 1) + m.TwipsProPixelX, y(pt(i).Y), farbe); });
          if (rollend) h([&] { Fehlerbeginn = x(i + 1) + m.TwipsProPixelX; });
        }
      }
      if (rollend) {
        h([&] { DoEvents(); });
        if (ueberholt()) return;
      }
    }

    // Hold the last value to the right edge.
    if (abschluss && i > 0 && pt(i - 1).Status == 0 && p.SchichtNummer != 1)
      h([&] { g.line(x(i - 1), y(pt(i - 1).Y), Grafik.width(), y(pt(i - 1).Y), farbe); });
    if (!rollend && abschluss && i - 1 == n && n >= 0 && pt(n).Status == 0)
      h([&] { g.line(x(n), y(pt(n).Y), Grafik.width(), y(pt(n).Y), farbe); });
    if (n >= 0) LetzterPunkt(t) = pt(n);
  }

  // The closing call of a reload sees the store complete: describing its chunks now, once, spares
  // the first redraw after the reload (a zoom, a scroll) that pass. Later redraws find them valid.
  if (plotten && abschluss && !ueberholt()) beschreibeGespeicherte(*this, geo.takte);

  h([&] { Grafik.setDrawWidth(1); });
  host_.invalidate();
  h([&] { DoEvents(); });
}

}  // namespace vorel

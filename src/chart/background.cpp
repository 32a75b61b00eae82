/*
 * Draws the empty chart: the background colours, a bevelled frame around the plot area, the grid,
 * and the scale labels with their tick marks. BildAnzeigen reads the position and size of Grafik
 * once and derives the rest from them. The frame and the ticks go to the outer surface, the grid
 * to Grafik's own. The drawing is split into handler steps, so one that fails costs its own part
 * and the picture is still finished.
 */
#include <cmath>

#include "chart/chart_state.h"
#include "chart/value_scale.h"
#include "platform/checked.h"
#include "platform/number_formatting.h"
#include "services/handler.h"
#include "services/module_state.h"

namespace vorel {

namespace {
// The bits are kept: a negative value wraps modulo 2^32, so -1 becomes 4294967295.
std::uint32_t colour(std::int32_t c) {
  return static_cast<std::uint32_t>(c);
}

// Snaps twips down to whole design pixels of 15 twips.
double snap15(double twips) {
  // Rounds towards minus infinity: 1000 becomes 990, and -10 becomes -15.
  return std::floor(twips / 15.0) * 15.0;
}
}  // namespace

// The bevel's offsets are fixed design pixels of 15 twips, whatever the screen.
void Trend::Rahmen(Variant& X1, Variant& Y1, Variant& X2, std::int16_t& Y2, std::int32_t& Farbe1,
                   std::int32_t& Farbe2) {
  Handler h("Rahmen");
  // Farbe1 colours the top and left edges, Farbe2 the bottom and right ones. The strokes are
  // separate steps, so a coordinate that cannot be computed loses only the strokes that use it.
  h([&] {
    surface_.box(X1.toDouble(), Y1.toDouble(), X2.toDouble() - 15, Y1.toDouble() + 15, colour(Farbe1));
  });
  h([&] { surface_.box(X1.toDouble(), sub16(Y2, 15), X2.toDouble() - 15, Y2, colour(Farbe2)); });
  h([&] { surface_.line(X1.toDouble(), Y1.toDouble(), X1.toDouble(), Y2, colour(Farbe1)); });
  h([&] {
    surface_.line(X1.toDouble() + 15, Y1.toDouble(), X1.toDouble() + 15, sub16(Y2, 15), colour(Farbe1));
  });
  // The two right-hand lines start 15 and 30 twips below Y1, which leaves the top bar whole and
  // slants the corner.
  h([&] { surface_.line(X2.toDouble() - 15, Y1.toDouble() + 15, X2.toDouble() - 15, Y2, colour(Farbe2)); });
  h([&] { surface_.line(X2.toDouble() - 30, Y1.toDouble() + 30, X2.toDouble() - 30, Y2, colour(Farbe2)); });
  host_.invalidate();
}

void Trend::BildAnzeigen() {
  Handler h("BildAnzeigen");
  const ModuleState& m = moduleState();
  const tproperty& p = Eigenschaften;
  // Raised before DoEvents lets messages through, so a plotting call suspended beneath this one
  // finds the change when it resumes.
  ++chart_->pictureEpoch;

  h([&] { surface_.setBackColor(colour(p.FarbeHinterGrund)); });
  h([&] { Grafik.setBackColor(colour(p.FarbeGrafikHintergrund)); });  // which clears it
  h([&] { DoEvents(); });
  h([&] { Grafik.setVisible(kTrue); });  // the surfaces keep their drawings anyway

  float L = 0, T = 0, W = 0, H = 0;
  h([&] {
    L = Grafik.left();
    T = Grafik.top();
    W = Grafik.width();
    H = Grafik.height();
    // The frame lies two pixels outside the plot area, but one at the bottom. The geometry is
    // already read by now, so it stands even when the frame fails, for instance because Y2 does
    // not fit 16 bits.
    Variant X1(toSingle(L - 2.0f * m.TwipsProPixelX));
    Variant Y1(toSingle(T - 2.0f * m.TwipsProPixelY));
    Variant X2(toSingle(L + W + 2.0f * m.TwipsProPixelX));
    std::int16_t Y2 = toInt16(T + H + 1.0f * m.TwipsProPixelY);
    std::int32_t F1 = p.FarbeRandLinksOben, F2 = p.FarbeRandRechtsUnten;
    Rahmen(X1, Y1, X2, Y2, F1, F2);
  });

  Surface& g = Grafik.surface();
  // Lines at four, three, two and one quarter of the height: 3000, 2250, 1500 and 750 for a height
  // of 3000. The edge at 0 gets none.
  for (int i = 0; i <= 3; ++i)
    h([&] {
      double y = snap15(finite(static_cast<double>(H) / 4.0 * (4 - i)));
      g.line(0, y, W, y, colour(p.FarbeHilfsLinien));
    });
  for (int i = 0; i <= 3; ++i)
    h([&] {
      double x = snap15(finite(static_cast<double>(W) / 4.0 * (4 - i)));
      g.line(x, 0, x, H, colour(p.FarbeHilfsLinien));
    });

  for (int i = 0; i <= 4; ++i) {
    h([&] { ScalaLinks(i).setByDispid(ScaleLabel::kDispidText, Variant("0")); });
    h([&] { ScalaUnten(i).setByDispid(ScaleLabel::kDispidText, Variant("0")); });
    h([&] { ScalaLinks(i).setByDispid(ScaleLabel::kDispidForeColor, Variant(p.FarbeScala)); });
    h([&] { ScalaLinks(i).setByDispid(ScaleLabel::kDispidBackColor, Variant(p.FarbeHinterGrund)); });
    h([&] { ScalaUnten(i).setByDispid(ScaleLabel::kDispidForeColor, Variant(p.FarbeScala)); });
    h([&] { ScalaUnten(i).setByDispid(ScaleLabel::kDispidBackColor, Variant(p.FarbeHinterGrund)); });
    // Label 0 is the top one: a scale from 0 to 100 reads 100, 75, 50, 25, 0. If the value cannot
    // be computed, the "0" set above stays.
    h([&] {
      const trendvorgaben& v = Vorgabe(chart::scaleTrendNumber(*this));
      double value = finite(v.ScalaMax - finite(v.ScalaMax - v.ScalaMin) / 4.0 * i);
      ScalaLinks(i).setByDispid(ScaleLabel::kDispidText, Variant(numberToText(value)));
    });

    const double tppX = m.TwipsProPixelX, tppY = m.TwipsProPixelY;
    double yt = 0, xt = 0;
    // L and T are added because the ticks are drawn in the outer surface's coordinates, not in
    // Grafik's.
    h([&] {
      yt = snap15(finite(T + static_cast<double>(H) / 4.0 * i));
      xt = snap15(finite(L + static_cast<double>(W) / 4.0 * i));
    });
    // Three pixels thick at the design class, two otherwise.
    const bool thick = m.Aufloesung == 1280;
    h([&] {
      surface_.box(L - 10.0 * m.FaktorX * tppX, thick ? yt - tppY : yt, L - 3.0 * tppX, yt + tppY,
                   colour(p.FarbeRandLinksOben));
    });
    h([&] {
      surface_.box(xt - tppX, static_cast<double>(T) + H, thick ? xt + tppX : xt,
                   static_cast<double>(T) + H + 150.0 * m.FaktorY, colour(p.FarbeRandRechtsUnten));
    });
  }

  if (chart::scaleTrendChosen(*this)) WertLabelsSetzen(h);

  h([&] { Grafik.setVisible(kTrue); });
  for (int i = 0; i <= 4; ++i) {
    h([&] { ScalaLinks(i).setVisible(kTrue); });
    h([&] { ScalaUnten(i).setVisible(kTrue); });
    for (CommandButton* b : {&Links, &Rechts, &ZoomMinus, &ZoomPlus, &Aktualisieren})
      h([&] { b->setVisible(kTrue); });
  }
  host_.invalidate();
}

}  // namespace vorel

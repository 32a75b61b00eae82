/*
 * Locks the buttons, brings the visible window back into range and then decides from it which
 * buttons may act. The window is a start and a width in percent of the whole span, held in
 * Eigenschaften and changed by the zoom and scroll commands. Those run TastenSperren,
 * TastenBerechnen, the drawing and TastenErlauben in that order, so the enabling works on the
 * clamped window.
 */
#include "control/trend.h"
#include "navigation/button_colours.h"
#include "platform/checked.h"
#include "services/handler.h"

// Which buttons may act, and the window clamping that precedes every redraw.
namespace vorel {

namespace {
using navigation::kGreen;
using navigation::kGrey;
// Smallest visible span, in seconds or cycles, that may still be zoomed into.
constexpr double kSmallestSpan = 22;
}  // namespace

// Leaves the armed zoom flags alone, so TastenErlauben can turn an armed button green again after
// the redraw.
void Trend::TastenSperren() {
  Handler h("TastenSperren");
  for (CommandButton* b : {&Links, &Rechts, &Aktualisieren, &ZoomMinus, &ZoomPlus}) {
    h([&] { b->setEnabled(kFalse); });
    h([&] { b->setBackColor(kGrey); });
  }
}

void Trend::TastenBerechnen() {
  Handler h("TastenBerechnen");
  if (!h.when([&] { return Eigenschaften.Start == kTrue; })) return;
  for (int t = 1; t <= 5; ++t) {
    h([&] { LetzterPunkt(t).X = -9999; });
    h([&] { ZeichenBereich.Von(t) = 0; });
    // A positive Zeiger is extended by one: 40 gives the range 0 to 41, while 0 gives 0 to 0.
    if (h.when([&] { return Zeiger(t) > 0; })) {
      h([&] { ZeichenBereich.Bis(t) = add32(Zeiger(t), 1); });
    } else {
      h([&] { ZeichenBereich.Bis(t) = Zeiger(t); });
    }
  }
  // The order matters: a window wider than the span ends up at (0, 100) only this way.
  double& windowStart = Eigenschaften.ScalaXAnfang;
  // Start 30 with width 150 goes to start -50, then width 100, then start 0. Start 80 with width
  // 40 just moves back to start 60.
  double& windowWidth = Eigenschaften.ScalaXBreite;
  if (h.when([&] { return finite(windowStart + windowWidth) > 100; }))
    h([&] { windowStart = finite(100 - windowWidth); });
  if (h.when([&] { return windowWidth > 100; })) h([&] { windowWidth = 100; });
  if (h.when([&] { return windowStart < 0; })) h([&] { windowStart = 0; });
}

void Trend::TastenErlauben() {
  Handler h("TastenErlauben");
  Boolean ZuKlein = kFalse;
  const double windowWidth = Eigenschaften.ScalaXBreite;
  switch (Eigenschaften.AufnahmeArt) {
    case 1:
      // Shift times are in days, hence 86400. For an 8-hour shift of 28800 seconds, a width of
      // 100/1024 shows 28.1 seconds and may be halved again; 100/2048 shows 14.1 and may not.
      if (h.when([&] {
            return finite((SchichtEnde(1) - SchichtBeginn(1)) * 86400 * windowWidth / 100) < kSmallestSpan;
          }))
        ZuKlein = kTrue;
      break;
    case 2:
      if (h.when([&] {
            const CounterPair& z = TaktStand(Eigenschaften.VorgabeReferenzTakt, 1);
            return finite(sub32(z.Ende, z.Anfang) * windowWidth / 100) < kSmallestSpan;
          }))
        ZuKlein = kTrue;
      break;
    case 3:
    case 4:
      if (h.when([&] { return finite(Eigenschaften.VorgabeSekTakt * windowWidth / 100) < kSmallestSpan; }))
        ZuKlein = kTrue;
      break;
    default:
      break;
  }
  if (h.when([&] { return windowWidth < 100; })) {
    h([&] { ZoomMinus.setEnabled(kTrue); });
  } else {
    // With the whole span visible there is nothing to zoom out to; disarming keeps the mode from
    // coming back when the button is enabled again.
    h([&] { ZoomMinusAktiv = kFalse; });
    h([&] { ZoomMinus.setEnabled(kFalse); });
    h([&] { ZoomMinus.setBackColor(kGrey); });
  }
  if (ZuKlein == kTrue) {
    h([&] { ZoomPlus.setEnabled(kFalse); });
    h([&] { ZoomPlus.setBackColor(kGrey); });
    h([&] { ZoomPlusAktiv = kFalse; });
  } else {
    h([&] { ZoomPlus.setEnabled(kTrue); });
  }
  const double windowStart = Eigenschaften.ScalaXAnfang;
  if (h.when([&] { return windowStart > 0; })) {
    h([&] { Links.setEnabled(kTrue); });
  } else {
    h([&] { Links.setEnabled(kFalse); });
  }
  if (h.when([&] { return finite(windowStart + windowWidth) < 100; })) {
    h([&] { Rechts.setEnabled(kTrue); });
  } else {
    h([&] { Rechts.setEnabled(kFalse); });
  }
  if (h.when([&] { return ZoomPlus.enabled() != 0 && ZoomPlusAktiv != 0; }))
    h([&] { ZoomPlus.setBackColor(kGreen); });
  if (h.when([&] { return ZoomMinus.enabled() != 0 && ZoomMinusAktiv != 0; }))
    h([&] { ZoomMinus.setBackColor(kGreen); });
  h([&] { Aktualisieren.setEnabled(kTrue); });
}

}  // namespace vorel

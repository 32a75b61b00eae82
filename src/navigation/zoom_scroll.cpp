/*
 * Turns button clicks and mouse releases into changes of the visible window, a start and a width
 * in percent. The zoom buttons arm or disarm a mode, and the release over Grafik does the zooming;
 * the scroll buttons shift the start by half a width. Results may lie outside 0 to 100 at first,
 * because TastenBerechnen clamps them in the shared redraw sequence. Refresh takes its own path
 * and reloads the data.
 */
#include "control/trend.h"
#include "navigation/button_colours.h"
#include "platform/checked.h"
#include "services/handler.h"

// The operator's commands: zoom mode, zoom around a clicked point, scrolling and refresh.
namespace vorel {

namespace {
using navigation::kGreen;
using navigation::kGrey;

// Every change of the window ends here: clamp it, redraw it and let the buttons follow.
void runRedrawSequence(Trend& t, Handler& h) {
  // Locking first makes click() ignore input that arrives during the redraw. Drawing has to follow
  // the clamping because it uses the ranges set there.
  h([&] { t.TastenSperren(); });
  h([&] { t.TastenBerechnen(); });
  h([&] { t.DatenZeigen(); });
  h([&] { t.TastenErlauben(); });
}

// The modes exclude each other: arming or disarming one clears the other.
void toggleZoomMode(Handler& h, Boolean& armed, CommandButton& button, Boolean& otherArmed,
                    CommandButton& otherButton) {
  if (h.when([&] { return armed != 0; })) {
    h([&] { armed = kFalse; });
    h([&] { button.setBackColor(kGrey); });
  } else {
    h([&] { armed = kTrue; });
    if (h.when([&] { return button.enabled() != 0; })) h([&] { button.setBackColor(kGreen); });
  }
  h([&] { otherButton.setBackColor(kGrey); });
  h([&] { otherArmed = kFalse; });
}
}  // namespace

void Trend::ZoomPlus_Click() {
  Handler h("ZoomPlus_Click");
  toggleZoomMode(h, ZoomPlusAktiv, ZoomPlus, ZoomMinusAktiv, ZoomMinus);
}

void Trend::ZoomMinus_Click() {
  Handler h("ZoomMinus_Click");
  toggleZoomMode(h, ZoomMinusAktiv, ZoomMinus, ZoomPlusAktiv, ZoomPlus);
}

void Trend::Grafik_MouseUp(std::int16_t, std::int16_t, float X, float) {
  Handler h("Grafik_MouseUp");
  double& windowStart = Eigenschaften.ScalaXAnfang;
  double& windowWidth = Eigenschaften.ScalaXBreite;
  // Both formulas centre the new window, twice or half as wide, on the clicked position.
  if (h.when([&] { return ZoomMinus.enabled() != 0 && ZoomMinusAktiv != 0; })) {
    // The start needs the old width, so it is set first. With a window of 40 to 60 and a click in
    // the middle, position 50 gives start 50 - 20 = 30 and width 40, so 30 to 70.
    h([&] { windowStart = finite(divide(X * windowWidth, Grafik.width()) + windowStart - windowWidth); });
    h([&] { windowWidth = finite(windowWidth * 2); });
    runRedrawSequence(*this, h);
  }
  if (h.when([&] { return ZoomPlus.enabled() != 0 && ZoomPlusAktiv != 0; })) {
    // The same click zooms in to start 50 - 5 = 45 and width 10.
    h([&] { windowStart = finite(divide(X * windowWidth, Grafik.width()) + windowStart - windowWidth / 4); });
    h([&] { windowWidth = windowWidth / 2; });
    runRedrawSequence(*this, h);
  }
}

void Trend::Links_Click() {
  Handler h("Links_Click");
  h([&] {
    Eigenschaften.ScalaXAnfang = finite(Eigenschaften.ScalaXAnfang - Eigenschaften.ScalaXBreite / 2);
  });
  runRedrawSequence(*this, h);
}

void Trend::Rechts_Click() {
  Handler h("Rechts_Click");
  h([&] {
    // Start 75 with width 20 becomes 85, which the clamping pulls back to 80.
    Eigenschaften.ScalaXAnfang = finite(Eigenschaften.ScalaXAnfang + Eigenschaften.ScalaXBreite / 2);
  });
  runRedrawSequence(*this, h);
}

void Trend::Aktualisieren_Click() {
  Handler h("Aktualisieren_Click");
  if (h.when([&] { return Eigenschaften.Start == kTrue; })) {
    h([&] { AktualisierenGedrueckt = kTrue; });
    h([&] { TastenSperren(); });
    h([&] { BildAnzeigen(); });
    h([&] { NeuEinlesen(); });
  } else {
    h([&] { AktualisierenGedrueckt = kFalse; });
  }
}

}  // namespace vorel

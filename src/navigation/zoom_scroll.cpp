#include "control/trend.h"
#include "navigation/button_colours.h"
#include "platform/checked.h"
#include "services/handler.h"

// The operator's commands: zoom mode, zoom around a clicked point, scrolling and refresh.
namespace vorel {

namespace {
using navigation::kGrau;
using navigation::kGruen;

// Every change of the window ends here: clamp it, redraw it and let the buttons follow.
void Neuzeichnen(Trend& t, Handler& h) {
  h([&] { t.TastenSperren(); });
  h([&] { t.TastenBerechnen(); });
  h([&] { t.DatenZeigen(); });
  h([&] { t.TastenErlauben(); });
}

void ZoomUmschalten(Handler& h, Boolean& aktiv, CommandButton& taste, Boolean& anderesAktiv,
                    CommandButton& andereTaste) {
  if (h.when([&] { return aktiv != 0; })) {
    h([&] { aktiv = kFalse; });
    h([&] { taste.setBackColor(kGrau); });
  } else {
    h([&] { aktiv = kTrue; });
    if (h.when([&] { return taste.enabled() != 0; })) h([&] { taste.setBackColor(kGruen); });
  }
  h([&] { andereTaste.setBackColor(kGrau); });
  h([&] { anderesAktiv = kFalse; });
}
}  // namespace

void Trend::ZoomPlus_Click() {
  Handler h("ZoomPlus_Click");
  ZoomUmschalten(h, ZoomPlusAktiv, ZoomPlus, ZoomMinusAktiv, ZoomMinus);
}

void Trend::ZoomMinus_Click() {
  Handler h("ZoomMinus_Click");
  ZoomUmschalten(h, ZoomMinusAktiv, ZoomMinus, ZoomPlusAktiv, ZoomPlus);
}

void Trend::Grafik_MouseUp(std::int16_t, std::int16_t, float X, float) {
  Handler h("Grafik_MouseUp");
  double& anfang = Eigenschaften.ScalaXAnfang;
  double& breite = Eigenschaften.ScalaXBreite;
  // Both formulas centre the new window, twice or half as wide, on the clicked position.
  if (h.when([&] { return ZoomMinus.enabled() != 0 && ZoomMinusAktiv != 0; })) {
    h([&] { anfang = finite(divide(X * breite, Grafik.width()) + anfang - breite); });
    h([&] { breite = finite(breite * 2); });
    Neuzeichnen(*this, h);
  }
  if (h.when([&] { return ZoomPlus.enabled() != 0 && ZoomPlusAktiv != 0; })) {
    h([&] { anfang = finite(divide(X * breite, Grafik.width()) + anfang - breite / 4); });
    h([&] { breite = breite / 2; });
    Neuzeichnen(*this, h);
  }
}

void Trend::Links_Click() {
  Handler h("Links_Click");
  h([&] {
    Eigenschaften.ScalaXAnfang = finite(Eigenschaften.ScalaXAnfang - Eigenschaften.ScalaXBreite / 2);
  });
  Neuzeichnen(*this, h);
}

void Trend::Rechts_Click() {
  Handler h("Rechts_Click");
  h([&] {
    Eigenschaften.ScalaXAnfang = finite(Eigenschaften.ScalaXAnfang + Eigenschaften.ScalaXBreite / 2);
  });
  Neuzeichnen(*this, h);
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

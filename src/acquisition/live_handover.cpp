// What a reload hands over to live following, the watch of the followed shift's last row, and the
// property that switches following on.
#include "acquisition/acquisition_state.h"
#include "acquisition/live_follow.h"
#include "acquisition/reload_steps.h"
#include "chart/chart_state.h"
#include "platform/registry.h"
#include "services/handler.h"

namespace vorel {

namespace live {

namespace {

constexpr const char* kProzedur = "Mitlaufen";

bool einzeln(const Trend& T) {
  return T.Eigenschaften.AufnahmeArt == 1 || T.Eigenschaften.AufnahmeArt == 2;
}

bool istVerfolgt(const Trend& T, std::int32_t j) {
  return j == T.Eigenschaften.SchichtNummer;
}

void watchAbmelden(Trend& T, Handler& h) {
  if (!T.DCSMitlaufen) return;
  h([&] {
    std::shared_ptr<Datenquelle> q = T.DCSMitlaufen;  // held: Abmelden may drop the member
    q->setOnNewData(nullptr);
    T.DCSMitlaufen.reset();
    q->Abmelden();
  });
}

// A second instance watches B9, so that the shift-change subscription stays exactly as it is.
void watchAnmelden(Trend& T, Handler& h) {
  h([&] {
    std::shared_ptr<Datenquelle> q = ComponentRegistry::current().create<Datenquelle>(kDatenquelleClass);
    q->setOnNewData([&T] { T.DCSMitlaufen_OnNewData(); });
    T.DCSMitlaufen = q;
    q->Anmelden(T.ItemPraefix + "B9", 0, 1000);
  });
}

}  // namespace

void beenden(Trend& T) {
  if (!T.DCSMitlaufen) return;
  Handler h(kProzedur);
  watchAbmelden(T, h);
  T.live_->gueltig = false;
}

bool zeigtLaufendeSchicht(const Trend& T) {
  const std::int16_t art = T.Eigenschaften.AufnahmeArt;
  return ((art == 1 || art == 2) && T.Eigenschaften.SchichtNummer == 1) || art == 3 || art == 4;
}

void reloadBeginnt(Trend& T) {
  Trend::LiveState& L = *T.live_;
  ++L.reloads;
  if (T.Mitlaufen == 0 && !T.DCSMitlaufen && !L.gueltig && !L.erfassen) return;
  Handler h(kProzedur);
  watchAbmelden(T, h);
  L.gueltig = false;
  L.bildGueltig = false;
  L.wartet = false;
  if (T.acquisition_->runningReloads > 1) {
    // Nested in another reload: neither records what the store will hold.
    L.verdorben = true;
    L.erfassen = false;
    return;
  }
  L.verdorben = false;
  L.erfassen = T.Mitlaufen != 0 && zeigtLaufendeSchicht(T);
  L.eintrag = 0;
  L.gelesenBis = acquisition::kErsteDatenzeile - 1;
  L.gesammelt.clear();
  L.geparst.clear();
  L.zeilenfehler.clear();
}

void reloadEndet(Trend& T, bool normal) {
  Trend::LiveState& L = *T.live_;
  if (T.acquisition_->runningReloads > 1 || !L.erfassen) return;
  L.erfassen = false;
  if (!normal || L.verdorben || L.eintrag == 0 || T.acquisition_->reloadPending || !L.bildGueltig) return;
  if (T.Mitlaufen == 0 || T.Eigenschaften.Start != kTrue || T.Eigenschaften.Beenden != 0) return;
  L.gueltig = true;
  Handler h(kProzedur);
  watchAnmelden(T, h);
}

void schichtGesammelt(Trend& T, std::int32_t n) {
  if (T.live_->erfassen) T.live_->gesammelt.push_back(n);
}

void schichtBeginnt(Trend& T, std::int32_t j) {
  Trend::LiveState& L = *T.live_;
  if (!L.erfassen) return;
  GelesenerSchicht g;
  g.j = j;
  g.TaktVersatz = T.TaktVersatz;
  g.von = g.bis = T.Zeiger;
  L.geparst.push_back(g);
  if (!istVerfolgt(T, j)) return;
  L.eintrag = einzeln(T) ? 1 : j;
  L.SekundenVersatz = T.SekundenVersatz;
  L.TaktVersatz = T.TaktVersatz;
  L.gelesenBis = acquisition::kErsteDatenzeile - 1;
}

void blockGeparst(Trend& T, std::int32_t n, std::int64_t m) {
  Trend::LiveState& L = *T.live_;
  if (!L.erfassen || L.geparst.empty() || L.geparst.back().j != n || !istVerfolgt(T, n)) return;
  const std::int32_t gelesen = T.acquisition_->zeilenGelesen;
  if (gelesen > 0) L.gelesenBis = static_cast<std::int32_t>(m + gelesen - 1);
}

void schichtGeparst(Trend& T, std::int32_t j) {
  Trend::LiveState& L = *T.live_;
  if (!L.erfassen || L.geparst.empty() || L.geparst.back().j != j) return;
  L.geparst.back().bis = T.Zeiger;
}

void vorAbschluss(Trend& T) {
  Trend::LiveState& L = *T.live_;
  if (!L.erfassen && !L.gueltig) return;
  L.bildGueltig = false;
  try {
    L.vorgaben = zeichenvorgaben(T);
  } catch (const RuntimeError&) {
    return;  // a picture without usable axes is not continued
  }
  L.raster = T.Grafik.surface();
  L.LetzterPunkt = T.LetzterPunkt;
  L.Fehlerbeginn = T.Fehlerbeginn;
  if (L.erfassen) L.fuellstand = T.Zeiger;  // a reload's fill positions; an update sets its own
  L.bildGueltig = true;
}

void nachAbschluss(Trend& T) {
  Trend::LiveState& L = *T.live_;
  if (L.bildGueltig) L.epoche = T.chart_->pictureEpoch;
}

Zeichenvorgaben zeichenvorgaben(const Trend& T) {
  const tproperty& P = T.Eigenschaften;
  Zeichenvorgaben z;
  z.AufnahmeArt = P.AufnahmeArt;
  z.SchichtNummer = P.SchichtNummer;
  z.TrendAktiv = P.TrendAktiv;
  z.Vorgabe = T.Vorgabe;
  z.FarbeFehler = P.FarbeFehler;
  z.FarbeGrafikHintergrund = P.FarbeGrafikHintergrund;
  z.breite = T.Grafik.width();
  z.hoehe = T.Grafik.height();
  z.tppX = T.Grafik.surface().twipsPerPixelX();
  z.tppY = T.Grafik.surface().twipsPerPixelY();
  chart::PlotGeometry& g = z.geo;
  if (!chart::chooseView(P.AufnahmeArt, g)) return z;
  g.BreitePixel = chart::breitePixel(T);
  g.HoehePixel = chart::hoehePixel(T);
  g.ZeitBreite = chart::zeitBreite(T, 1);
  if (g.rolling) g.Ueberlauf = chart::ueberlauf(T);
  g.StartPixel = chart::startPixel(T, g);
  return z;
}

}  // namespace live

void Trend::put_Mitlaufen(Boolean v) {
  BusyScope busy(*this);
  Handler h(live::kProzedur);
  const bool vorher = Mitlaufen != 0;
  h([&] { Mitlaufen = v; });
  if (v == 0) {
    live::watchAbmelden(*this, h);
    live_->gueltig = false;
    live_->wartet = false;
    return;
  }
  // Switched on over a chart already loaded: a refresh records what following needs.
  if (!vorher && Eigenschaften.Start == kTrue && Eigenschaften.Beenden == 0 &&
      acquisition_->runningReloads == 0 && live::zeigtLaufendeSchicht(*this)) {
    h([&] { AktualisierenGedrueckt = kTrue; });
    h([&] { NeuEinlesen(); });
  }
}

Boolean Trend::get_Mitlaufen() {
  return Mitlaufen;
}

}  // namespace vorel

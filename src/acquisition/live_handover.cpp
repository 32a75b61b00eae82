// What a reload hands over to live following, the watch of the followed shift's last row, and the
// property that switches following on.
#include <cassert>

#include "acquisition/acquisition_state.h"
#include "acquisition/live_follow.h"
#include "acquisition/reload_steps.h"
#include "acquisition/reply_cells.h"
#include "chart/chart_state.h"
#include "platform/registry.h"
#include "services/handler.h"

namespace vorel {

namespace live {

namespace {

bool singleShiftMode(const Trend& T) {
  return T.Eigenschaften.AufnahmeArt == 1 || T.Eigenschaften.AufnahmeArt == 2;
}

bool isFollowed(const Trend& T, std::int32_t j) {
  return j == T.Eigenschaften.SchichtNummer;
}

void watchAbmelden(Trend& T, Handler& h) {
  if (!T.DCSMitlaufen) return;
  h([&] {
    std::shared_ptr<Datenquelle> q = T.DCSMitlaufen;  // held: Abmelden may drop the member
    // The sink holds a reference to the control, so it is cleared before signing off; the local
    // pointer keeps the instance alive once the member is reset.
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
    // ItemPraefix is set inside the reload cycle, so signing on has to wait until that cycle has
    // returned.
    q->Anmelden(T.ItemPraefix + "B9", 0, 1000);
  });
}

// The row bound the reload took for the followed shift could be computed: else it read no row of
// it, and following would load rows that a reload of the same store never shows.
bool rowBoundComputed(Trend& T) {
  try {
    const double lastRow = acquisition::cellValue(
        acquisition::headerCell(T, T.live_->followedEntry, acquisition::column::B, acquisition::sheetRow(9)));
    toInt32(lastRow + (singleShiftMode(T) ? 1 : 0));
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
}

}  // namespace

bool reloadReadsUpTo(const Trend& T, std::int32_t lastRow) {
  return !singleShiftMode(T) || lastRow < INT32_MAX;
}

void endFollowing(Trend& T) {
  if (!T.DCSMitlaufen) return;
  Handler h(kProcedureName);
  watchAbmelden(T, h);
  T.live_->valid = false;
}

bool showsRunningShift(const Trend& T) {
  const std::int16_t mode = T.Eigenschaften.AufnahmeArt;
  return ((mode == 1 || mode == 2) && T.Eigenschaften.SchichtNummer == 1) || mode == 3 || mode == 4;
}

void Handover::reloadStarts() {
  Trend& T = T_;
  assert(T.live_ != nullptr);
  Trend::LiveState& L = *T.live_;
  ++L.reloads;
  if (T.Mitlaufen == 0 && !T.DCSMitlaufen && !L.valid && !L.recording) return;
  Handler h(kProcedureName);
  watchAbmelden(T, h);
  L.valid = false;
  L.pictureValid = false;
  L.pending = false;
  if (T.acquisition_->runningReloads > 1) {
    // Nested in another reload: neither records what the store will hold.
    L.spoiled = true;
    L.recording = false;
    return;
  }
  L.spoiled = false;
  L.recording = T.Mitlaufen != 0 && showsRunningShift(T);
  L.followedEntry = 0;
  L.parsedUpTo = acquisition::kFirstDataRow - 1;
  L.collectedShifts.clear();
  L.parsedShifts.clear();
  L.rowErrors.clear();
}

void Handover::reloadEnds(bool normal) {
  Trend& T = T_;
  Trend::LiveState& L = *T.live_;
  if (T.acquisition_->runningReloads > 1 || !L.recording) return;
  L.recording = false;
  if (!normal || L.spoiled || L.followedEntry == 0 || T.acquisition_->reloadPending || !L.pictureValid)
    return;
  if (T.Mitlaufen == 0 || T.Eigenschaften.Start != kTrue || T.Eigenschaften.Beenden != 0) return;
  if (!rowBoundComputed(T)) return;
  L.valid = true;
  Handler h(kProcedureName);
  watchAnmelden(T, h);
}

void Handover::shiftCollected(std::int32_t n) {
  Trend& T = T_;
  if (T.live_->recording) T.live_->collectedShifts.push_back(n);
}

void Handover::shiftStarts(std::int32_t j) {
  Trend& T = T_;
  Trend::LiveState& L = *T.live_;
  if (!L.recording) return;
  ParsedShift g;
  g.j = j;
  g.TaktVersatz = T.TaktVersatz;
  g.fromEntry = g.toEntry = T.Zeiger;
  L.parsedShifts.push_back(g);
  if (!isFollowed(T, j)) return;
  L.followedEntry = singleShiftMode(T) ? 1 : j;
  L.SekundenVersatz = T.SekundenVersatz;
  L.TaktVersatz = T.TaktVersatz;
  L.parsedUpTo = acquisition::kFirstDataRow - 1;
}

void Handover::blockParsed(std::int32_t n, std::int64_t m) {
  Trend& T = T_;
  // The reload asks for blocks from the first data row on, a block's rows at a time.
  assert(m >= acquisition::kFirstDataRow && (m - acquisition::kFirstDataRow) % acquisition::kBlockRows == 0);
  Trend::LiveState& L = *T.live_;
  if (!L.recording || L.parsedShifts.empty() || L.parsedShifts.back().j != n || !isFollowed(T, n)) return;
  const std::int32_t rowsTaken = T.acquisition_->rowsTaken;
  if (rowsTaken > 0) L.parsedUpTo = static_cast<std::int32_t>(m + rowsTaken - 1);
}

void Handover::shiftParsed(std::int32_t j) {
  Trend& T = T_;
  Trend::LiveState& L = *T.live_;
  if (!L.recording || L.parsedShifts.empty() || L.parsedShifts.back().j != j) return;
  L.parsedShifts.back().toEntry = T.Zeiger;
}

void Handover::beforeClosing() {
  Trend& T = T_;
  Trend::LiveState& L = *T.live_;
  if (!L.recording && !L.valid) return;
  L.pictureValid = false;
  try {
    L.drawnWith = drawingSettings(T);
  } catch (const RuntimeError&) {
    return;  // a picture without usable axes is not continued
  }
  L.raster = T.Grafik.surface();
  L.LetzterPunkt = T.LetzterPunkt;
  L.Fehlerbeginn = T.Fehlerbeginn;
  if (L.recording) L.nextFree = T.Zeiger;  // a reload's fill positions; an update sets its own
  L.pictureValid = true;
}

void Handover::afterClosing() {
  Trend& T = T_;
  Trend::LiveState& L = *T.live_;
  if (L.pictureValid) L.drawnEpoch = T.chart_->pictureEpoch;
}

void Handover::rowError(int t, std::int32_t e) {
  if (T_.live_->recording) T_.live_->rowErrors.emplace_back(t, e);
}

void refresh(Trend& T, Handler& h) {
  h([&] { T.AktualisierenGedrueckt = kTrue; });
  h([&] { T.NeuEinlesen(); });
}

DrawingSettings drawingSettings(const Trend& T) {
  const tproperty& P = T.Eigenschaften;
  DrawingSettings z;
  z.AufnahmeArt = P.AufnahmeArt;
  z.SchichtNummer = P.SchichtNummer;
  z.TrendAktiv = P.TrendAktiv;
  z.Vorgabe = T.Vorgabe;
  z.FarbeFehler = P.FarbeFehler;
  z.FarbeGrafikHintergrund = P.FarbeGrafikHintergrund;
  z.widthTwips = T.Grafik.width();
  z.heightTwips = T.Grafik.height();
  z.tppX = T.Grafik.surface().twipsPerPixelX();
  z.tppY = T.Grafik.surface().twipsPerPixelY();
  chart::PlotGeometry& g = z.geo;
  // chooseView comes first because it sets rolling, and startPixel last because it reads the
  // geometry filled in before it. For a mode without a view, geo stays incomplete.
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
  Handler h(live::kProcedureName);
  const bool wasOn = Mitlaufen != 0;
  h([&] { Mitlaufen = v; });
  if (v == 0) {
    live::watchAbmelden(*this, h);
    live_->valid = false;
    live_->pending = false;
    return;
  }
  // Switched on over a chart already loaded: a refresh records what following needs.
  if (!wasOn && Eigenschaften.Start == kTrue && Eigenschaften.Beenden == 0 &&
      acquisition_->runningReloads == 0 && live::showsRunningShift(*this)) {
    live::refresh(*this, h);
  }
}

Boolean Trend::get_Mitlaufen() {
  return Mitlaufen;
}

}  // namespace vorel

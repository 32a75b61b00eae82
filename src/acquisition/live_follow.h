#pragma once
// Live following of the running shift: what a reload leaves for the updates that follow it, and
// the points at which the reload hands it over. Nothing here is touched while Mitlaufen is off.
#include <cstdint>
#include <utility>
#include <vector>

#include "chart/geometry.h"
#include "control/trend.h"
#include "platform/surface.h"

namespace vorel {

// One shift as the reload parsed it: its entries per trend and the cycle offsets it was parsed with.
struct GelesenerSchicht {
  std::int32_t j = 0;
  FixedArray<std::int32_t, 1, 5> TaktVersatz;
  FixedArray<std::int32_t, 1, 5> von;
  FixedArray<std::int32_t, 1, 5> bis;
};

// The settings a picture was drawn with, besides its geometry.
struct Zeichenvorgaben {
  std::int16_t AufnahmeArt = 0, SchichtNummer = 0;
  FixedArray<Boolean, 1, 5> TrendAktiv;
  FixedArray<trendvorgaben, 1, 5> Vorgabe;
  std::int32_t FarbeFehler = 0, FarbeGrafikHintergrund = 0;
  float breite = 0, hoehe = 0, tppX = 0, tppY = 0;
  chart::PlotGeometry geo;
  bool operator==(const Zeichenvorgaben& o) const;
};

struct Trend::LiveState {
  // ---- Scheduling.
  bool wartet = false;        // a notification waits for the control to be idle
  bool laeuft = false;        // an update (or the loop running them) is in progress
  std::uint64_t reloads = 0;  // reload cycles started; an update seeing it change gives up

  // ---- What the reload hands over.
  bool erfassen = false;             // the running reload records for following
  bool verdorben = false;            // a nested reload ran inside it: the record is not the store's
  bool gueltig = false;              // the record describes the store
  std::int32_t eintrag = 0;          // shift entry of the followed shift
  std::int32_t gelesenBis = 0;       // last sheet row parsed of the followed shift
  std::int32_t SekundenVersatz = 0;  // offsets while the followed shift is parsed
  FixedArray<std::int32_t, 1, 5> TaktVersatz;
  FixedArray<std::int32_t, 1, 5> fuellstand;  // next free entry per trend
  std::vector<std::int32_t> gesammelt;        // modes 3 and 4: shifts whose header loaded, in order
  std::vector<GelesenerSchicht> geparst;      // modes 3 and 4: shifts parsed, oldest first
  std::vector<std::pair<int, std::int32_t>> zeilenfehler;  // (trend, entry) of row-error entries

  // ---- The picture before its closing call, to continue it with new entries.
  bool bildGueltig = false;
  std::uint64_t epoche = 0;  // pictureEpoch right after the closing call
  Surface raster;
  FixedArray<Punkt, 1, 5> LetzterPunkt;
  FixedArray<double, 1, 5> Fehlerbeginn;
  Zeichenvorgaben vorgaben;
};

namespace live {

// The followed shift is the running one: modes 1 and 2 with shift 1, modes 3 and 4 always.
bool zeigtLaufendeSchicht(const Trend& T);

// The reload's hand-over points; each does nothing unless the reload records.
void reloadBeginnt(Trend& T);
void reloadEndet(Trend& T, bool normal);
void schichtGesammelt(Trend& T, std::int32_t n);
void schichtBeginnt(Trend& T, std::int32_t j);
void blockGeparst(Trend& T, std::int32_t n, std::int64_t m);
void schichtGeparst(Trend& T, std::int32_t j);
void vorAbschluss(Trend& T);
void nachAbschluss(Trend& T);
// Termination: the watch ends with the shift-change subscription.
void beenden(Trend& T);
// Reply parsing writes a row-error entry of trend t at entry e.
inline void zeilenfehler(Trend& T, int t, std::int32_t e) {
  if (T.live_->erfassen) T.live_->zeilenfehler.emplace_back(t, e);
}

// The settings and geometry a plotting call would use now; raises when one cannot be computed.
Zeichenvorgaben zeichenvorgaben(const Trend& T);

}  // namespace live

}  // namespace vorel

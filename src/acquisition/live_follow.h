#pragma once
// Live following of the running shift: what a reload leaves for the updates that follow it. The
// reload reaches it only through the hand-over (live_handover.h). Nothing here is touched while
// Mitlaufen is off.
#include <cstdint>
#include <utility>
#include <vector>

#include "acquisition/live_handover.h"
#include "chart/geometry.h"
#include "control/trend.h"
#include "platform/surface.h"

namespace vorel {

// One shift as the reload parsed it: its entries per trend and the cycle offsets it was parsed with.
struct ParsedShift {
  std::int32_t j = 0;
  FixedArray<std::int32_t, 1, 5> TaktVersatz;
  FixedArray<std::int32_t, 1, 5> fromEntry;
  FixedArray<std::int32_t, 1, 5> toEntry;
};

// The settings a picture was drawn with, besides its geometry.
struct DrawingSettings {
  std::int16_t AufnahmeArt = 0, SchichtNummer = 0;
  FixedArray<Boolean, 1, 5> TrendAktiv;
  FixedArray<trendvorgaben, 1, 5> Vorgabe;
  std::int32_t FarbeFehler = 0, FarbeGrafikHintergrund = 0;
  float widthTwips = 0, heightTwips = 0, tppX = 0, tppY = 0;
  chart::PlotGeometry geo;
  bool operator==(const DrawingSettings& o) const;
};

struct Trend::LiveState {
  // ---- Scheduling.
  bool pending = false;       // a notification waits for the control to be idle
  bool updating = false;      // an update (or the loop running them) is in progress
  std::uint64_t reloads = 0;  // reload cycles started; an update seeing it change gives up

  // ---- What the reload hands over.
  bool recording = false;            // the running reload records for following
  bool spoiled = false;              // a nested reload ran inside it: the record is not the store's
  bool valid = false;                // the record describes the store
  std::int32_t followedEntry = 0;    // shift entry of the followed shift
  std::int32_t parsedUpTo = 0;       // last sheet row parsed of the followed shift
  std::int32_t SekundenVersatz = 0;  // offsets while the followed shift is parsed
  FixedArray<std::int32_t, 1, 5> TaktVersatz;
  FixedArray<std::int32_t, 1, 5> nextFree;              // next free entry per trend
  std::vector<std::int32_t> collectedShifts;            // modes 3 and 4: shifts whose header loaded, in order
  std::vector<ParsedShift> parsedShifts;                // modes 3 and 4: shifts parsed, oldest first
  std::vector<std::pair<int, std::int32_t>> rowErrors;  // (trend, entry) of row-error entries

  // ---- The picture before its closing call, to continue it with new entries.
  bool pictureValid = false;
  std::uint64_t drawnEpoch = 0;  // pictureEpoch right after the closing call
  Surface raster;
  FixedArray<Punkt, 1, 5> LetzterPunkt;
  FixedArray<double, 1, 5> Fehlerbeginn;
  DrawingSettings drawnWith;
};

namespace live {

// The handler name of every live-following step: reports name the extension member.
inline constexpr const char* kProcedureName = "Mitlaufen";

// The followed shift is the running one: modes 1 and 2 with shift 1, modes 3 and 4 always.
bool showsRunningShift(const Trend& T);

// A reload reads the followed shift's rows up to this last row (B9): false where its row bound
// overflows, which makes it read none.
bool reloadReadsUpTo(const Trend& T, std::int32_t lastRow);

// The settings and geometry a plotting call would use now; raises when one cannot be computed.
DrawingSettings drawingSettings(const Trend& T);

}  // namespace live

}  // namespace vorel

#include "acquisition/live_follow.h"

#include <algorithm>
#include <string>

#include "acquisition/acquisition_state.h"
#include "acquisition/reload_steps.h"
#include "acquisition/reply_cells.h"
#include "chart/chart_state.h"
#include "platform/checked.h"
#include "platform/registry.h"
#include "services/handler.h"

namespace vorel {

using namespace acquisition;

Trend::StatePtr<Trend::LiveState> Trend::makeLiveState() {
  return StatePtr<LiveState>(new LiveState);
}

void Trend::StateDeleter::operator()(LiveState* state) const {
  delete state;
}

namespace {

void reportProblem(Handler& h, const std::string& text) {
  h.report(RuntimeError(err::kInvalidCall, text));
}

std::string followedShiftName(const Trend& T) {
  return T.ItemPraefix.empty() ? std::string("the followed shift") : T.ItemPraefix;
}

// The header cells B6 to C8 that tell which shift a workbook holds. Shift 1's C8 was overwritten
// with its current end time, so it does not count there.
bool sameShiftHeader(const CellArray& fresh, const CellArray& held, bool skipC8) {
  for (std::int32_t row = sheetRow(6); row <= sheetRow(8); ++row)
    for (std::int32_t col = column::B; col <= column::C; ++col) {
      if (skipC8 && row == sheetRow(8) && col == column::C) continue;
      if (!(fresh.at(col, row) == held.at(col, row))) return false;
    }
  return true;
}

// What an update may have to put back when it gives up after the header steps.
struct HeaderSnapshot {
  double SchichtBeginn = 0, SchichtEnde = 0;
  FixedArray<CounterPair, 1, 5> TaktStand;
  Variant Kopfdaten, Antwort;
  FixedArray<std::int32_t, 1, 5> Zeiger;
  std::int16_t PosTag = 0, PosMonat = 0, PosJahr = 0, JahrLaenge = 0;

  void remember(Trend& T, std::int32_t e) {
    SchichtBeginn = T.SchichtBeginn(e);
    SchichtEnde = T.SchichtEnde(e);
    for (int t = 1; t <= 5; ++t) TaktStand(t) = T.TaktStand(t, e);
    Kopfdaten = T.Kopfdaten(e);
    Antwort = T.Antwort;
    Zeiger = T.Zeiger;
    PosTag = T.PosTag, PosMonat = T.PosMonat, PosJahr = T.PosJahr, JahrLaenge = T.JahrLaenge;
  }
  void putBack(Trend& T, std::int32_t e) const {
    T.SchichtBeginn(e) = SchichtBeginn;
    T.SchichtEnde(e) = SchichtEnde;
    for (int t = 1; t <= 5; ++t) T.TaktStand(t, e) = TaktStand(t);
    T.Kopfdaten(e) = Kopfdaten;
    T.Antwort = Antwort;
    T.Zeiger = Zeiger;
    T.PosTag = PosTag, T.PosMonat = PosMonat, T.PosJahr = PosJahr, T.JahrLaenge = JahrLaenge;
  }
};

// Modes 3 and 4, the collection again with the new spans: true when it stops where it stopped
// and where the oldest shift starts stays, with `sum` the new Summe.
bool collectsAsBefore(Trend& T, std::int32_t& sum) {
  const Trend::LiveState& L = *T.live_;
  const tproperty& P = T.Eigenschaften;
  sum = 0;
  std::size_t taken = 0;
  const std::int32_t last = add16(P.SchichtNummer, T.SchichtenZurueck);
  for (std::int32_t n = P.SchichtNummer; n <= last; ++n) {
    if (!(sum < P.VorgabeSekTakt)) return false;  // a reload would stop earlier
    const bool loaded = taken < L.collectedShifts.size() && L.collectedShifts[taken] == n;
    if (!loaded) break;  // the failed header ended the collection there, as before
    ++taken;
    if (P.AufnahmeArt == 3) {
      sum = toInt32(sum + (T.SchichtEnde(n) - T.SchichtBeginn(n)) * 86400.0);
    } else {
      const CounterPair& z = T.TaktStand(P.VorgabeReferenzTakt, n);
      sum = add32(sum, sub32(z.Ende, z.Anfang));
    }
  }
  const bool collectsFurther = taken == L.collectedShifts.size() && last < P.MaxSchichten &&
                               sum < P.VorgabeSekTakt && !L.collectedShifts.empty() &&
                               L.collectedShifts.back() == last;
  if (collectsFurther) return false;  // a reload would take in one more shift
  return sum == T.Summe || (sum >= P.VorgabeSekTakt && T.Summe >= P.VorgabeSekTakt);
}

// How far the entries of one parsed shift move, per trend.
struct OffsetMove {
  std::size_t shiftIndex;
  FixedArray<std::int32_t, 1, 5> by;
};

// The cycle offsets of the parsed shifts, oldest first, as the parsing moves them on with the new
// counters; answers the shifts whose offsets changed.
std::vector<OffsetMove> moveOffsets(Trend& T) {
  Trend::LiveState& L = *T.live_;
  FixedArray<std::int32_t, 1, 5> offsets;
  for (int t = 1; t <= 5; ++t)
    offsets(t) = L.parsedShifts.empty() ? 0 : L.parsedShifts.front().TaktVersatz(t);
  std::vector<OffsetMove> moves;
  for (std::size_t k = 0; k < L.parsedShifts.size(); ++k) {
    ParsedShift& g = L.parsedShifts[k];
    OffsetMove v{k, {}};
    bool moved = false;
    for (int t = 1; t <= 5; ++t) {
      v.by(t) = sub32(offsets(t), g.TaktVersatz(t));
      moved = moved || v.by(t) != 0;
    }
    if (moved) moves.push_back(v);
    for (int t = 1; t <= 5; ++t) {
      g.TaktVersatz(t) = offsets(t);
      const CounterPair& z = T.TaktStand(t, g.j);
      offsets(t) = add32(sub32(add32(offsets(t), z.Ende), z.Anfang), 1);
    }
  }
  return moves;
}

// Entries move by whole cycles; row-error entries carry the offset in their counter as well.
void moveEntries(Trend& T, const std::vector<OffsetMove>& moves) {
  const Trend::LiveState& L = *T.live_;
  for (const OffsetMove& v : moves) {
    const ParsedShift& g = L.parsedShifts[v.shiftIndex];
    for (int t = 1; t <= 5; ++t) {
      if (v.by(t) == 0) continue;
      for (std::int32_t e = g.fromEntry(t); e < g.toEntry(t); ++e) {
        Datensatz d = T.Daten.get(t, e);
        d.Takte = add32(d.Takte, v.by(t));
        T.Daten.put(t, e, d);
      }
    }
    for (const auto& [t, e] : L.rowErrors) {
      if (v.by(t) == 0 || e < g.fromEntry(t) || e >= g.toEntry(t)) continue;
      Datensatz d = T.Daten.get(t, e);
      d.Zaehler = add32(d.Zaehler, v.by(t));
      T.Daten.put(t, e, d);
    }
  }
}

// Modes 3 and 4: every loaded shift's counters come from the followed shift's d range, and its
// span counts towards Summe. The new counters and end time change the offsets of the shifts parsed
// after the oldest and may change Summe; when they would change which shifts a reload collects or
// where the oldest starts, only a reload gives what a reload gives. Raises where the arithmetic
// does; false when a reload is needed.
bool carryOverSpans(Trend& T, const FixedArray<CounterPair, 1, 5>& counters) {
  Trend::LiveState& L = *T.live_;
  for (std::int32_t n : L.collectedShifts)
    for (int t = 1; t <= 5; ++t) T.TaktStand(t, n) = counters(t);
  std::int32_t sum = 0;
  if (!collectsAsBefore(T, sum)) return false;
  moveEntries(T, moveOffsets(T));
  T.Summe = sum;
  const ParsedShift& newest = L.parsedShifts.back();
  for (int t = 1; t <= 5; ++t) L.TaktVersatz(t) = newest.TaktVersatz(t);
  return true;
}

// The offsets a reload leaves once it has moved them past the followed shift.
void closeOffsets(Trend& T, Handler& h, std::int32_t e) {
  Trend::LiveState& L = *T.live_;
  if (T.Eigenschaften.AufnahmeArt == 1 || T.Eigenschaften.AufnahmeArt == 2) return;
  h([&] {
    T.SekundenVersatz = toInt32(L.SekundenVersatz + (T.SchichtEnde(e) - T.SchichtBeginn(e)) * 86400.0);
  });
  for (int t = 1; t <= 5; ++t)
    h([&] {
      const CounterPair& z = T.TaktStand(t, e);
      T.TaktVersatz(t) = add32(sub32(add32(L.TaktVersatz(t), z.Ende), z.Anfang), 1);
    });
}

// The picture redrawn as a reload draws it, from everything held, keeping the window: the store
// as one block, then the closing call, with the picture before it kept for the next update.
void redrawAll(Trend& T) {
  Handler h(live::kProcedureName);
  Trend::LiveState& L = *T.live_;
  h([&] { T.TastenSperren(); });
  h([&] { T.TastenBerechnen(); });
  h([&] { T.BildAnzeigen(); });
  for (int t = 1; t <= 5; ++t) h([&] { T.Fehlerbeginn(t) = 0; });
  Bereich everything, closing;
  for (int t = 1; t <= 5; ++t) {
    everything.Bis(t) = L.nextFree(t);
    closing.Von(t) = closing.Bis(t) = L.nextFree(t);
  }
  h([&] { T.DatenAnzeigen(everything, 1, kFalse); });
  live::handover(T).beforeClosing();
  h([&] { T.DatenAnzeigen(closing, 1, kTrue); });
  live::handover(T).afterClosing();
  h([&] { T.TastenErlauben(); });
}

// The new entries drawn onto the picture as it stood before its closing call.
void drawAdded(Trend& T, const FixedArray<std::int32_t, 1, 5>& before) {
  Handler h(live::kProcedureName);
  Trend::LiveState& L = *T.live_;
  T.Grafik.surface().restore(L.raster);
  T.LetzterPunkt = L.LetzterPunkt;
  T.Fehlerbeginn = L.Fehlerbeginn;
  Bereich fresh, closing;
  for (int t = 1; t <= 5; ++t) {
    fresh.Von(t) = before(t);
    fresh.Bis(t) = L.nextFree(t);
    closing.Von(t) = closing.Bis(t) = L.nextFree(t);
  }
  h([&] { T.DatenAnzeigen(fresh, 1, kFalse); });
  live::handover(T).beforeClosing();
  h([&] { T.DatenAnzeigen(closing, 1, kTrue); });
  live::handover(T).afterClosing();
  h([&] { T.TastenErlauben(); });
}

bool isFollowing(const Trend& T) {
  const Trend::LiveState& L = *T.live_;
  return T.Mitlaufen != 0 && T.Eigenschaften.Start == kTrue && T.Eigenschaften.Beenden == 0 && L.valid &&
         live::showsRunningShift(T);
}

}  // namespace

void Trend::DCSMitlaufen_OnNewData() {
  LiveState& L = *live_;
  if (!isFollowing(*this)) return;
  L.pending = true;
  // Never inside a reload, a plotting call or another update: it runs once they have returned.
  if (busyDepth_ == 0) catchUpLive();
}

void Trend::catchUpLive() {
  LiveState& L = *live_;
  if (!L.pending || L.updating || busyDepth_ != 0) return;
  L.updating = true;
  while (L.pending && busyDepth_ == 0) {
    L.pending = false;
    BusyScope busy(*this);
    if (isFollowing(*this)) MitlaufenAktualisieren();
  }
  L.updating = false;
}

namespace {

// One update in progress: what every step of it needs.
struct Update {
  Trend& T;
  Handler& h;
  Trend::LiveState& L;
  std::uint64_t reload;  // the reload count the update started with
  std::int32_t e;        // entry of the followed shift
  std::int32_t s;        // the followed shift
  bool singleShift;

  // A reload ran inside a step: the store and everything held are the reload's now.
  bool overtaken() const { return L.reloads != reload; }
  // Anything that let a reload in, or asks for one, ends the update.
  bool superseded() const { return overtaken() || T.abortRequested() || !isFollowing(T); }
  void skip(const std::string& why) const { reportProblem(h, why + "; the update is skipped"); }
  // What is held no longer matches the shift: a refresh brings it back.
  void reloadInstead() const { live::refresh(T, h); }
};

// Reading the header: the followed shift's header alone, so that an update without new rows reads
// no row. Answers the last row B9 when there are rows past those parsed, 0 when the update ends.
std::int32_t newLastRow(const Update& u) {
  Trend& T = u.T;
  Variant header;
  u.h([&] { header = T.HoleDaten(item(T, u.s, "t!A1-F12"), kLeseParameter); });
  if (u.superseded()) return 0;
  if (T.AnfrageFehler != 0) {
    u.skip("the header of " + followedShiftName(T) + " cannot be read");
    return 0;
  }
  std::int32_t b9 = 0, heldB9 = 0;
  bool readable = false;
  u.h([&] {
    const CellArray& fresh = header.array();
    if (!sameShiftHeader(fresh, T.Kopfdaten(u.e).array(), u.s == 1)) {
      readable = true;
      b9 = -1;  // another shift: its own notification reloads
      return;
    }
    heldB9 = toInt32(cellValue(headerCell(T, u.e, column::B, sheetRow(9))));
    b9 = toInt32(cellValue(fresh.at(column::B, sheetRow(9))));
    readable = true;
  });
  if (!readable || b9 < 0) return 0;
  if (b9 < heldB9) {
    u.skip("the last row of " + followedShiftName(T) + " went back from " + std::to_string(heldB9) + " to " +
           std::to_string(b9));
    return 0;
  }
  if (!live::reloadReadsUpTo(T, b9)) {
    u.skip("the last row of " + followedShiftName(T) + ", " + std::to_string(b9) +
           ", is past every row a reload reads");
    return 0;
  }
  return b9 > u.L.parsedUpTo ? b9 : 0;
}

enum class Decision { Fetch, Stop, Reload };

// Deciding: the header steps of a reload, on what the shift holds now. Held data that no longer
// match the shift, or spans that take in other shifts, need a reload; a failure puts back what the
// header steps changed.
Decision decide(const Update& u) {
  Trend& T = u.T;
  HeaderSnapshot before;
  u.h([&] { before.remember(T, u.e); });
  const bool headerLoaded = loadShiftHeader(T, u.h, u.s, u.e, u.singleShift);
  if (u.overtaken()) return Decision::Stop;
  u.h([&] { T.Zeiger = before.Zeiger; });
  bool unchanged = false;
  u.h([&] {
    unchanged = T.SchichtBeginn(u.e) == before.SchichtBeginn &&
                sameShiftHeader(T.Kopfdaten(u.e).array(), before.Kopfdaten.array(), u.s == 1);
    for (int t = 1; t <= 5; ++t)
      unchanged = unchanged && T.TaktStand(t, u.e).Anfang == before.TaktStand(t).Anfang;
  });
  if (!headerLoaded || T.abortRequested() || !unchanged) {
    u.h([&] { before.putBack(T, u.e); });
    if (!headerLoaded) u.skip("the header of " + followedShiftName(T) + " cannot be read");
    // A changed start or start counters: what is held no longer matches the shift.
    return headerLoaded && !unchanged && !T.abortRequested() ? Decision::Reload : Decision::Stop;
  }
  if (u.singleShift) return Decision::Fetch;
  bool carried = false;
  FixedArray<CounterPair, 1, 5> counters;
  for (int t = 1; t <= 5; ++t) counters(t) = T.TaktStand(t, u.e);
  u.h([&] { carried = carryOverSpans(T, counters); });
  // The span now takes in other shifts, or moves every position: only a reload gives that.
  return carried ? Decision::Fetch : Decision::Reload;
}

// Fetching the new rows: those past the rows held, in blocks, through the same request and parsing
// as a reload. False when a reload overtook it.
bool fetchNewRows(const Update& u, std::int32_t b9) {
  Trend& T = u.T;
  Trend::LiveState& L = u.L;
  T.Zeiger = L.nextFree;
  T.SekundenVersatz = L.SekundenVersatz;
  T.TaktVersatz = L.TaktVersatz;
  bool rowsMissing = false;
  L.recording = true;
  for (std::int64_t m = std::int64_t{L.parsedUpTo} + 1; m <= b9;) {
    const std::int64_t lastRow = std::min<std::int64_t>(m + kBlockRows - 1, b9);
    u.h([&] {
      T.Antwort = T.HoleDaten(item(T, u.s, "t!A" + std::to_string(m) + "-E" + std::to_string(lastRow)),
                              kLeseParameter);
    });
    if (u.overtaken()) return false;
    if (T.AnfrageFehler != 0) {
      reportProblem(u.h, "rows " + std::to_string(m) + " to " + std::to_string(lastRow) + " of " +
                             followedShiftName(T) + " cannot be read; they follow with the next update");
      break;
    }
    T.acquisition_->rowsTaken = 0;
    u.h([&] { T.DatenInFeld(T.Antwort, checked16(u.e), kFalse); });
    const std::int32_t rowsTaken = T.acquisition_->rowsTaken;
    if (rowsTaken > 0) L.parsedUpTo = static_cast<std::int32_t>(m + rowsTaken - 1);
    if (rowsTaken < lastRow - m + 1) {
      rowsMissing = true;
      break;
    }
    if (T.abortRequested()) break;
    m = lastRow + 1;
  }
  L.recording = false;
  L.nextFree = T.Zeiger;
  if (!L.parsedShifts.empty())
    for (int t = 1; t <= 5; ++t) L.parsedShifts.back().toEntry(t) = T.Zeiger(t);
  for (int t = 1; t <= 5; ++t)
    if (T.Zeiger(t) > 0) T.Zeiger(t) = T.Zeiger(t) - 1;
  closeOffsets(T, u.h, u.e);
  if (rowsMissing)
    reportProblem(u.h, "the last row of " + followedShiftName(T) + " is " + std::to_string(b9) +
                           " but the rows end at " + std::to_string(L.parsedUpTo) +
                           "; the rest follows when it is there");
  return true;
}

// Continuing the picture: where its axes stand as they stood, else drawn anew.
void continuePicture(const Update& u, const FixedArray<std::int32_t, 1, 5>& fillBefore) {
  Trend& T = u.T;
  const Trend::LiveState& L = u.L;
  bool canAppend = false;
  u.h([&] {
    canAppend = L.pictureValid && L.drawnEpoch == T.chart_->pictureEpoch &&
                live::drawingSettings(T) == L.drawnWith && L.raster.width() == T.Grafik.surface().width() &&
                L.raster.height() == T.Grafik.surface().height();
  });
  if (canAppend)
    drawAdded(T, fillBefore);
  else
    redrawAll(T);
}

}  // namespace

// One update: the followed shift's header as a reload reads it, then only the rows past those
// held, parsed as a reload parses them, then the picture. Whatever goes wrong is reported and
// leaves the data held as they were.
void Trend::MitlaufenAktualisieren() {
  Handler h(live::kProcedureName);
  LiveState& L = *live_;
  const Update u{*this,
                 h,
                 L,
                 L.reloads,
                 L.followedEntry,
                 Eigenschaften.SchichtNummer,
                 Eigenschaften.AufnahmeArt == 1 || Eigenschaften.AufnahmeArt == 2};
  const std::int32_t b9 = newLastRow(u);
  if (b9 == 0) return;
  switch (decide(u)) {
    case Decision::Stop:
      return;
    case Decision::Reload:
      u.reloadInstead();
      return;
    case Decision::Fetch:
      break;
  }
  const FixedArray<std::int32_t, 1, 5> fillBefore = L.nextFree;
  if (fetchNewRows(u, b9)) continuePicture(u, fillBefore);
}

bool DrawingSettings::operator==(const DrawingSettings& o) const {
  auto sameSettings = [](const trendvorgaben& a, const trendvorgaben& b) {
    return a.Farbe == b.Farbe && a.ScalaMin == b.ScalaMin && a.ScalaMax == b.ScalaMax;
  };
  for (int t = 1; t <= 5; ++t)
    if (TrendAktiv(t) != o.TrendAktiv(t) || !sameSettings(Vorgabe(t), o.Vorgabe(t))) return false;
  return AufnahmeArt == o.AufnahmeArt && SchichtNummer == o.SchichtNummer && FarbeFehler == o.FarbeFehler &&
         FarbeGrafikHintergrund == o.FarbeGrafikHintergrund && widthTwips == o.widthTwips &&
         heightTwips == o.heightTwips && tppX == o.tppX && tppY == o.tppY &&
         geo.BreitePixel == o.geo.BreitePixel && geo.HoehePixel == o.geo.HoehePixel &&
         geo.ZeitBreite == o.geo.ZeitBreite && geo.Ueberlauf == o.geo.Ueberlauf &&
         geo.StartPixel == o.geo.StartPixel;
}

}  // namespace vorel

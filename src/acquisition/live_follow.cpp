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

constexpr const char* kProzedur = "Mitlaufen";

void melde(Handler& h, const std::string& text) {
  h.report(RuntimeError(err::kInvalidCall, text));
}

std::string schichtName(const Trend& T) {
  return T.ItemPraefix.empty() ? std::string("the followed shift") : T.ItemPraefix;
}

// The header cells B6 to C8 that tell which shift a workbook holds. Shift 1's C8 was overwritten
// with its current end time, so it does not count there.
bool gleicheSchicht(const CellArray& neu, const CellArray& alt, bool ohneC8) {
  for (std::int32_t zeile = sheetRow(6); zeile <= sheetRow(8); ++zeile)
    for (std::int32_t spalte = column::B; spalte <= column::C; ++spalte) {
      if (ohneC8 && zeile == sheetRow(8) && spalte == column::C) continue;
      if (!(neu.at(spalte, zeile) == alt.at(spalte, zeile))) return false;
    }
  return true;
}

// What an update may have to put back when it gives up after the header steps.
struct Kopfstand {
  double SchichtBeginn = 0, SchichtEnde = 0;
  FixedArray<ZaehlerStand, 1, 5> TaktStand;
  Variant Kopfdaten, Antwort;
  FixedArray<std::int32_t, 1, 5> Zeiger;
  std::int16_t PosTag = 0, PosMonat = 0, PosJahr = 0, JahrLaenge = 0;

  void merke(Trend& T, std::int32_t e) {
    SchichtBeginn = T.SchichtBeginn(e);
    SchichtEnde = T.SchichtEnde(e);
    for (int t = 1; t <= 5; ++t) TaktStand(t) = T.TaktStand(t, e);
    Kopfdaten = T.Kopfdaten(e);
    Antwort = T.Antwort;
    Zeiger = T.Zeiger;
    PosTag = T.PosTag, PosMonat = T.PosMonat, PosJahr = T.PosJahr, JahrLaenge = T.JahrLaenge;
  }
  void zurueck(Trend& T, std::int32_t e) const {
    T.SchichtBeginn(e) = SchichtBeginn;
    T.SchichtEnde(e) = SchichtEnde;
    for (int t = 1; t <= 5; ++t) T.TaktStand(t, e) = TaktStand(t);
    T.Kopfdaten(e) = Kopfdaten;
    T.Antwort = Antwort;
    T.Zeiger = Zeiger;
    T.PosTag = PosTag, T.PosMonat = PosMonat, T.PosJahr = PosJahr, T.JahrLaenge = JahrLaenge;
  }
};

// Modes 3 and 4: every loaded shift's counters come from the followed shift's d range, and its
// span counts towards Summe. The new counters and end time change the offsets of the shifts parsed
// after the oldest and may change Summe; when they would change which shifts a reload collects or
// where the oldest starts, only a reload gives what a reload gives. Raises where the arithmetic
// does; false when a reload is needed.
bool uebertrageSpanne(Trend& T, const FixedArray<ZaehlerStand, 1, 5>& zaehler) {
  Trend::LiveState& L = *T.live_;
  const tproperty& P = T.Eigenschaften;
  for (std::int32_t n : L.collectedShifts)
    for (int t = 1; t <= 5; ++t) T.TaktStand(t, n) = zaehler(t);

  // Collection again with the new spans: it must stop where it stopped.
  std::int32_t summe = 0;
  std::size_t genommen = 0;
  const std::int32_t letzte = add16(P.SchichtNummer, T.SchichtenZurueck);
  for (std::int32_t n = P.SchichtNummer; n <= letzte; ++n) {
    if (!(summe < P.VorgabeSekTakt)) return false;  // a reload would stop earlier
    const bool geladen = genommen < L.collectedShifts.size() && L.collectedShifts[genommen] == n;
    if (!geladen) break;  // the failed header ended the collection there, as before
    ++genommen;
    if (P.AufnahmeArt == 3) {
      summe = toInt32(summe + (T.SchichtEnde(n) - T.SchichtBeginn(n)) * 86400.0);
    } else {
      const ZaehlerStand& z = T.TaktStand(P.VorgabeReferenzTakt, n);
      summe = add32(summe, sub32(z.Ende, z.Anfang));
    }
  }
  const bool weiterGesammelt = genommen == L.collectedShifts.size() && letzte < P.MaxSchichten &&
                               summe < P.VorgabeSekTakt && !L.collectedShifts.empty() &&
                               L.collectedShifts.back() == letzte;
  if (weiterGesammelt) return false;  // a reload would take in one more shift
  if (summe != T.Summe && (summe < P.VorgabeSekTakt || T.Summe < P.VorgabeSekTakt)) return false;

  // Cycle offsets of the parsed shifts, oldest first, as the parsing moves them on.
  FixedArray<std::int32_t, 1, 5> versatz;
  for (int t = 1; t <= 5; ++t)
    versatz(t) = L.parsedShifts.empty() ? 0 : L.parsedShifts.front().TaktVersatz(t);
  struct Verschiebung {
    std::size_t schicht;
    FixedArray<std::int32_t, 1, 5> um;
  };
  std::vector<Verschiebung> verschiebungen;
  for (std::size_t k = 0; k < L.parsedShifts.size(); ++k) {
    ParsedShift& g = L.parsedShifts[k];
    Verschiebung v{k, {}};
    bool bewegt = false;
    for (int t = 1; t <= 5; ++t) {
      v.um(t) = sub32(versatz(t), g.TaktVersatz(t));
      bewegt = bewegt || v.um(t) != 0;
    }
    if (bewegt) verschiebungen.push_back(v);
    for (int t = 1; t <= 5; ++t) {
      g.TaktVersatz(t) = versatz(t);
      const ZaehlerStand& z = T.TaktStand(t, g.j);
      versatz(t) = add32(sub32(add32(versatz(t), z.Ende), z.Anfang), 1);
    }
  }
  // Entries move by whole cycles; row-error entries carry the offset in their counter as well.
  for (const Verschiebung& v : verschiebungen) {
    const ParsedShift& g = L.parsedShifts[v.schicht];
    for (int t = 1; t <= 5; ++t) {
      if (v.um(t) == 0) continue;
      for (std::int32_t e = g.fromEntry(t); e < g.toEntry(t); ++e) {
        Datensatz d = T.Daten.get(t, e);
        d.Takte = add32(d.Takte, v.um(t));
        T.Daten.put(t, e, d);
      }
    }
    for (const auto& [t, e] : L.rowErrors) {
      if (v.um(t) == 0 || e < g.fromEntry(t) || e >= g.toEntry(t)) continue;
      Datensatz d = T.Daten.get(t, e);
      d.Zaehler = add32(d.Zaehler, v.um(t));
      T.Daten.put(t, e, d);
    }
  }
  T.Summe = summe;
  const ParsedShift& neueste = L.parsedShifts.back();
  for (int t = 1; t <= 5; ++t) L.TaktVersatz(t) = neueste.TaktVersatz(t);
  return true;
}

// The offsets a reload leaves once it has moved them past the followed shift.
void schliesseVersatz(Trend& T, Handler& h, std::int32_t e) {
  Trend::LiveState& L = *T.live_;
  if (T.Eigenschaften.AufnahmeArt == 1 || T.Eigenschaften.AufnahmeArt == 2) return;
  h([&] {
    T.SekundenVersatz = toInt32(L.SekundenVersatz + (T.SchichtEnde(e) - T.SchichtBeginn(e)) * 86400.0);
  });
  for (int t = 1; t <= 5; ++t)
    h([&] {
      const ZaehlerStand& z = T.TaktStand(t, e);
      T.TaktVersatz(t) = add32(sub32(add32(L.TaktVersatz(t), z.Ende), z.Anfang), 1);
    });
}

// The picture redrawn as a reload draws it, from everything held, keeping the window: the store
// as one block, then the closing call, with the picture before it kept for the next update.
void zeichneNeu(Trend& T) {
  Handler h(kProzedur);
  Trend::LiveState& L = *T.live_;
  h([&] { T.TastenSperren(); });
  h([&] { T.TastenBerechnen(); });
  h([&] { T.BildAnzeigen(); });
  for (int t = 1; t <= 5; ++t) h([&] { T.Fehlerbeginn(t) = 0; });
  Bereich alles, schluss;
  for (int t = 1; t <= 5; ++t) {
    alles.Bis(t) = L.nextFree(t);
    schluss.Von(t) = schluss.Bis(t) = L.nextFree(t);
  }
  h([&] { T.DatenAnzeigen(alles, 1, kFalse); });
  live::beforeClosing(T);
  h([&] { T.DatenAnzeigen(schluss, 1, kTrue); });
  live::afterClosing(T);
  h([&] { T.TastenErlauben(); });
}

// The new entries drawn onto the picture as it stood before its closing call.
void zeichneDazu(Trend& T, const FixedArray<std::int32_t, 1, 5>& vorher) {
  Handler h(kProzedur);
  Trend::LiveState& L = *T.live_;
  T.Grafik.surface().restore(L.raster);
  T.LetzterPunkt = L.LetzterPunkt;
  T.Fehlerbeginn = L.Fehlerbeginn;
  Bereich neu, schluss;
  for (int t = 1; t <= 5; ++t) {
    neu.Von(t) = vorher(t);
    neu.Bis(t) = L.nextFree(t);
    schluss.Von(t) = schluss.Bis(t) = L.nextFree(t);
  }
  h([&] { T.DatenAnzeigen(neu, 1, kFalse); });
  live::beforeClosing(T);
  h([&] { T.DatenAnzeigen(schluss, 1, kTrue); });
  live::afterClosing(T);
  h([&] { T.TastenErlauben(); });
}

bool folgt(const Trend& T) {
  const Trend::LiveState& L = *T.live_;
  return T.Mitlaufen != 0 && T.Eigenschaften.Start == kTrue && T.Eigenschaften.Beenden == 0 && L.valid &&
         live::showsRunningShift(T);
}

}  // namespace

void Trend::DCSMitlaufen_OnNewData() {
  LiveState& L = *live_;
  if (!folgt(*this)) return;
  L.pending = true;
  // Never inside a reload, a plotting call or another update: it runs once they have returned.
  if (busyDepth_ == 0) liveNachholen();
}

void Trend::liveNachholen() {
  LiveState& L = *live_;
  if (!L.pending || L.updating || busyDepth_ != 0) return;
  L.updating = true;
  while (L.pending && busyDepth_ == 0) {
    L.pending = false;
    BusyScope busy(*this);
    if (folgt(*this)) MitlaufenAktualisieren();
  }
  L.updating = false;
}

// One update: the followed shift's header as a reload reads it, then only the rows past those
// held, parsed as a reload parses them, then the picture. Whatever goes wrong is reported and
// leaves the data held as they were.
void Trend::MitlaufenAktualisieren() {
  Handler h(kProzedur);
  LiveState& L = *live_;
  const std::uint64_t reload = L.reloads;
  const std::int32_t e = L.followedEntry;
  const std::int32_t s = Eigenschaften.SchichtNummer;
  const bool einzeln = Eigenschaften.AufnahmeArt == 1 || Eigenschaften.AufnahmeArt == 2;
  // Anything that let a reload in, or asks for one, ends the update: the store is the reload's.
  auto ueberholt = [&] { return L.reloads != reload || abbruchVerlangt() || !folgt(*this); };

  // The header alone first: an update without new rows reads no row.
  Variant kopf;
  h([&] { kopf = HoleDaten(item(*this, s, "t!A1-F12"), kLeseParameter); });
  if (ueberholt()) return;
  if (AnfrageFehler != 0) {
    melde(h, "the header of " + schichtName(*this) + " cannot be read; the update is skipped");
    return;
  }
  std::int32_t b9 = 0, b9Gehalten = 0;
  bool lesbar = false;
  h([&] {
    const CellArray& neu = kopf.array();
    if (!gleicheSchicht(neu, Kopfdaten(e).array(), s == 1)) {
      lesbar = true;
      b9 = -1;  // another shift: its own notification reloads
      return;
    }
    b9Gehalten = toInt32(cellValue(kopfzelle(*this, e, column::B, sheetRow(9))));
    b9 = toInt32(cellValue(neu.at(column::B, sheetRow(9))));
    lesbar = true;
  });
  if (!lesbar || b9 < 0) return;
  if (b9 < b9Gehalten) {
    melde(h, "the last row of " + schichtName(*this) + " went back from " + std::to_string(b9Gehalten) +
                 " to " + std::to_string(b9) + "; the update is skipped");
    return;
  }
  if (b9 <= L.parsedUpTo) return;

  // The header steps of a reload, on what the shift holds now.
  Kopfstand vorher;
  h([&] { vorher.merke(*this, e); });
  const bool kopfGeladen = loadShiftHeader(*this, h, s, e, einzeln);
  if (L.reloads != reload) return;
  h([&] { Zeiger = vorher.Zeiger; });
  bool gleich = false;
  h([&] {
    gleich = SchichtBeginn(e) == vorher.SchichtBeginn &&
             gleicheSchicht(Kopfdaten(e).array(), vorher.Kopfdaten.array(), s == 1);
    for (int t = 1; t <= 5; ++t) gleich = gleich && TaktStand(t, e).Anfang == vorher.TaktStand(t).Anfang;
  });
  if (!kopfGeladen || abbruchVerlangt() || !gleich) {
    h([&] { vorher.zurueck(*this, e); });
    if (!kopfGeladen)
      melde(h, "the header of " + schichtName(*this) + " cannot be read; the update is skipped");
    // A changed start or start counters: what is held no longer matches the shift, and a reload
    // (the shift change's, or the refresh below) has to bring it back.
    if (kopfGeladen && !gleich && !abbruchVerlangt()) {
      h([&] { AktualisierenGedrueckt = kTrue; });
      h([&] { NeuEinlesen(); });
    }
    return;
  }

  if (!einzeln) {
    bool passt = false;
    FixedArray<ZaehlerStand, 1, 5> zaehler;
    for (int t = 1; t <= 5; ++t) zaehler(t) = TaktStand(t, e);
    h([&] { passt = uebertrageSpanne(*this, zaehler); });
    if (!passt) {
      // The span now takes in other shifts, or moves every position: only a reload gives that.
      h([&] { AktualisierenGedrueckt = kTrue; });
      h([&] { NeuEinlesen(); });
      return;
    }
  }

  // Rows past those held, in blocks, through the same request and parsing as a reload.
  const FixedArray<std::int32_t, 1, 5> fuellstandVorher = L.nextFree;
  Zeiger = L.nextFree;
  SekundenVersatz = L.SekundenVersatz;
  TaktVersatz = L.TaktVersatz;
  bool fehlen = false;
  L.recording = true;
  for (std::int64_t m = std::int64_t{L.parsedUpTo} + 1; m <= b9;) {
    const std::int64_t bis = std::min<std::int64_t>(m + kBlockZeilen - 1, b9);
    h([&] {
      Antwort =
          HoleDaten(item(*this, s, "t!A" + std::to_string(m) + "-E" + std::to_string(bis)), kLeseParameter);
    });
    if (L.reloads != reload) return;
    if (AnfrageFehler != 0) {
      melde(h, "rows " + std::to_string(m) + " to " + std::to_string(bis) + " of " + schichtName(*this) +
                   " cannot be read; they follow with the next update");
      break;
    }
    acquisition_->zeilenGelesen = 0;
    h([&] { DatenInFeld(Antwort, checked16(e), kFalse); });
    const std::int32_t gelesen = acquisition_->zeilenGelesen;
    if (gelesen > 0) L.parsedUpTo = static_cast<std::int32_t>(m + gelesen - 1);
    if (gelesen < bis - m + 1) {
      fehlen = true;
      break;
    }
    if (abbruchVerlangt()) break;
    m = bis + 1;
  }
  L.recording = false;
  L.nextFree = Zeiger;
  if (!L.parsedShifts.empty())
    for (int t = 1; t <= 5; ++t) L.parsedShifts.back().toEntry(t) = Zeiger(t);
  for (int t = 1; t <= 5; ++t)
    if (Zeiger(t) > 0) Zeiger(t) = Zeiger(t) - 1;
  schliesseVersatz(*this, h, e);
  if (fehlen)
    melde(h, "the last row of " + schichtName(*this) + " is " + std::to_string(b9) + " but the rows end at " +
                 std::to_string(L.parsedUpTo) + "; the rest follows when it is there");

  // The picture: continued where its axes stand as they stood, else drawn anew.
  bool dazu = false;
  h([&] {
    dazu = L.pictureValid && L.drawnEpoch == chart_->pictureEpoch &&
           live::drawingSettings(*this) == L.drawnWith && L.raster.width() == Grafik.surface().width() &&
           L.raster.height() == Grafik.surface().height();
  });
  if (dazu)
    zeichneDazu(*this, fuellstandVorher);
  else
    zeichneNeu(*this);
}

bool DrawingSettings::operator==(const DrawingSettings& o) const {
  auto gleicheVorgabe = [](const trendvorgaben& a, const trendvorgaben& b) {
    return a.Farbe == b.Farbe && a.ScalaMin == b.ScalaMin && a.ScalaMax == b.ScalaMax;
  };
  for (int t = 1; t <= 5; ++t)
    if (TrendAktiv(t) != o.TrendAktiv(t) || !gleicheVorgabe(Vorgabe(t), o.Vorgabe(t))) return false;
  return AufnahmeArt == o.AufnahmeArt && SchichtNummer == o.SchichtNummer && FarbeFehler == o.FarbeFehler &&
         FarbeGrafikHintergrund == o.FarbeGrafikHintergrund && widthTwips == o.widthTwips &&
         heightTwips == o.heightTwips && tppX == o.tppX && tppY == o.tppY &&
         geo.BreitePixel == o.geo.BreitePixel && geo.HoehePixel == o.geo.HoehePixel &&
         geo.ZeitBreite == o.geo.ZeitBreite && geo.Ueberlauf == o.geo.Ueberlauf &&
         geo.StartPixel == o.geo.StartPixel;
}

}  // namespace vorel

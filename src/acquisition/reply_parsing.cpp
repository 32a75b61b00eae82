#include <algorithm>
#include <optional>
#include <string>

#include "acquisition/acquisition_state.h"
#include "acquisition/live_follow.h"
#include "acquisition/reload_steps.h"
#include "acquisition/reply_cells.h"
#include "platform/checked.h"
#include "services/handler.h"

namespace vorel {

using namespace acquisition::column;

// Appends one block of data rows to the store. Each field of an entry is its own step, so a field
// that cannot be made stays as it was while the rest of the entry is still written.
void Trend::DatenInFeld(const Variant& Antwort, std::int16_t Schicht, Boolean ErsterBlock) {
  Handler h("DatenInFeld");
  acquisition_->zeilenGelesen = 0;
  // DatensatzDimensionierung changes nothing until a trend's pointer reaches Kapazitaet, so the
  // rows short of that, nearly all of them, need not call it.
  const auto dimensionierungNoetig = [&] {
    const std::int32_t k = Daten.Kapazitaet();
    for (int u = 1; u <= 5; ++u)
      if (Zeiger(u) >= k) return true;
    return false;
  };
  if (h.when([&] { return abbruchVerlangt(); })) return;

  // Writes one entry of trend t; `fill` sets the fields of `d`, each through `field`.
  auto schreibe = [&](int t, auto&& fill) {
    if (dimensionierungNoetig()) h([&] { DatensatzDimensionierung(static_cast<std::int16_t>(t)); });
    std::int32_t i = Zeiger(t);
    bool imFeld = i >= 0 && i <= Daten.Kapazitaet();
    Datensatz d = imFeld ? Daten.get(t, i) : Datensatz{};
    auto field = [&](auto&& step) {
      h([&] {
        Daten.check(t, i);
        step();
      });
    };
    fill(d, field);
    if (imFeld) Daten.put(t, i, d);
    h([&] { Zeiger(t) = add32(Zeiger(t), 1); });
  };

  if (h.when([&] { return ErsterBlock != 0; })) {
    for (int t = 1; t <= 5; ++t) {
      schreibe(t, [&](Datensatz& d, auto&& field) {
        field([&] { d.Zeitpunkt = SchichtBeginn(Schicht); });
        field([&] { d.Zaehler = TaktStand(t, Schicht).Anfang; });
        field([&] { d.Wert = 0; });
        field([&] { d.Sekunden = SekundenVersatz; });
        field([&] { d.Takte = TaktVersatz(t); });
        field([&] { d.Status = 68; });
      });
    }
  }

  // A reply without a cell array is reported once; there are no rows to read then.
  const CellArray* zellen = nullptr;
  h([&] { zellen = &Antwort.array(); });
  if (zellen == nullptr) return;
  const CellArray& z = *zellen;
  const std::int32_t letzteZeile = z.upperRow();
  acquisition::ZeitpunktRechner zeitpunkt(*this);
  // Cell B7 of the shift's header, read at its first use: nothing in here can change the header.
  std::optional<std::string> kopfDatum;

  std::int16_t t = 0;  // keeps its value when a row's trend number cannot be read
  for (std::int32_t zeile = 0; zeile <= letzteZeile; ++zeile) {
    if (h.when([&] { return acquisition::cellIsEmpty(z.cell(A, zeile)); })) break;
    acquisition_->zeilenGelesen = zeile + 1;
    h([&] { t = acquisition::cellInt16(z.cell(C, zeile)); });
    if (t >= 1 && t <= 5) {
      schreibe(t, [&](Datensatz& d, auto&& field) {
        field([&] {
          acquisition::CellText a(z.cell(A, zeile));
          std::string_view text = a.view();
          double zeit;
          if (text.size() > 8 && Len(text) > 8) {
            bool ascii = acquisition::isAscii(text);
            std::string rechts, links;
            std::string_view zeitText, datumText;
            if (ascii) {
              zeitText = text.substr(text.size() - 8);
              datumText = text.substr(0, static_cast<std::size_t>(std::max(0, JahrLaenge + 6)));
              if (JahrLaenge + 6 < 0) raiseError(err::kInvalidCall);
            } else {
              rechts = Right(text, 8);
              links = Left(text, JahrLaenge + 6);
              zeitText = rechts;
              datumText = links;
            }
            zeit = zeitpunkt(zeitText, datumText);
          } else {
            if (!kopfDatum)
              kopfDatum = acquisition::CellText(acquisition::kopfzelle(*this, Schicht, acquisition::column::B,
                                                                       acquisition::sheetRow(7)))
                              .str();
            zeit = zeitpunkt(text, *kopfDatum);
          }
          if (zeit < SchichtBeginn(Schicht)) zeit = zeit + 1;
          d.Zeitpunkt = zeit;
        });
        field([&] { d.Zaehler = acquisition::cellInt32(z.cell(B, zeile)); });
        field([&] { d.Wert = acquisition::cellValue(z.cell(D, zeile)); });
        field([&] {
          d.Sekunden = toInt32((d.Zeitpunkt - SchichtBeginn(Schicht)) * 86400.0 + SekundenVersatz);
        });
        field([&] { d.Takte = add32(sub32(d.Zaehler, TaktStand(t, Schicht).Anfang), TaktVersatz(t)); });
        field([&] {
          if (h.when([&] { return acquisition::cellContainsError(z.cell(D, zeile)); }))
            d.Status = acquisition::cellInt16(z.cell(E, zeile));
          else
            d.Status = 0;
        });
      });
    } else if (h.when([&] { return acquisition::cellContainsError(z.cell(B, zeile)); })) {
      for (int u = 1; u <= 5; ++u) {
        live::rowError(*this, u, Zeiger(u));
        schreibe(u, [&](Datensatz& d, auto&& field) {
          field([&] { d.Zeitpunkt = SchichtBeginn(Schicht); });
          field([&] { d.Zaehler = add32(TaktStand(u, Schicht).Anfang, TaktVersatz(u)); });
          field([&] { d.Wert = 0; });
          field([&] { d.Sekunden = SekundenVersatz; });
          field([&] { d.Takte = TaktVersatz(u); });
          field([&] { d.Status = acquisition::cellInt16(z.cell(C, zeile)); });
        });
      }
    }
    if (h.when([&] { return abbruchVerlangt(); })) break;
  }
}

}  // namespace vorel

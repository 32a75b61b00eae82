#include <algorithm>
#include <optional>
#include <string>

#include "acquisition/acquisition_state.h"
#include "acquisition/live_handover.h"
#include "acquisition/ordinary_rows.h"
#include "acquisition/reload_steps.h"
#include "acquisition/reply_cells.h"
#include "platform/checked.h"
#include "services/handler.h"

namespace vorel {

using namespace acquisition::column;

namespace {

// The time of a data row from its column A: date and time where the text is longer than 8
// characters (the date being the first JahrLaenge + 6 of them), else a time of the shift's date in
// header cell B7, read at its first use. A time before the shift's start lies after midnight.
double rowTime(Trend& T, acquisition::ZeitpunktRechner& instantOf, const CellRef& cellA, std::int16_t Schicht,
               std::optional<std::string>& headerDate) {
  acquisition::CellText a(cellA);
  const std::string_view text = a.view();
  double moment;
  if (text.size() > 8 && Len(text) > 8) {
    const std::int32_t dateLength = T.JahrLaenge + 6;
    if (acquisition::isAscii(text)) {
      if (dateLength < 0) raiseError(err::kInvalidCall);
      moment = instantOf(text.substr(text.size() - 8), text.substr(0, static_cast<std::size_t>(dateLength)));
    } else {
      const std::string timeText = Right(text, 8);
      moment = instantOf(timeText, Left(text, dateLength));
    }
  } else {
    if (!headerDate)
      headerDate =
          acquisition::CellText(acquisition::headerCell(T, Schicht, B, acquisition::sheetRow(7))).str();
    moment = instantOf(text, *headerDate);
  }
  if (moment < T.SchichtBeginn(Schicht)) moment = moment + 1;
  return moment;
}

}  // namespace

// Appends one block of data rows to the store. Each field of an entry is its own step, so a field
// that cannot be made stays as it was while the rest of the entry is still written. Ordinary rows
// skip the steps (acquisition/ordinary_rows.h) with the same result.
void Trend::DatenInFeld(const Variant& Antwort, std::int16_t Schicht, Boolean ErsterBlock) {
  Handler h("DatenInFeld");
  acquisition_->rowsTaken = 0;
  // DatensatzDimensionierung changes nothing until a trend's pointer reaches Kapazitaet, so the
  // rows short of that, nearly all of them, need not call it.
  const auto needsDimensioning = [&] {
    const std::int32_t k = Daten.Kapazitaet();
    for (int u = 1; u <= 5; ++u)
      if (Zeiger(u) >= k) return true;
    return false;
  };
  if (h.when([&] { return abortRequested(); })) return;

  // Writes one entry of trend t; `fill` sets the fields of `d`, each through `field`.
  auto writeEntry = [&](int t, auto&& fill) {
    if (needsDimensioning()) h([&] { DatensatzDimensionierung(static_cast<std::int16_t>(t)); });
    std::int32_t i = Zeiger(t);
    bool inRange = i >= 0 && i <= Daten.Kapazitaet();
    Datensatz d = inRange ? Daten.get(t, i) : Datensatz{};
    auto field = [&](auto&& step) {
      h([&] {
        Daten.check(t, i);
        step();
      });
    };
    fill(d, field);
    if (inRange) Daten.put(t, i, d);
    h([&] { Zeiger(t) = add32(Zeiger(t), 1); });
  };

  if (h.when([&] { return ErsterBlock != 0; })) {
    for (int t = 1; t <= 5; ++t) {
      writeEntry(t, [&](Datensatz& d, auto&& field) {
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
  const CellArray* cells = nullptr;
  h([&] { cells = &Antwort.array(); });
  if (cells == nullptr) return;
  const CellArray& z = *cells;
  const std::int32_t lastRow = z.upperRow();
  acquisition::ZeitpunktRechner instantOf(*this);
  // Cell B7 of the shift's header, read at its first use: nothing in here can change the header.
  std::optional<std::string> headerDate;

  // Ordinary rows take the fast path; the rest, and every row of a block it cannot read, the steps.
  acquisition::OrdinaryRows ordinary(*this, z, Schicht, instantOf);
  using Row = acquisition::OrdinaryRows::Row;

  std::int16_t t = 0;  // keeps its value when a row's trend number cannot be read
  for (std::int32_t row = 0; row <= lastRow; ++row) {
    if (ordinary.ready()) {
      const std::int32_t from = row;
      const Row stop = ordinary.run(row, lastRow, t);
      if (row > from) {
        acquisition_->rowsTaken = row;
        acquisition_->fastRows += row - from;
        if (h.when([&] { return abortRequested(); })) break;
      }
      if (stop != Row::Careful) break;
    }
    if (h.when([&] { return acquisition::cellIsEmpty(z.cell(A, row)); })) break;
    acquisition_->rowsTaken = row + 1;
    h([&] { t = acquisition::cellInt16(z.cell(C, row)); });
    if (t >= 1 && t <= 5) {
      writeEntry(t, [&](Datensatz& d, auto&& field) {
        field([&] { d.Zeitpunkt = rowTime(*this, instantOf, z.cell(A, row), Schicht, headerDate); });
        field([&] { d.Zaehler = acquisition::cellInt32(z.cell(B, row)); });
        field([&] { d.Wert = acquisition::cellValue(z.cell(D, row)); });
        field([&] {
          d.Sekunden = toInt32((d.Zeitpunkt - SchichtBeginn(Schicht)) * 86400.0 + SekundenVersatz);
        });
        field([&] { d.Takte = add32(sub32(d.Zaehler, TaktStand(t, Schicht).Anfang), TaktVersatz(t)); });
        field([&] {
          if (h.when([&] { return acquisition::cellContainsError(z.cell(D, row)); }))
            d.Status = acquisition::cellInt16(z.cell(E, row));
          else
            d.Status = 0;
        });
      });
    } else if (h.when([&] { return acquisition::cellContainsError(z.cell(B, row)); })) {
      for (int u = 1; u <= 5; ++u) {
        live::handover(*this).rowError(u, Zeiger(u));
        writeEntry(u, [&](Datensatz& d, auto&& field) {
          field([&] { d.Zeitpunkt = SchichtBeginn(Schicht); });
          field([&] { d.Zaehler = add32(TaktStand(u, Schicht).Anfang, TaktVersatz(u)); });
          field([&] { d.Wert = 0; });
          field([&] { d.Sekunden = SekundenVersatz; });
          field([&] { d.Takte = TaktVersatz(u); });
          field([&] { d.Status = acquisition::cellInt16(z.cell(C, row)); });
        });
      }
    }
    if (h.when([&] { return abortRequested(); })) break;
  }
}

}  // namespace vorel

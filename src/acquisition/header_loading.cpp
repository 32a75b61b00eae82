/*
 * Fills entry e with the header of one shift: the header cells, start and end as day counts, and
 * five counter pairs. The header range is fetched first, because later steps take the date format,
 * the last row's number and the times from its cells. The counters pass through the stored header:
 * they are written into its columns E and F, then read back into TaktStand at the end. A request
 * that leaves AnfrageFehler set ends the load early with the entry partly filled, so a caller that
 * needs the old values must save them beforehand, as the live update does.
 */
#include <string>

#include "acquisition/reload_steps.h"
#include "acquisition/reply_cells.h"
#include "platform/checked.h"
#include "platform/date.h"
#include "platform/number_reading.h"
#include "platform/text.h"

namespace vorel::acquisition {

namespace {

std::string trimmed(const Variant& cell) {
  return Trim(CellText(cell).view());
}

// The value formatted as a time of day "hh:mm:ss": dates and numbers as day counts, texts read as
// a date or a number first; a text that is neither stays as it is.
std::string timeOfDayText(const Variant& v) {
  switch (v.type()) {
    case Variant::Type::Empty:
      return {};
    case Variant::Type::String: {
      const std::string& text = *v.get<std::string>();
      try {
        return formatTimeOfDay(parseDate(text));
      } catch (const RuntimeError&) {
      }
      try {
        return formatTimeOfDay(parseNumber(text));
      } catch (const RuntimeError&) {
      }
      return text;
    }
    case Variant::Type::Array:
      raiseError(err::kTypeMismatch);
    default:
      // A day count of 0.25 gives "06:00:00".
      return formatTimeOfDay(v.toDouble());
  }
}

}  // namespace

// s names the shift in the requests, e the entry that receives it. The d ranges are asked for with
// SchichtNummer instead of s, so every shift loaded in a multi-shift reload gets the followed
// shift's counters.
bool loadShiftHeader(Trend& T, Handler& h, std::int32_t s, std::int32_t e, bool singleShift) {
  if (singleShift) h([&] { T.DoEvents(); });
  h([&] { T.SchichtBeginn(e) = 0; });
  h([&] { T.SchichtEnde(e) = 0; });
  for (int t = 1; t <= 5; ++t) {
    h([&] { T.TaktStand(t, e).Anfang = 0; });
    h([&] { T.TaktStand(t, e).Ende = 0; });
  }

  h([&] {
    Variant header = T.HoleDaten(item(T, s, "t!A1-F12"), kLeseParameter);
    // The reload writes the counters into the header: it keeps its own copy of the reply.
    T.Kopfdaten(e) = privateCopy(header);
  });
  if (!singleShift) h([&] { T.DoEvents(); });
  if (h.when([&] { return T.AnfrageFehler != 0; })) return false;

  Variant V;
  h([&] { V = T.HoleDaten(item(T, T.Eigenschaften.SchichtNummer, "d!h7-l16"), kLeseParameter); });
  if (h.when([&] { return T.AnfrageFehler != 0; })) return false;
  for (int t = 1; t <= 5; ++t) {
    // The reply has one column per trend, H to L, and its row 0 is sheet row 7; row 8 is therefore
    // sheet row 15. Trend 1 goes from H7 and H15 to E6 and F6.
    h([&] { T.Kopfdaten(e).array().at(column::E, sheetRow(t + 5)) = V.array().at(t - 1, 0); });
    h([&] { T.Kopfdaten(e).array().at(column::F, sheetRow(t + 5)) = V.array().at(t - 1, 8); });
  }

  h([&] { T.ZeitFormat(CellText(headerCell(T, e, column::C, sheetRow(7))).str()); });
  h([&] { T.DoEvents(); });

  // B9 holds the number of the last row. With a single shift and 0 there, no row is requested, and
  // the start stays at the 0 set above.
  if (h.when([&] { return !singleShift || cellValue(headerCell(T, e, column::B, sheetRow(9))) != 0; })) {
    h([&] {
      std::string r = itemNumber(cellValue(headerCell(T, e, column::B, sheetRow(9))));
      T.Antwort = T.HoleDaten(item(T, s, "t!A" + r + "-D" + r), kLeseParameter);
    });
    h([&] { T.DoEvents(); });
    if (h.when([&] { return T.AnfrageFehler != 0; })) return false;
    h([&] {
      T.SchichtBeginn(e) = zeitpunktBilden(T, trimmed(headerCell(T, e, column::B, sheetRow(8))),
                                           trimmed(headerCell(T, e, column::B, sheetRow(7))));
    });
  }

  // Shift 1 gets its end time from b19, which overwrites C8 in the stored copy; the steps below
  // read C8 only after that.
  if (h.when([&] { return singleShift ? T.Eigenschaften.SchichtNummer == 1 : s == 1; })) {
    h([&] { V = T.HoleDaten(item(T, T.Eigenschaften.SchichtNummer, "d!b19"), kLeseParameter); });
    h([&] {
      T.Kopfdaten(e).array().at(column::C, sheetRow(8)) = Variant(Trim(timeOfDayText(V.array().at(0, 0))));
    });
  }

  // More than "hh:mm:ss" in C8 means the end comes from the last row's first cell instead: with
  // JahrLaenge 4, "01.03.2024 14:30:00" splits into its last 8 and first 10 characters.
  if (h.when([&] { return Len(trimmed(headerCell(T, e, column::C, sheetRow(8)))) > 8; })) {
    h([&] {
      std::string lastCell = trimmed(T.Antwort.array().at(0, 0));
      T.SchichtEnde(e) = zeitpunktBilden(T, Right(lastCell, 8), Left(lastCell, T.JahrLaenge + 6));
    });
  } else {
    h([&] {
      T.SchichtEnde(e) = zeitpunktBilden(T, trimmed(headerCell(T, e, column::C, sheetRow(8))),
                                         trimmed(headerCell(T, e, column::B, sheetRow(7))));
    });
  }
  // Covers shifts that pass midnight: a start at 45352.75 and an end read as 45352.25 give
  // 45353.25.
  if (h.when([&] { return T.SchichtEnde(e) < T.SchichtBeginn(e); }))
    h([&] { T.SchichtEnde(e) = checkedDate(T.SchichtEnde(e) + 1); });

  for (int t = 1; t <= 5; ++t) {
    h([&] { T.TaktStand(t, e).Anfang = toInt32(cellValue(headerCell(T, e, column::E, sheetRow(t + 5)))); });
    h([&] { T.TaktStand(t, e).Ende = toInt32(cellValue(headerCell(T, e, column::F, sheetRow(t + 5)))); });
    h([&] { T.Zeiger(t) = 0; });
  }
  return true;
}

}  // namespace vorel::acquisition

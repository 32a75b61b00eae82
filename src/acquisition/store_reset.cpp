/*
 * Sets the positions and sums of a reload back to their start, and provides small helpers for item
 * numbers and replies.
 */
#include <cmath>

#include "acquisition/reload_steps.h"
#include "acquisition/reply_cells.h"
#include "platform/number_formatting.h"

namespace vorel::acquisition {

void resetPositions(Trend& T, Handler& h, Bereich& bereich) {
  h([&] { T.Abfrage.reset(); });
  h([&] { T.SekundenVersatz = 0; });
  for (int t = 1; t <= 5; ++t) {
    h([&] { T.TaktVersatz(t) = 0; });
    h([&] { T.Zeiger(t) = 0; });
    h([&] { bereich.Von(t) = 0; });
    h([&] { bereich.Bis(t) = 0; });
    h([&] { T.ZeichenBereich.Von(t) = 0; });
    h([&] { T.ZeichenBereich.Bis(t) = 0; });
    h([&] { T.LetzterPunkt(t).X = -9999; });
    h([&] { T.Fehlerbeginn(t) = 0; });
  }
  h([&] { T.SchichtenZurueck = 0; });
  h([&] { T.Summe = 0; });
}

std::string itemNumber(double v) {
  // Whole numbers below 1e15 in size go through an integer; others get a point whatever the host's
  // separator, so 2.5 never becomes "2,5".
  if (v > -1e15 && v < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<std::int64_t>(v));
  std::string text = numberToText(v);
  for (char& c : text)
    if (c == decimalSeparator()) c = '.';
  return text;
}

Variant privateCopy(const Variant& v) {
  std::shared_ptr<CellArray> cells = v.arrayPointer();
  if (!cells) return v;
  // The cells themselves are copied, since a copied pointer would still share them.
  return Variant(std::make_shared<CellArray>(*cells));
}

// A reply without an array counts as empty too; the size tests must come before cell (0, 0) is
// read.
bool replyHoldsNoRows(const Variant& reply) {
  std::shared_ptr<CellArray> cells = reply.arrayPointer();
  return !cells || cells->rows() == 0 || cells->columns() == 0 || cellIsEmpty(cells->at(0, 0));
}

}  // namespace vorel::acquisition

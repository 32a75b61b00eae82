/*
 * Loads the rows of one shift, or of a span of shifts, and plots them as they arrive. Both loaders
 * read a shift's header, take the last row from it and then go from block to block, where
 * blockStep fetches, parses and plots. Zeiger carries the write position across blocks and shifts.
 * The span loader collects headers going back in time, then parses forwards, so entries are
 * appended in time order.
 */
#include <cstdint>
#include <string>

#include "acquisition/live_handover.h"
#include "acquisition/reload_steps.h"
#include "acquisition/reply_cells.h"
#include "platform/checked.h"

namespace vorel::acquisition {

namespace {

// What the reload does after a block: go on, stop reading, or give up the shift.
enum class Block { Continue, Stop, Failed };

// One block of rows from m: fetch, parse into entry e, plot what it added. In modes 3 and 4 the
// failure test comes after the wait.
Block blockStep(Trend& T, Handler& h, Bereich& bereich, std::int32_t n, std::int32_t e, std::int64_t m,
                bool& ErsterBlock, bool singleShift, std::int64_t bound) {
  h([&] {
    // Both row numbers are inclusive, so the next block, at m + kBlockRows, neither repeats nor
    // skips a row.
    const std::string request =
        item(T, n, "t!A" + std::to_string(m) + "-E" + std::to_string(m + kBlockRows - 1));
    T.Antwort = T.HoleDaten(request, kLeseParameter);
  });
  if (singleShift && h.when([&] { return T.AnfrageFehler != 0; })) return Block::Failed;
  h([&] { T.DoEvents(); });
  if (!singleShift && h.when([&] { return T.AnfrageFehler != 0; })) return Block::Failed;
  h([&] { T.DatenInFeld(T.Antwort, checked16(e), toBoolean(ErsterBlock)); });
  live::handover(T).blockParsed(n, m);
  ErsterBlock = false;
  // The pointers now stand one past the last entry written. Bis takes them before the plotting and
  // Von after it, so the next range starts where this one ended: after entries 0 to 3 both hold 4.
  for (int t = 1; t <= 5; ++t) h([&] { bereich.Bis(t) = T.Zeiger(t); });
  h([&] { T.DatenAnzeigen(bereich, 1, kFalse); });
  for (int t = 1; t <= 5; ++t) h([&] { bereich.Von(t) = T.Zeiger(t); });
  if (h.when([&] { return T.abortRequested(); })) return Block::Stop;
  if (bound > kFirstDataRow + kReliableRows && replyHoldsNoRows(T.Antwort)) return Block::Stop;
  return Block::Continue;
}

// The last row from B9 of shift entry e, plus `extra`; 0 when it cannot be read.
std::int64_t rowBound(Trend& T, Handler& h, std::int32_t e, double extra) {
  std::int32_t bound = 0;
  h([&] { bound = toInt32(cellValue(headerCell(T, e, column::B, sheetRow(9))) + extra); });
  return bound;
}

void closeLoading(Trend& T, Handler& h, Bereich& bereich) {
  live::handover(T).beforeClosing();
  h([&] { T.DatenAnzeigen(bereich, 1, kTrue); });
  live::handover(T).afterClosing();
  // Moves the pointers from the next free entry back to the last one written, 4 to 3 for example;
  // a pointer at 0 stays there.
  for (int t = 1; t <= 5; ++t)
    if (h.when([&] { return T.Zeiger(t) > 0; })) h([&] { T.Zeiger(t) = sub32(T.Zeiger(t), 1); });
}

}  // namespace

// The shift is kept in entry 1, whatever its number. When the header or a block fails, the result
// is false and closeLoading does not run; a stop on abort or on an empty reply still closes and
// gives true.
bool loadSingleShift(Trend& T, Handler& h, Bereich& bereich) {
  const std::int32_t s = T.Eigenschaften.SchichtNummer;
  if (!loadShiftHeader(T, h, s, 1, true)) return false;
  bool ErsterBlock = true;
  live::handover(T).shiftStarts(s);
  const std::int64_t L = rowBound(T, h, 1, 1);
  for (std::int64_t m = kFirstDataRow; m <= L; m += kBlockRows) {
    Block b = blockStep(T, h, bereich, T.Eigenschaften.SchichtNummer, 1, m, ErsterBlock, true, L);
    if (b == Block::Failed) return false;
    if (b == Block::Stop) break;
  }
  closeLoading(T, h, bereich);
  return true;
}

void loadShiftSpan(Trend& T, Handler& h, Bereich& bereich) {
  const tproperty& P = T.Eigenschaften;
  h([&] { T.SekundenVersatz = 0; });
  for (int t = 1; t <= 5; ++t) {
    h([&] { T.Zeiger(t) = 0; });
    h([&] { T.TaktVersatz(t) = 0; });
  }
  h([&] { T.AnfrageFehler = kFalse; });

  // Collection, going back in time. A condition that cannot be evaluated ends it: the loop would
  // otherwise never end.
  for (;;) {
    bool goOn = false;
    h([&] {
      goOn = add16(P.SchichtNummer, T.SchichtenZurueck) <= P.MaxSchichten && T.Summe < P.VorgabeSekTakt &&
             P.Beenden == 0 && T.Abbruch == 0 && T.AnfrageFehler == 0;
    });
    if (!goOn) break;
    std::int32_t n = 0;
    h([&] { n = add16(P.SchichtNummer, T.SchichtenZurueck); });
    if (loadShiftHeader(T, h, n, n, false)) {
      live::handover(T).shiftCollected(n);
      if (P.AufnahmeArt == 3) {
        h([&] { T.Summe = toInt32(T.Summe + (T.SchichtEnde(n) - T.SchichtBeginn(n)) * 86400.0); });
      } else {
        h([&] {
          const CounterPair& z = T.TaktStand(P.VorgabeReferenzTakt, n);
          T.Summe = add32(T.Summe, sub32(z.Ende, z.Anfang));
        });
      }
    }
    bool grew = false;
    h([&] {
      T.SchichtenZurueck = add16(T.SchichtenZurueck, 1);
      grew = true;
    });
    if (!grew) break;  // the count is at its limit: no further shift can be named
  }
  // The loop leaves the count one past the last shift tried: with SchichtNummer 1 and shifts 1 to
  // 3 tried it stands at 3, and 2 makes shift 3 the oldest.
  h([&] { T.SchichtenZurueck = sub16(T.SchichtenZurueck, 1); });

  // With less collected than asked for, the offsets move the entries up by the shortfall: 20000 of
  // 28800 gives 8800.
  if (h.when([&] { return T.Summe < P.VorgabeSekTakt; })) {
    h([&] { T.SekundenVersatz = sub32(P.VorgabeSekTakt, T.Summe); });
    for (int t = 1; t <= 5; ++t) h([&] { T.TaktVersatz(t) = sub32(P.VorgabeSekTakt, T.Summe); });
  }

  // Parsing, oldest first.
  std::int32_t oldest = P.SchichtNummer - 1;
  // If this fails, oldest stays below SchichtNummer and no shift is parsed.
  h([&] { oldest = add16(P.SchichtNummer, T.SchichtenZurueck); });
  for (std::int32_t j = oldest; j >= P.SchichtNummer; --j) {
    if (h.when([&] { return T.abortRequested(); })) break;
    if (h.when([&] { return T.SchichtBeginn(j) == 0; })) continue;
    bool ErsterBlock = true;
    live::handover(T).shiftStarts(j);
    const std::int64_t bound = rowBound(T, h, j, 0);
    for (std::int64_t m = kFirstDataRow; m <= bound; m += kBlockRows) {
      // DatenInFeld cuts dates at the positions ZeitFormat finds, so this shift's own format must
      // be in place before its rows are parsed.
      h([&] { T.ZeitFormat(CellText(headerCell(T, j, column::C, sheetRow(7))).str()); });
      h([&] { T.DoEvents(); });
      h([&] { T.AnfrageFehler = kFalse; });
      if (blockStep(T, h, bereich, j, j, m, ErsterBlock, false, bound) != Block::Continue) break;
    }
    live::handover(T).shiftParsed(j);
    h([&] {
      T.SekundenVersatz = toInt32(T.SekundenVersatz + (T.SchichtEnde(j) - T.SchichtBeginn(j)) * 86400.0);
    });
    // An entry's Takte is its reading less Anfang plus this offset. With readings from 100 to 250
    // and an offset of 0, the last entry gets 150 and the next shift starts at 151.
    for (int t = 1; t <= 5; ++t) {
      h([&] {
        const CounterPair& z = T.TaktStand(t, j);
        T.TaktVersatz(t) = add32(sub32(add32(T.TaktVersatz(t), z.Ende), z.Anfang), 1);
      });
    }
  }
  closeLoading(T, h, bereich);
}

}  // namespace vorel::acquisition

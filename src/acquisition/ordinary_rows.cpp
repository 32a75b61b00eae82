#include "acquisition/ordinary_rows.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>

#include "acquisition/acquisition_state.h"
#include "acquisition/reply_cells.h"
#include "platform/checked.h"
#include "platform/date.h"

namespace vorel::acquisition {

using namespace column;

namespace {

// The value cellValue gives a cell that holds no text: a number, date or Boolean stands for
// itself, an empty cell is 0. Texts and arrays are left to the steps.
[[gnu::always_inline]] inline bool plainNumber(const CellRef& c, double& v) {
  switch (c.type) {
    case Variant::Type::String:
    case Variant::Type::Array:
      return false;
    case Variant::Type::Empty:
      v = 0.0;
      return true;
    default:
      v = c.number;
      return true;
  }
}

// toInt16 without raising: false where it would overflow.
bool fits16(double v, std::int16_t& out) {
  const double r = roundHalfEven(v);
  if (!(r >= -32768.0 && r <= 32767.0)) return false;
  out = static_cast<std::int16_t>(r);
  return true;
}
[[gnu::always_inline]] inline bool fits32(std::int64_t v, std::int32_t& out) {
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

// Seconds of the day from "hh:mm:ss" as ZeitpunktBilden reads it when its digits are plain ASCII
// digits (the separators may be any ASCII character).
[[gnu::always_inline]] inline bool clockSeconds(std::string_view s, std::int32_t& seconds) {
  const auto digit = [&](std::size_t i) { return static_cast<unsigned>(s[i] - '0') <= 9; };
  if (!digit(0) || !digit(1) || !digit(3) || !digit(4) || !digit(6) || !digit(7) ||
      static_cast<unsigned char>(s[2]) >= 0x80 || static_cast<unsigned char>(s[5]) >= 0x80)
    return false;
  const auto two = [&](std::size_t i) { return (s[i] - '0') * 10 + (s[i + 1] - '0'); };
  seconds = two(0) * 3600 + two(3) * 60 + two(6);
  return true;
}

}  // namespace

OrdinaryRows::OrdinaryRows(Trend& T, const CellArray& cells, std::int16_t Schicht,
                           ZeitpunktRechner& instantOf)
    : T_(T), cells_(cells), instantOf_(instantOf) {
  if (carefulRowsOnly(T) || cells.columns() <= D) return;
  try {
    headerDate_ = CellText(headerCell(T, Schicht, B, sheetRow(7))).str();
    begin_ = T.SchichtBeginn(Schicht);
    sekundenVersatz_ = T.SekundenVersatz;
    for (int t = 1; t <= 5; ++t) {
      anfang_[t] = T.TaktStand(t, Schicht).Anfang;
      versatz_[t] = T.TaktVersatz(t);
    }
  } catch (const RuntimeError&) {
    return;
  }
  ready_ = true;
  // The shift's day number, as ZeitpunktBilden works it out for a time of 00:00:00.
  try {
    days_ = instantOf_("00:00:00", headerDate_);
    haveDays_ = true;
  } catch (const RuntimeError&) {
  }
}

[[gnu::always_inline]] inline bool OrdinaryRows::entryOf(std::int32_t row, std::int16_t& trend, Datensatz& d,
                                                         LastTime& last) {
  const CellRef a = cells_.cell(A, row);
  // A text of more than 8 bytes may carry a date of its own; the steps read it.
  if (a.type != Variant::Type::String || a.text.size() > 8 || a.text.empty()) return false;

  // Stores answer whole numbers as 32-bit integers: those need no rounding.
  double number = 0.0;
  const CellRef c = cells_.cell(C, row);
  if (c.type == Variant::Type::Int32) {
    if (c.number < 1 || c.number > 5) return false;
    trend = static_cast<std::int16_t>(c.number);
  } else if (!plainNumber(c, number) || !fits16(number, trend) || trend < 1 || trend > 5) {
    return false;
  }
  const CellRef b = cells_.cell(B, row);
  if (b.type == Variant::Type::Int32)
    d.Zaehler = static_cast<std::int32_t>(b.number);
  else if (!plainNumber(b, number) || !roundToInt32(number, d.Zaehler))
    return false;
  // A text in D may hold the word that makes the row a value error.
  if (!plainNumber(cells_.cell(D, row), d.Wert)) return false;

  std::uint64_t text = 0;
  if (a.text.size() == 8)
    std::memcpy(&text, a.text.data(), 8);
  else
    std::memcpy(&text, a.text.data(), a.text.size());
  return timed(text, a.text, trend, d, last);
}

// A row held whole has the cell types the checks above look for: a text of 8 bytes, 32-bit
// integers in B and C and a double in D.
[[gnu::always_inline]] inline bool OrdinaryRows::entryOf(const CellArray::SampleRow& s, std::int16_t& trend,
                                                         Datensatz& d, LastTime& last) {
  if (s.c < 1 || s.c > 5) return false;
  trend = static_cast<std::int16_t>(s.c);
  d.Zaehler = s.b;
  d.Wert = s.d;
  std::uint64_t text = 0;
  std::memcpy(&text, s.a, 8);
  return timed(text, std::string_view(s.a, 8), trend, d, last);
}

[[gnu::always_inline]] inline bool OrdinaryRows::timed(std::uint64_t text, std::string_view a,
                                                       std::int16_t trend, Datensatz& d, LastTime& last) {
  if (text != last.text || a.size() != last.length) {
    double moment = 0.0;
    std::int32_t seconds = 0;
    if (haveDays_ && a.size() == 8 && clockSeconds(a, seconds)) {
      // What ZeitpunktBilden makes of the same digits on the shift's date, without its steps.
      moment = days_ + static_cast<double>(seconds) / 86400.0;
      if (!(moment >= kMinDate && moment <= kMaxDate)) return false;
    } else {
      try {
        moment = instantOf_(a, headerDate_);
      } catch (const RuntimeError&) {
        return false;
      }
    }
    if (moment < begin_) moment = moment + 1;
    std::int32_t sekunden = 0;
    if (!roundToInt32((moment - begin_) * 86400.0 + sekundenVersatz_, sekunden)) return false;
    last = {text, a.size(), moment, sekunden};
  }
  std::int32_t sinceStart = 0;
  if (!fits32(std::int64_t{d.Zaehler} - anfang_[trend], sinceStart) ||
      !fits32(std::int64_t{sinceStart} + versatz_[trend], d.Takte))
    return false;
  d.Zeitpunkt = last.moment;
  d.Sekunden = last.sekunden;
  d.Status = 0;
  return true;
}

OrdinaryRows::Row OrdinaryRows::run(std::int32_t& row, std::int32_t lastRow, std::int16_t& t) {
  // A stop request cannot arise during a run; under one the steps stop after one more row.
  if (T_.abortRequested()) lastRow = std::min(lastRow, row);
  // The pointers are kept here and written back once; the store grows in the steps, so every
  // pointer stays below Kapazitaet.
  std::int32_t zeiger[6] = {};
  for (int u = 1; u <= 5; ++u) zeiger[u] = T_.Zeiger(u);
  const std::int32_t kapazitaet = T_.Daten.Kapazitaet();
  // Locals, so that the writes into the chunks cannot make them be read again.
  const CellArray::SampleRows whole = cells_.sampleRows();
  LastTime last = last_;
  std::int32_t r = row;
  std::int16_t trendTaken = t;
  SampleStore::Chunk* chunk[6] = {};
  std::int32_t chunkIndex[6] = {-1, -1, -1, -1, -1, -1};
  Row stop = Row::Taken;
  while (r <= lastRow && stop == Row::Taken) {
    // Each row moves one pointer by one: the rows before the highest could reach Kapazitaet need
    // no look at it.
    std::int32_t highest = INT32_MIN;
    for (int u = 1; u <= 5; ++u) highest = std::max(highest, zeiger[u]);
    if (highest >= kapazitaet) {
      stop = Row::Careful;
      break;
    }
    const auto end = static_cast<std::int32_t>(
        std::min<std::int64_t>(lastRow, std::int64_t{r} + kapazitaet - 1 - highest));
    for (; r <= end; ++r) {
      std::int16_t trend = 0;
      Datensatz d;
      // A row held whole is neither empty nor of another shape: one load tells.
      const CellArray::SampleRow* sample = whole.at(r);
      if (sample == nullptr && cellIsEmpty(cells_.cell(A, r))) {
        stop = Row::End;
        break;
      }
      if (!(sample != nullptr ? entryOf(*sample, trend, d, last) : entryOf(r, trend, d, last)) ||
          zeiger[trend] < 0) {
        stop = Row::Careful;
        break;
      }
      const std::int32_t i = zeiger[trend];
      // An entry goes below Kapazitaet only, as the steps write it after dimensioning.
      assert(i >= 0 && i < kapazitaet);
      if ((i >> SampleStore::kChunkShift) != chunkIndex[trend]) {
        chunk[trend] = &T_.Daten.chunkForWriting(trend, i);
        chunkIndex[trend] = i >> SampleStore::kChunkShift;
      }
      SampleStore::Chunk& c = *chunk[trend];
      const auto j = static_cast<std::size_t>(i & (SampleStore::kChunkSize - 1));
      c.Zeitpunkt[j] = d.Zeitpunkt;
      c.Zaehler[j] = d.Zaehler;
      c.Wert[j] = d.Wert;
      c.Sekunden[j] = d.Sekunden;
      c.Takte[j] = d.Takte;
      c.Status[j] = 0;
      zeiger[trend] = i + 1;
      trendTaken = trend;
    }
  }
  row = r;
  t = trendTaken;
  last_ = last;
  for (int u = 1; u <= 5; ++u) T_.Zeiger(u) = zeiger[u];
  return stop;
}

void setCarefulRowsOnly(Trend& T, bool on) {
  T.acquisition_->carefulRowsOnly = on;
}

bool carefulRowsOnly(const Trend& T) {
  return T.acquisition_->carefulRowsOnly;
}

}  // namespace vorel::acquisition

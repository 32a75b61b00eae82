#include "machine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trendrecorder {
namespace {

struct TrendKind {
  const char* name;
  const char* unit;
  double low, high;
  double periodHours;  // of the main oscillation
};

constexpr std::array<TrendKind, kTrends> kKinds = {{
    {"Drehzahl", "%", 0, 100, 1.5},
    {"Temperatur", "°C", 0, 250, 5.0},
    {"Druck", "bar", 0, 10, 0.75},
    {"Kraft", "kN", 0, 1000, 3.0},
    {"Lage", "mm", -50, 50, 2.25},
}};

const char* shiftName(Seconds start) {
  switch ((start - dayStart(start)) / 3600) {
    case 6:
      return "Frühschicht";
    case 14:
      return "Spätschicht";
    case 22:
      return "Nachtschicht";
    default:
      return "Schicht";
  }
}

}  // namespace

Machine::Machine(vorel::StoreWriter& store, std::string network, std::uint64_t seed, double errorRate)
    : store_(store), network_(std::move(network)), errorRate_(errorRate), random_(seed) {
  for (int t = 0; t < kTrends; ++t) {
    shiftStartCounters[t] = 10000 * (t + 1) + std::uniform_int_distribution<int>(0, 9999)(random_);
    counters[t] = shiftStartCounters[t];
  }
}

void Machine::put(const Shift& shift, char sheet, std::int32_t row, std::int32_t column,
                  vorel::StoredValue v) {
  store_.setStored(shift.workbook, sheet, row, column, std::move(v));
}

double Machine::value(int trend, Seconds at) {
  // A slow oscillation and a slower drift, both fixed in time so that a later run continues the
  // curves, plus noise; clamped to the trend's range.
  const TrendKind& k = kKinds[trend];
  const double span = k.high - k.low;
  const double hours = static_cast<double>(at) / 3600.0;
  const double wave = 0.3 * std::sin(2 * std::numbers::pi * hours / k.periodHours + trend);
  const double drift = 0.12 * std::sin(2 * std::numbers::pi * hours / (11.0 + 2 * trend) + 1.7 * trend);
  const double noise = std::normal_distribution<double>(0, 0.015)(random_);
  const double v = std::clamp(k.low + span * (0.5 + wave + drift + noise), k.low, k.high);
  return std::round(v * 100) / 100;
}

void Machine::beginShift(Shift& shift) {
  // The shift counters restart at every shift: a panel reads the running shift's counter
  // readings for all the shifts it shows, so every shift starts from the same reading.
  counters = shiftStartCounters;
  shift.nextSample = shift.start;
  shift.lastRow = kFirstDataRow - 1;
  shift.lastStamp.clear();
  const auto text = [](std::string s) { return vorel::StoredValue(std::move(s)); };
  const auto number = [](std::int64_t n) { return vorel::StoredValue(n); };
  // t-sheet header A1..F12; B6 to C8 identify the shift and are what a panel watches.
  put(shift, 't', 1, 1, text("Schichtprotokoll"));
  put(shift, 't', 1, 2, text("Anlage " + network_));
  put(shift, 't', 2, 1, text("Netzwerk"));
  put(shift, 't', 2, 2, text(network_));
  put(shift, 't', 3, 1, text("Schicht"));
  put(shift, 't', 3, 2, number(shift.serial));
  put(shift, 't', 4, 1, text("Maschine"));
  put(shift, 't', 4, 2, text("VT-" + network_ + "-01"));
  put(shift, 't', 5, 1, text("Intervall s"));
  put(shift, 't', 5, 2, number(shift.interval));
  put(shift, 't', 6, 1, text("Kennung"));
  put(shift, 't', 6, 2, number(shift.serial));
  put(shift, 't', 6, 3, text(shiftName(shift.start)));
  put(shift, 't', 7, 1, text("Datum"));
  put(shift, 't', 7, 2, text(dateText(shift.start)));
  put(shift, 't', 7, 3, text("DD.MM.YYYY"));
  put(shift, 't', 8, 1, text("Zeit"));
  put(shift, 't', 8, 2, text(timeText(shift.start)));
  put(shift, 't', 8, 3, text(timeText(shift.plannedEnd)));
  put(shift, 't', 9, 1, text("Letzte Zeile"));
  put(shift, 't', 9, 2, number(shift.lastRow));
  put(shift, 't', 10, 1, text("Trends"));
  put(shift, 't', 10, 2, number(kTrends));
  put(shift, 't', 11, 1, text("Erfasst von"));
  put(shift, 't', 11, 2, text("trendrecorder"));
  for (int t = 0; t < kTrends; ++t) put(shift, 't', 6 + t, 4, text(kKinds[t].name));
  const char* headings[] = {"Zeit", "Takt", "Trend", "Wert", "Code"};
  for (int c = 0; c < 5; ++c) put(shift, 't', 12, c + 1, text(headings[c]));
  // d-sheet: per trend (columns h to l) name, unit, range, counters at start (row 7) and end (row 15).
  put(shift, 'd', 6, 1, text("Trend"));
  put(shift, 'd', 7, 1, text("Takt Anfang"));
  put(shift, 'd', 8, 1, text("Einheit"));
  put(shift, 'd', 9, 1, text("Minimum"));
  put(shift, 'd', 10, 1, text("Maximum"));
  put(shift, 'd', 15, 1, text("Takt Ende"));
  put(shift, 'd', 19, 1, text("Uhrzeit"));
  for (int t = 0; t < kTrends; ++t) {
    const std::int32_t column = 8 + t;
    put(shift, 'd', 5, column, text(kKinds[t].name));
    put(shift, 'd', 6, column, number(t + 1));
    put(shift, 'd', 7, column, number(counters[t]));
    put(shift, 'd', 8, column, text(kKinds[t].unit));
    put(shift, 'd', 9, column, kKinds[t].low);
    put(shift, 'd', 10, column, kKinds[t].high);
    put(shift, 'd', 15, column, number(counters[t]));
  }
  put(shift, 'd', 19, 2, text(timeText(shift.start)));
}

void Machine::sampleInterval(Shift& shift, Seconds at) {
  // Dated stamps where the day begins or changes, and now and then in between.
  const bool dated = at == shift.start || dayStart(at - shift.interval) != dayStart(at) || chance(0.002);
  const std::string stamp = dated ? stampText(at) : timeText(at);
  const std::int64_t intervals = std::max<std::int64_t>(1, (shift.plannedEnd - shift.start) / shift.interval);
  const std::int64_t index = (at - shift.start) / shift.interval;
  const bool forced = shift.forceErrors && errorRate_ > 0;
  for (int t = 0; t < kTrends; ++t) {
    counters[t] += std::uniform_int_distribution<int>(1, 2 + t)(random_);
    const std::int32_t row = ++shift.lastRow;
    put(shift, 't', row, 1, stamp);
    shift.lastStamp = stamp;
    put(shift, 't', row, 2, counters[t]);
    put(shift, 't', row, 3, std::int64_t{t + 1});
    if ((forced && index == intervals / 3 && t == 1) || chance(errorRate_)) {
      put(shift, 't', row, 4, "ERROR " + std::to_string(std::uniform_int_distribution<int>(1, 9)(random_)));
      put(shift, 't', row, 5, kValueErrorCode);
    } else {
      put(shift, 't', row, 4, value(t, at));
    }
  }
  // A row error stands for all trends: the machine could not record this interval.
  std::int64_t rowError = 0;
  if (forced && index == intervals / 2) rowError = 57;
  if (forced && index == 2 * intervals / 3) rowError = 66;
  if (rowError == 0 && chance(errorRate_)) rowError = chance(0.5) ? 66 : 57;
  if (rowError != 0) {
    const std::int32_t row = ++shift.lastRow;
    put(shift, 't', row, 1, stamp);
    shift.lastStamp = stamp;
    put(shift, 't', row, 2, std::string("ERROR"));
    put(shift, 't', row, 3, rowError);
  }
}

void Machine::recordUntil(Shift& shift, Seconds now) {
  while (shift.nextSample <= now && shift.nextSample < shift.plannedEnd) {
    sampleInterval(shift, shift.nextSample);
    shift.nextSample += shift.interval;
  }
  put(shift, 't', 9, 2, std::int64_t{shift.lastRow});
  put(shift, 'd', 19, 2, timeText(std::min(now, shift.plannedEnd)));
  for (int t = 0; t < kTrends; ++t) put(shift, 'd', 15, 8 + t, counters[t]);
}

void Machine::finishShift(Shift& shift, bool longEnd) {
  recordUntil(shift, shift.plannedEnd);
  // The last row carries its date, so that its stamp alone gives the end of the shift.
  // A live recorder may end a shift while the server is away: the stamp is not read back.
  if (shift.lastRow >= kFirstDataRow && shift.lastStamp.size() == 8) {
    shift.lastStamp = dateText(shift.lastSample()) + " " + shift.lastStamp;
    put(shift, 't', shift.lastRow, 1, shift.lastStamp);
  }
  put(shift, 't', 8, 3, longEnd ? stampText(shift.plannedEnd) : timeText(shift.plannedEnd));
}

}  // namespace trendrecorder

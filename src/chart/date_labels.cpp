/*
 * Makes the texts for the five marks of the time axis, and the full date and time of a single
 * moment. rollingLabels turns distances before the right end into moments, which clockLabels
 * words, or into counter readings, depending on AufnahmeArt.
 */
#include "chart/date_labels.h"

#include <cmath>
#include <cstdio>

#include "platform/date.h"
#include "platform/error.h"
#include "platform/number_formatting.h"

namespace vorel::chart {

namespace {
bool sameDay(const DateParts& a, const DateParts& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

std::string datedText(const DateParts& p) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.", p.day % 100, p.month % 100);
  return text;
}
}  // namespace

std::array<std::string, 5> clockLabels(const std::array<double, 5>& days) {
  std::array<std::string, 5> out;
  std::array<DateParts, 5> parts;
  for (std::size_t i = 0; i < 5; ++i) parts[i] = splitDate(checkedDate(days[i]));
  const bool dated = !sameDay(parts[0], parts[4]) || std::fabs(days[4] - days[0]) > 1.0;
  for (std::size_t i = 0; i < 5; ++i) {
    // Over a change of day, the first mark and the first one of a new day show the date instead of
    // the time. Marks at 18:00, 22:00 and 02:00 give date, time, date.
    const bool newDay = i == 0 || !sameDay(parts[i], parts[i - 1]);
    out[i] = dated && newDay ? datedText(parts[i]) : formatTimeOfDay(days[i]);
  }
  return out;
}

std::array<std::string, 5> rollingLabels(const Trend& tr, const std::array<double, 5>& beforeEnd) {
  const tproperty& p = tr.Eigenschaften;
  const double factor = p.ScalaXAnzeigeFaktor;
  std::array<std::string, 5> out;
  if (p.AufnahmeArt == 3) {
    // The span's right end is the end of the newest loaded shift.
    std::array<double, 5> days{};
    // The distance times the factor is in seconds: 60 with a factor of 60 lies one hour before the
    // end.
    for (std::size_t i = 0; i < 5; ++i) days[i] = tr.SchichtEnde(1) - beforeEnd[i] * factor / 86400.0;
    return clockLabels(days);
  }
  const double end = tr.TaktStand(p.VorgabeReferenzTakt, 1).Ende;
  for (std::size_t i = 0; i < 5; ++i) {
    // With end 1200, factor 10 and distance 20 this gives (1200 - 200) / 10 = 100. A factor of 0
    // cannot divide and gives 0.
    const double reading = factor != 0 ? (end - beforeEnd[i] * factor) / factor : 0.0;
    out[i] = formatNumber(reading, p.ScalaXAnzeigeFormat) + " Takte";
  }
  return out;
}

std::string dateTimeText(double day) {
  // Written as a negation so that NaN, which fails both comparisons, also gives the empty text.
  if (!(day >= kMinDate && day <= kMaxDate)) return {};
  const DateParts p = splitDate(day);
  char text[40];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", p.day % 100, p.month % 100,
                p.year % 10000, p.hour % 100, p.minute % 100, p.second % 100);
  return text;
}

}  // namespace vorel::chart

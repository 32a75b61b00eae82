#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date.h"

// Wall-clock times of the machine as naive local seconds since 1 January 1970: shift sheets hold
// local dates and times, and a shift is as long as the clock on the wall says.
namespace trendrecorder {

using Seconds = std::int64_t;
inline constexpr Seconds kDay = 86400;

using vorel::civilFromDays;
using vorel::daysFromCivil;
using vorel::floorDiv;

inline Seconds dayStart(Seconds t) {
  return floorDiv(t, kDay) * kDay;
}

inline Seconds localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return daysFromCivil(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday) * kDay + parts.tm_hour * 3600 +
         parts.tm_min * 60 + parts.tm_sec;
}

inline std::string dateText(Seconds t) {
  const vorel::CivilDate c = civilFromDays(floorDiv(t, kDay));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04lld", c.day, c.month, static_cast<long long>(c.year));
  return buffer;
}

inline std::string timeText(Seconds t) {
  const Seconds s = t - dayStart(t);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return buffer;
}

inline std::string stampText(Seconds t) {
  return dateText(t) + " " + timeText(t);
}

namespace detail {
inline std::optional<int> twoDigits(std::string_view s, std::size_t at) {
  if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9')
    return std::nullopt;
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}
}  // namespace detail

// "DD.MM.YYYY" to the start of that day.
inline std::optional<Seconds> parseDateText(std::string_view s) {
  if (s.size() != 10 || s[2] != '.' || s[5] != '.') return std::nullopt;
  auto d = detail::twoDigits(s, 0), m = detail::twoDigits(s, 3), y1 = detail::twoDigits(s, 6),
       y2 = detail::twoDigits(s, 8);
  if (!d || !m || !y1 || !y2 || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
  return daysFromCivil(*y1 * 100 + *y2, *m, *d) * kDay;
}

// "hh:mm:ss" to seconds of the day.
inline std::optional<Seconds> parseTimeText(std::string_view s) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
  auto h = detail::twoDigits(s, 0), m = detail::twoDigits(s, 3), sec = detail::twoDigits(s, 6);
  if (!h || !m || !sec || *h > 23 || *m > 59 || *sec > 59) return std::nullopt;
  return *h * 3600 + *m * 60 + *sec;
}

}  // namespace trendrecorder

#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Wall-clock times of the machine as naive local seconds since 1 January 1970: shift sheets hold
// local dates and times, and a shift is as long as the clock on the wall says.
namespace trendrecorder {

using Seconds = std::int64_t;
inline constexpr Seconds kDay = 86400;

inline std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  int month, day;
};

inline Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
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
  const Civil c = civilFromDays(floorDiv(t, kDay));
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

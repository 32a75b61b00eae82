#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// OLE Automation dates: days since 30 December 1899 as a double, the fraction the time of day.
namespace vorel {

// The proleptic Gregorian calendar counted in days from 1 January 1970 (month 1..12, day 1..31);
// exact for any year that fits 64-bit arithmetic by a wide margin.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

constexpr std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct CivilDate {
  std::int64_t year;
  int month, day;
};

constexpr CivilDate civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

// Valid range of dates: 1 January 100 to 31 December 9999.
inline constexpr double kMinDate = -657434.0;
inline constexpr double kMaxDate = 2958465.99999999;

// Builds a date; a month or day outside its range rolls over into neighbouring months and years
// (month 13 is January of the next year, day 0 the last day of the month before). Years 0 to 29
// mean 2000 to 2029, 30 to 99 mean 1930 to 1999. A result outside the date range raises 6.
double DateSerial(std::int32_t year, std::int32_t month, std::int32_t day);

// Raises 6 when the day number lies outside the date range (or is not finite).
double checkedDate(double days);

struct DateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
// Splits a date, rounding the time of day to the nearest second.
DateParts splitDate(double days);

// "hh:mm:ss" of the time of day (24-hour clock, two digits each).
std::string formatTimeOfDay(double days);

// The standard text of a date value: "dd.mm.yyyy", "hh:mm:ss", or "dd.mm.yyyy hh:mm:ss";
// parseDate reads these forms back (and a date with a two-digit year), raising 13 otherwise.
std::string dateToText(double days);
double parseDate(std::string_view text);

}  // namespace vorel

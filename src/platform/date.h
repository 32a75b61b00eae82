#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// OLE Automation dates: days since 30 December 1899 as a double, the fraction the time of day.
namespace vorel {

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

/*
 * Converts between OLE dates (days as a double, the fraction being the time of day), calendar
 * fields and German-style text such as 01.01.2000 12:00:00. Calendar work runs on whole days
 * counted from 1970, shifted by kOleEpochFromUnix on the way in and out. Formatting goes through
 * splitDate, which rounds to whole seconds; parsing splits the text into a date and a time part
 * and joins them with combine. Values out of range raise an overflow, unreadable text a type
 * mismatch.
 */
#include "platform/date.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/error.h"

namespace vorel {

namespace {

// Day 0 of OLE dates (30 December 1899) counted from 1 January 1970.
constexpr std::int64_t kOleEpochFromUnix = -25569;

bool isLeap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(std::int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, as it indexes the table.
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

std::int64_t windowYear(std::int64_t year) {
  // Two-digit years fall into 1930 to 2029: 29 becomes 2029 and 30 becomes 1930. Other years pass
  // unchanged.
  if (year >= 0 && year <= 29) return year + 2000;
  if (year >= 30 && year <= 99) return year + 1900;
  return year;
}

// A day of the OLE calendar plus a time of day; before day 0 the time counts away from zero.
double combine(double day, double time) {
  // Day -1 at 06:00 is -1.25, not -0.75; splitDate undoes this by taking the fraction's absolute
  // value.
  return day < 0 ? day - time : day + time;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits "a<sep>b<sep>c" into 2 or 3 unsigned fields of 1 to maxDigits digits each.
bool splitFields(std::string_view text, char separator, int (&fields)[3], int (&widths)[3], int& count) {
  count = 0;
  std::size_t i = 0;
  for (;;) {
    if (count == 3) return false;
    int value = 0, width = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Four digits at most, so the value cannot overflow an int.
      if (++width > 4) return false;
      value = value * 10 + (text[i] - '0');
      ++i;
    }
    // Refuses empty fields, and with them a leading, doubled or trailing separator.
    if (width == 0) return false;
    fields[count] = value;
    widths[count] = width;
    ++count;
    // Text with no separator also succeeds, with a count of 1, so callers must check the count.
    if (i == text.size()) return true;
    if (text[i] != separator) return false;
    ++i;
  }
}

std::optional<double> parseTimePart(std::string_view text) {
  int f[3] = {0, 0, 0}, w[3] = {0, 0, 0}, count = 0;
  if (!splitFields(text, ':', f, w, count) || count < 2) return std::nullopt;
  for (int k = 0; k < count; ++k)
    if (w[k] > 2) return std::nullopt;
  if (f[0] > 23 || f[1] > 59 || f[2] > 59) return std::nullopt;
  // Without seconds f[2] stays 0: 12:30 gives 45000 / 86400, about 0.5208.
  return (f[0] * 3600.0 + f[1] * 60.0 + f[2]) / 86400.0;
}

std::optional<double> parseDatePart(std::string_view text) {
  int f[3] = {0, 0, 0}, w[3] = {0, 0, 0}, count = 0;
  if (!splitFields(text, '.', f, w, count) || count != 3) return std::nullopt;
  if (w[0] > 2 || w[1] > 2) return std::nullopt;
  // The number of digits decides, not the value: "24" means 2024, but "0024" stays 24 and is
  // refused below.
  std::int64_t year = w[2] <= 2 ? windowYear(f[2]) : f[2];
  int month = f[1], day = f[0];
  // The month is tested before daysInMonth uses it; the order of these conditions matters.
  if (year < 100 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  return static_cast<double>(daysFromCivil(year, month, day) - kOleEpochFromUnix);
}

std::string dateText(const DateParts& p) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", p.day, p.month, p.year);
  return buffer;
}

// Written digit by digit: the shift view formats its five labels after every block a reload reads.
// splitDate's hour, minute and second are always in range.
std::string timeText(const DateParts& p) {
  std::string text(8, ':');
  const auto two = [&](std::size_t at, int v) {
    text[at] = static_cast<char>('0' + v / 10);
    text[at + 1] = static_cast<char>('0' + v % 10);
  };
  two(0, p.hour);
  two(3, p.minute);
  two(6, p.second);
  return text;
}

}  // namespace

double DateSerial(std::int32_t year, std::int32_t month, std::int32_t day) {
  std::int64_t monthIndex = std::int64_t{month} - 1;
  // Months outside 1 to 12 carry into the year, after the two-digit year is widened: month 0 of
  // 2024 is December 2023, and month 13 of year 99 is January 2000.
  std::int64_t y = windowYear(year) + floorDiv(monthIndex, 12);
  int m = static_cast<int>(monthIndex - floorDiv(monthIndex, 12) * 12) + 1;
  // The day is a plain offset from the first of the month, so day 0 of March 2024 gives 29
  // February.
  std::int64_t days = daysFromCivil(y, m, 1) + (std::int64_t{day} - 1) - kOleEpochFromUnix;
  return checkedDate(static_cast<double>(days));
}

double checkedDate(double days) {
  // Written as a negated range test so that NaN, which fails every comparison, raises too.
  if (!(days >= kMinDate && days <= kMaxDate)) raiseError(err::kOverflow);
  return days;
}

DateParts splitDate(double days) {
  // A little room beyond the range, for values that round into it.
  if (!(days >= kMinDate - 1.0 && days <= kMaxDate + 1.0)) raiseError(err::kOverflow);
  double whole = std::trunc(days);
  // The time is the distance from the whole day, also before day 0: -1.25 is 29 December 1899,
  // 06:00.
  std::int64_t seconds = std::llround(std::fabs(days - whole) * 86400.0);
  std::int64_t day = static_cast<std::int64_t>(whole);
  // Rounding can reach a full day: 0.999999 gives 86400 seconds, which becomes 00:00:00 of the
  // next day.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  const CivilDate c = civilFromDays(day + kOleEpochFromUnix);
  DateParts p;
  p.year = static_cast<int>(c.year);
  p.month = c.month;
  p.day = c.day;
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  return p;
}

std::string formatTimeOfDay(double days) {
  return timeText(splitDate(days));
}

std::string dateToText(double days) {
  DateParts p = splitDate(days);
  bool dayZero = p.year == 1899 && p.month == 12 && p.day == 30;
  bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
  // Day 0 stands for a time without a date, so 0.0 reads "00:00:00"; this test must come before
  // the midnight one. 36526.0 reads "01.01.2000".
  if (dayZero) return timeText(p);
  if (midnight) return dateText(p);
  return dateText(p) + " " + timeText(p);
}

double parseDate(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  text = text.substr(begin, end - begin);

  std::string_view first = text, second;
  std::size_t gap = text.find_first_of(" \t");
  if (gap != std::string_view::npos) {
    first = text.substr(0, gap);
    std::size_t next = gap;
    while (next < text.size() && isBlank(text[next])) ++next;
    // Everything after the first gap is one part, so a third word makes that part unreadable and
    // raises.
    second = text.substr(next);
  }
  std::optional<double> date, time;
  for (std::string_view part : {first, second}) {
    if (part.empty()) continue;
    // A colon marks a time, so date and time may come in either order; a second part of the same
    // kind raises.
    std::optional<double>& slot = part.find(':') != std::string_view::npos ? time : date;
    if (slot || (&slot == &date && part.find('.') == std::string_view::npos)) raiseError(err::kTypeMismatch);
    slot = &slot == &time ? parseTimePart(part) : parseDatePart(part);
    if (!slot) raiseError(err::kTypeMismatch);
  }
  if (!date && !time) raiseError(err::kTypeMismatch);
  // A missing date counts as day 0 and a missing time as midnight, matching what dateToText leaves
  // out.
  return combine(date.value_or(0.0), time.value_or(0.0));
}

}  // namespace vorel

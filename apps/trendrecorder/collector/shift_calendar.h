#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "config.h"

// Shifts by the clock of the configured zone. Instants are UTC milliseconds since 1970; a shift
// is written in one fixed UTC offset, the one in force at its start, so that its times never fold
// back or jump inside the shift when daylight saving changes.
namespace trendrecorder::collector {

using Millis = std::int64_t;

// Makes the zone the process's local zone; the system's zone when `zone` is empty.
void useTimeZone(const std::string& zone);
// Seconds east of UTC at `at`, in the process's zone.
std::int64_t utcOffsetAt(Millis at);
// The first instant whose wall-clock time in the zone is `local` (naive seconds since 1970); in a
// daylight-saving gap, the instant after the gap that the clock reaches as if it had not jumped.
Millis instantOfLocal(std::int64_t local);

struct ShiftSpan {
  Millis start = 0;
  Millis end = 0;
  std::int64_t offset = 0;  // seconds east of UTC, in force at the start
  std::string name;
};

class ShiftCalendar {
 public:
  explicit ShiftCalendar(std::vector<ShiftStart> starts) : starts_(std::move(starts)) {}
  // The shift that holds `at`.
  ShiftSpan shiftAt(Millis at) const;

 private:
  std::vector<ShiftStart> starts_;
};

}  // namespace trendrecorder::collector

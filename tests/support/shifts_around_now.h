#pragma once
// A shift calendar for a collector that runs now: shift starts around the present hour (UTC), so
// that what a test or benchmark records in the next minutes falls into one running shift.
#include <ctime>
#include <set>
#include <string>

namespace vorel::testing {

// The TOML array of three start times, e.g. ["05:00", "13:00", "21:00"].
inline std::string shiftsAroundNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::set<int> hours = {(utc.tm_hour + 23) % 24, (utc.tm_hour + 7) % 24, (utc.tm_hour + 15) % 24};
  std::string s = "[";
  for (int h : hours)
    s += std::string(s.size() > 1 ? ", " : "") + "\"" + (h < 10 ? "0" : "") + std::to_string(h) + ":00\"";
  return s + "]";
}

}  // namespace vorel::testing

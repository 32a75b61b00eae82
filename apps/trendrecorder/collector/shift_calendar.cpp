#include "shift_calendar.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "civil_time.h"

namespace trendrecorder::collector {

void useTimeZone(const std::string& zone) {
  if (zone.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", zone.c_str(), 1);
  }
  tzset();
}

std::int64_t utcOffsetAt(Millis at) {
  const std::time_t t = static_cast<std::time_t>(floorDiv(at, 1000));
  std::tm parts{};
  localtime_r(&t, &parts);
  return parts.tm_gmtoff;
}

Millis instantOfLocal(std::int64_t local) {
  // Offsets change at most a few times a year, so the offsets half a day either side are the
  // only candidates.
  const std::int64_t before = utcOffsetAt((local - 14 * 3600) * 1000);
  const std::int64_t after = utcOffsetAt((local + 14 * 3600) * 1000);
  std::int64_t best = INT64_MAX;
  for (std::int64_t off : {before, after}) {
    const std::int64_t u = local - off;
    if (u + utcOffsetAt(u * 1000) == local) best = std::min(best, u);
  }
  if (best == INT64_MAX) best = local - before;  // in a gap
  return best * 1000;
}

ShiftSpan ShiftCalendar::shiftAt(Millis at) const {
  const std::int64_t local = floorDiv(at, 1000) + utcOffsetAt(at);
  const std::int64_t day = floorDiv(local, kDay);
  struct Start {
    Millis at;
    std::size_t index;
  };
  std::vector<Start> all;
  for (std::int64_t d = day - 1; d <= day + 1; ++d)
    for (std::size_t i = 0; i < starts_.size(); ++i)
      all.push_back({instantOfLocal(d * kDay + starts_[i].minuteOfDay * 60), i});
  std::stable_sort(all.begin(), all.end(), [](const Start& a, const Start& b) { return a.at < b.at; });
  // Two starts that a gap maps to one instant leave one shift.
  all.erase(std::unique(all.begin(), all.end(), [](const Start& a, const Start& b) { return a.at == b.at; }),
            all.end());
  std::size_t k = 0;
  while (k + 1 < all.size() && all[k + 1].at <= at) ++k;
  ShiftSpan span;
  span.start = all[k].at;
  span.end = k + 1 < all.size() ? all[k + 1].at : all[k].at + kDay * 1000;
  span.offset = utcOffsetAt(span.start);
  span.name = starts_[all[k].index].name;
  return span;
}

}  // namespace trendrecorder::collector

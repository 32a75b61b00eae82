#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "civil_time.h"
#include "pgstore/store_choice.h"
#include "shiftstore/shift_store.h"

// The simulated production machine: five measured trends with their cycle counters, recorded
// into one workbook per shift.
namespace trendrecorder {

inline constexpr int kTrends = 5;
inline constexpr std::int32_t kFirstDataRow = 13;
inline constexpr std::int64_t kValueErrorCode = 57;

// One shift being recorded.
struct Shift {
  std::int64_t workbook = 0;
  std::int64_t serial = 0;  // counts shifts since the first one; never renumbered
  Seconds start = 0;
  Seconds plannedEnd = 0;
  Seconds interval = 10;
  Seconds nextSample = 0;
  std::int32_t lastRow = kFirstDataRow - 1;
  std::string lastStamp;     // in column A of lastRow: known here, so that no step reads it back
  bool forceErrors = false;  // a completed shift shows every kind of error at least once

  // The latest sample taken: samples lie on the interval grid from the start, so the shift alone
  // tells when it was taken, also when an earlier run took it.
  Seconds lastSample() const { return nextSample - interval; }
};

class Machine {
 public:
  Machine(vorel::StoreWriter& store, std::string network, std::uint64_t seed, double errorRate);

  // The header of the t-sheet and the d-sheet of a new shift, starting at shift.start.
  void beginShift(Shift& shift);
  // Appends the samples up to `now` (never at or past the planned end) and brings B9, the
  // current time d!b19 and the end counters up to date.
  void recordUntil(Shift& shift, Seconds now);
  // Closes a completed shift; `longEnd` writes C8 as date and time, so that a reader takes the
  // end from the last row.
  void finishShift(Shift& shift, bool longEnd);

  std::array<std::int64_t, kTrends> counters{};
  std::array<std::int64_t, kTrends> shiftStartCounters{};

 private:
  void put(const Shift& shift, char sheet, std::int32_t row, std::int32_t column, vorel::StoredValue v);
  void sampleInterval(Shift& shift, Seconds at);
  double value(int trend, Seconds at);
  bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < p; }

  vorel::StoreWriter& store_;
  std::string network_;
  double errorRate_;
  std::mt19937_64 random_;
};

}  // namespace trendrecorder

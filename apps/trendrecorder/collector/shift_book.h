#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config.h"
#include "pgstore/store_choice.h"
#include "recording.h"
#include "shift_calendar.h"

// The store side of the collector: one workbook per shift, the running one as number 1, with the
// header cells, the d-sheet and the data rows as the control reads them (docs/collector.md has
// the table of cells). Every write goes through the store's writer in transactions, so that a
// kill at any moment leaves the last committed state.
namespace trendrecorder::collector {

inline constexpr std::int32_t kFirstRow = 13;
inline constexpr const char* kWrittenBy = "trendrecorder collect";

class ShiftBook {
 public:
  ShiftBook(vorel::StoreWriter& store, const Config& config);

  // Opens the shift that holds `now`: continues the store's running shift where the collector
  // wrote it and that shift is still running, else completes it and begins the current one.
  // Answers the counter the store last held, if any. A running shift whose cells the collector
  // cannot use is refused (RuntimeError) with the cell and the reason.
  std::optional<std::int64_t> open(const ShiftCalendar& calendar, Millis now);

  // Writes `rows`, then B9, the current time d!b19 and the end counters, in one transaction.
  void write(const std::vector<Row>& rows, Millis now, std::optional<std::int64_t> counter);
  // Completes the running shift at its end and begins `next`, in one transaction.
  void change(const ShiftSpan& next, std::optional<std::int64_t> counter);

  // The first counter the machine reports in a shift whose start counter is not known yet: it
  // becomes the start counter with the next write.
  void noteCounter(std::int64_t counter) {
    if (!startCounterKnown_ && !pendingStart_) pendingStart_ = counter;
  }

  const ShiftSpan& shift() const { return span_; }
  std::int64_t serial() const { return serial_; }
  std::int32_t lastRow() const { return lastRow_; }
  // Where the clock went back: rows keep the latest time written, never an earlier one.
  Millis clampTime(Millis at, Millis now) const;

 private:
  void begin(const ShiftSpan& span, std::optional<std::int64_t> counter);
  void finish(std::optional<std::int64_t> counter);
  bool resume(std::int64_t workbook, const ShiftCalendar& calendar, Millis now,
              std::optional<std::int64_t>& counter);
  void put(char sheet, std::int32_t row, std::int32_t column, vorel::StoredValue v);
  void putCounters(std::int32_t row, std::int64_t counter);
  std::string localTime(Millis at) const;
  std::string localDate(Millis at) const;

  // What a failed transaction must not leave changed.
  struct Position {
    std::int64_t workbook;
    std::int64_t serial;
    ShiftSpan span;
    std::int32_t lastRow;
    std::string lastStamp;
    Millis lastRowAt;
    bool startCounterKnown;
    std::optional<std::int64_t> pendingStart;
    std::string writtenNow;
    std::optional<std::int64_t> writtenEndCounter;
  };
  Position position() const;
  void restore(const Position& p);
  template <class Work>
  void atomically(Work&& work);

  vorel::StoreWriter& store_;
  const Config& config_;
  std::int64_t workbook_ = 0;
  std::int64_t serial_ = 0;
  ShiftSpan span_;
  std::int32_t lastRow_ = kFirstRow - 1;
  std::string lastStamp_;
  Millis lastRowAt_ = 0;
  bool startCounterKnown_ = false;
  std::optional<std::int64_t> pendingStart_;
  // d!b19 and d!h15-l15 as last written: a transaction writes them only when they change.
  std::string writtenNow_;
  std::optional<std::int64_t> writtenEndCounter_;
};

}  // namespace trendrecorder::collector

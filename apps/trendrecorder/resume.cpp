/*
 * Rebuilds the state of a running shift from its stored cells, so that recording goes on after the
 * last row. RunningShift reads single cells and throws when one has the wrong type or range; dayOf
 * and timeOf turn its texts into seconds. The order of reading matters, since later checks lean on
 * earlier values: the date and start place the end, these two place the current time, and that
 * gives the next sample.
 */
#include "resume.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "csv_sheets.h"
#include "platform/error.h"

namespace trendrecorder {
namespace {

// The intervals create accepts.
constexpr std::int64_t kMaxInterval = 3600;
// A sheet's rows, as the CSV files hold them; a day at one sample a second stays far below.
constexpr std::int64_t kMaxLastRow = 1048576;
// Counters restart at every shift and grow by a few cycles per sample, so a reading this large
// is damage; the bound keeps a day's counting far below the 32 bits a panel reads.
constexpr std::int64_t kMaxCounter = 1000000000;

class RunningShift {
 public:
  // Keeps references to the store and the network name, so both must outlive the object;
  // resumeShift uses it only as a local.
  RunningShift(vorel::StoreWriter& store, std::int64_t workbook, const std::string& network)
      : store_(store), workbook_(workbook), network_(network) {}

  [[noreturn]] void refuse(const std::string& what) const {
    throw vorel::RuntimeError(vorel::kStoreCallFailed, "shift store: the running shift " + network_ +
                                                           "_1 has " + what + "; not continued");
  }

  // Accepts only a cell stored as an integer: a floating-point 5.0 or a text "5" is refused like a
  // value out of range. Both bounds are inclusive.
  std::int64_t integer(char sheet, int row, int column, const char* meaning, std::int64_t low,
                       std::int64_t high) const {
    const vorel::StoredValue v = store_.cell(workbook_, sheet, row, column);
    const auto* i = std::get_if<std::int64_t>(&v);
    if (i == nullptr || *i < low || *i > high)
      refuse(shown(v) + " in " + name(sheet, row, column) + " (" + meaning + "), not a whole number from " +
             std::to_string(low) + " to " + std::to_string(high));
    return *i;
  }

  std::string text(char sheet, int row, int column, const char* meaning, std::string_view shape) const {
    const vorel::StoredValue v = store_.cell(workbook_, sheet, row, column);
    const auto* s = std::get_if<std::string>(&v);
    if (s == nullptr)
      refuse(shown(v) + " in " + name(sheet, row, column) + " (" + meaning + "), not a text " +
             std::string(shape));
    return *s;
  }

  // For a cell that does hold a text, but one that does not parse; text() itself checks the type
  // alone.
  [[noreturn]] void badText(char sheet, int row, int column, const char* meaning, const std::string& value,
                            std::string_view shape) const {
    refuse(csvValue(value) + " in " + name(sheet, row, column) + " (" + meaning + "), not " +
           std::string(shape));
  }

 private:
  // Columns count from 1, and sheet d gets small letters: ('d', 19, 2) gives d!b19, ('t', 9, 2)
  // gives t!B9.
  static std::string name(char sheet, int row, int column) {
    return std::string(1, sheet) + "!" + static_cast<char>((sheet == 'd' ? 'a' : 'A') + column - 1) +
           std::to_string(row);
  }
  static std::string shown(const vorel::StoredValue& v) {
    return std::holds_alternative<std::monostate>(v) ? std::string("nothing") : csvValue(v);
  }

  vorel::StoreWriter& store_;
  std::int64_t workbook_;
  const std::string& network_;
};

Seconds dayOf(const RunningShift& shift, const std::string& value, char sheet, int row, int column,
              const char* meaning) {
  // Formatting the parsed day again must give the same text, so a spelling that parses but differs
  // from what dateText writes is refused too.
  const auto day = parseDateText(value);
  if (!day || dateText(*day) != value) shift.badText(sheet, row, column, meaning, value, "a date DD.MM.YYYY");
  return *day;
}

Seconds timeOf(const RunningShift& shift, std::string_view value, char sheet, int row, int column,
               const char* meaning) {
  const auto time = parseTimeText(value);
  if (!time) shift.badText(sheet, row, column, meaning, std::string(value), "a time hh:mm:ss");
  return *time;
}

}  // namespace

Shift resumeShift(vorel::StoreWriter& store, Machine& machine, std::int64_t workbook,
                  const std::string& network) {
  const RunningShift cells(store, workbook, network);
  Shift shift;
  shift.workbook = workbook;
  shift.interval = cells.integer('t', 5, 2, "the interval", 1, kMaxInterval);
  // The upper bound leaves room for the number after this one in 32 bits.
  shift.serial = cells.integer('t', 6, 2, "the shift's number", 0, INT32_MAX - 1);
  const Seconds midnight =
      dayOf(cells, cells.text('t', 7, 2, "the date", "DD.MM.YYYY"), 't', 7, 2, "the date");
  shift.start =
      midnight + timeOf(cells, cells.text('t', 8, 2, "the start", "hh:mm:ss"), 't', 8, 2, "the start");
  const std::string end = cells.text('t', 8, 3, "the end", "hh:mm:ss");
  // An end of 19 characters is a date, a space and a time (10 + 1 + 8). Its date is only checked;
  // the end is worked out from the shift's own date.
  if (end.size() == 19) dayOf(cells, end.substr(0, 10), 't', 8, 3, "the end");
  shift.plannedEnd =
      midnight + timeOf(cells, end.size() == 19 && end[10] == ' ' ? std::string_view(end).substr(11) : end,
                        't', 8, 3, "the end");
  // A shift over midnight: from 22:00 to 06:00 the end moves on a day and the length becomes 8
  // hours. Equal times make a shift of a full day.
  if (shift.plannedEnd <= shift.start) shift.plannedEnd += kDay;
  if (shift.plannedEnd - shift.start < shift.interval)
    cells.refuse("a shift from " + timeText(shift.start) + " to " + timeText(shift.plannedEnd) +
                 " shorter than its interval of " + std::to_string(shift.interval) + " s");
  // One row before the first data row means that nothing is recorded yet.
  shift.lastRow =
      static_cast<std::int32_t>(cells.integer('t', 9, 2, "the last row", kFirstDataRow - 1, kMaxLastRow));
  if (shift.lastRow >= kFirstDataRow) {
    const vorel::StoredValue last = store.cell(workbook, 't', shift.lastRow, 1);
    if (const auto* stamp = std::get_if<std::string>(&last)) shift.lastStamp = *stamp;
  }

  // The moment recorded last; the next sample follows the interval grid of the shift.
  Seconds now = midnight + timeOf(cells, cells.text('d', 19, 2, "the current time", "hh:mm:ss"), 'd', 19, 2,
                                  "the current time");
  // A time before the start belongs to the next day: 02:00 in a shift from 22:00. In a shift from
  // 06:00 to 14:00, 05:00 also moves on a day and is then refused as after the end.
  if (now < shift.start) now += kDay;
  if (now > shift.plannedEnd)
    cells.refuse("the current time " + timeText(now) + " in d!b19 after the shift's end " +
                 timeText(shift.plannedEnd));
  // With a start at 06:00:00 and an interval of 60 s, a current time of 06:02:30 gives 150 / 60 =
  // 2, plus 1, so 06:03:00. A current time right on the grid also moves on one step, so the sample
  // already recorded is not taken twice.
  shift.nextSample = shift.lastRow < kFirstDataRow
                         ? shift.start
                         : shift.start + ((now - shift.start) / shift.interval + 1) * shift.interval;

  // The start counters are the same in every shift (a panel reads them from the running one), so
  // the shifts this run begins must start from them too.
  for (int t = 0; t < kTrends; ++t) {
    const std::int64_t atStart = cells.integer('d', 7, 8 + t, "a start counter", 0, kMaxCounter);
    // The start counter is the lower bound here, so a count that ran backwards within the shift is
    // refused.
    const std::int64_t atEnd = cells.integer('d', 15, 8 + t, "an end counter", atStart, kMaxCounter);
    machine.shiftStartCounters[t] = atStart;
    machine.counters[t] = atEnd;
  }
  return shift;
}

}  // namespace trendrecorder

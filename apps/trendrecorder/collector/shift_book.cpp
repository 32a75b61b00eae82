/*
 * Keeps the running shift of one network in the store as a workbook and appends the collector's
 * rows to it. open() comes first: it picks the workbook, either continuing the stored shift or
 * beginning one, and write() and change() then work on that workbook. The members mirror what the
 * store holds, such as the last row, its time and the counters, so that a write need not read them
 * back. All three calls run in atomically(), which puts the members back when the transaction
 * throws, so that memory and store do not drift apart.
 */
#include "shift_book.h"

#include <algorithm>

#include "civil_time.h"
#include "platform/error.h"
#include "source.h"

namespace trendrecorder::collector {
namespace {

constexpr std::int64_t kMaxLastRow = 100000000;

std::int64_t seconds(Millis at) {
  return floorDiv(at, 1000);
}

// The cells of a running shift that the collector continues, each checked for type and range.
class StoredShift {
 public:
  StoredShift(vorel::StoreWriter& store, std::int64_t workbook, const std::string& netz)
      : store_(store), workbook_(workbook), netz_(netz) {}

  [[noreturn]] void refuse(const std::string& what) const {
    throw vorel::RuntimeError(vorel::kStoreCallFailed, "shift store: the running shift " + netz_ + "_1 has " +
                                                           what + "; not continued");
  }
  std::optional<std::int64_t> optionalInteger(char sheet, int row, int column, const char* meaning,
                                              std::int64_t low, std::int64_t high) const {
    const vorel::StoredValue v = store_.cell(workbook_, sheet, row, column);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    const auto* i = std::get_if<std::int64_t>(&v);
    if (i == nullptr || *i < low || *i > high)
      refuse(name(sheet, row, column) + " (" + meaning + ") not a whole number from " + std::to_string(low) +
             " to " + std::to_string(high));
    return *i;
  }
  std::int64_t integer(char sheet, int row, int column, const char* meaning, std::int64_t low,
                       std::int64_t high) const {
    const auto v = optionalInteger(sheet, row, column, meaning, low, high);
    if (!v) refuse(name(sheet, row, column) + " (" + meaning + ") empty");
    return *v;
  }
  // An empty cell or a number reads as an empty text, so a number in t!B11 counts as a shift the
  // collector did not write.
  std::string text(char sheet, int row, int column) const {
    const vorel::StoredValue v = store_.cell(workbook_, sheet, row, column);
    const auto* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
  }
  // Formatting the date back must give the same text, so a spelling that parses but is not the one
  // dateText writes is refused.
  Seconds date(char sheet, int row, int column, const std::string& value) const {
    const auto d = parseDateText(value);
    if (!d || dateText(*d) != value) refuse(name(sheet, row, column) + " not a date DD.MM.YYYY");
    return *d;
  }
  Seconds time(char sheet, int row, int column, const std::string& value) const {
    const auto t = parseTimeText(value);
    if (!t) refuse(name(sheet, row, column) + " not a time hh:mm:ss");
    return *t;
  }

 private:
  // Names a cell in the letter case of its sheet: t, 9, 2 gives t!B9 and d, 7, 8 gives d!h7. One
  // letter serves up to column 26.
  static std::string name(char sheet, int row, int column) {
    return std::string(1, sheet) + "!" + static_cast<char>((sheet == 'd' ? 'a' : 'A') + column - 1) +
           std::to_string(row);
  }
  vorel::StoreWriter& store_;
  std::int64_t workbook_;
  const std::string& netz_;
};

}  // namespace

ShiftBook::ShiftBook(vorel::StoreWriter& store, const Config& config) : store_(store), config_(config) {}

ShiftBook::Position ShiftBook::position() const {
  // The order must follow the fields of Position, and restore() must name each of them: a member
  // left out would keep its changed value after a failed transaction.
  return {workbook_,          serial_,       span_,       lastRow_,          lastStamp_, lastRowAt_,
          startCounterKnown_, pendingStart_, writtenNow_, writtenEndCounter_};
}

void ShiftBook::restore(const Position& p) {
  workbook_ = p.workbook;
  serial_ = p.serial;
  span_ = p.span;
  lastRow_ = p.lastRow;
  lastStamp_ = p.lastStamp;
  lastRowAt_ = p.lastRowAt;
  startCounterKnown_ = p.startCounterKnown;
  pendingStart_ = p.pendingStart;
  writtenNow_ = p.writtenNow;
  writtenEndCounter_ = p.writtenEndCounter;
}

template <class Work>
void ShiftBook::atomically(Work&& work) {
  const Position before = position();
  try {
    store_.transaction(work);
  } catch (...) {
    restore(before);
    throw;
  }
}

void ShiftBook::put(char sheet, std::int32_t row, std::int32_t column, vorel::StoredValue v) {
  store_.setStored(workbook_, sheet, row, column, std::move(v));
}

std::string ShiftBook::localTime(Millis at) const {
  return timeText(seconds(at) + span_.offset);
}

std::string ShiftBook::localDate(Millis at) const {
  return dateText(seconds(at) + span_.offset);
}

void ShiftBook::putCounters(std::int32_t row, std::int64_t counter) {
  // One machine, one cycle counter: every trend's column holds it.
  for (int t = 0; t < kMaxTrends; ++t) put('d', row, 8 + t, counter);
}

void ShiftBook::begin(const ShiftSpan& span, std::optional<std::int64_t> counter) {
  // The span is set first because localDate() and localTime() below use its offset.
  span_ = span;
  lastRow_ = kFirstRow - 1;
  lastStamp_.clear();
  lastRowAt_ = span.start;
  const auto text = [](std::string s) { return vorel::StoredValue(std::move(s)); };
  const std::string& netz = config_.network;
  put('t', 1, 1, text("Schichtprotokoll"));
  put('t', 1, 2, text("Anlage " + netz));
  put('t', 2, 1, text("Netzwerk"));
  put('t', 2, 2, text(netz));
  put('t', 3, 1, text("Schicht"));
  put('t', 3, 2, serial_);
  put('t', 4, 1, text("Quelle"));
  put('t', 4, 2, text(describeSource(config_.source)));
  put('t', 5, 1, text("Zeitzone"));
  put('t', 5, 2, text(config_.timeZone.empty() ? std::string("system") : config_.timeZone));
  put('t', 5, 3, span.offset);
  put('t', 6, 1, text("Kennung"));
  put('t', 6, 2, serial_);
  put('t', 6, 3, text(span.name.empty() ? "Schicht" : span.name));
  put('t', 7, 1, text("Datum"));
  put('t', 7, 2, text(localDate(span.start)));
  put('t', 7, 3, text("DD.MM.YYYY"));
  put('t', 8, 1, text("Zeit"));
  put('t', 8, 2, text(localTime(span.start)));
  // A shift of a day or more would end at or before its start time of day: its end is then
  // dated, and the control takes it from the last row, which carries its date.
  const bool dayOrMore = span.end - span.start >= kDay * 1000;
  // 06:00 to 14:00 stores 14:00:00, and 22:00 to 06:00 stores 06:00:00, which resume() moves to
  // the next day. A 24-hour shift stores date and time, 19 characters, by which resume() tells the
  // two forms apart.
  put('t', 8, 3, text(dayOrMore ? localDate(span.end) + " " + localTime(span.end) : localTime(span.end)));
  put('t', 9, 1, text("Letzte Zeile"));
  put('t', 9, 2, std::int64_t{lastRow_});
  put('t', 10, 1, text("Trends"));
  put('t', 10, 2, static_cast<std::int64_t>(config_.trends.size()));
  put('t', 11, 1, text("Erfasst von"));
  put('t', 11, 2, text(kWrittenBy));
  const char* headings[] = {"Zeit", "Takt", "Trend", "Wert", "Code"};
  for (int c = 0; c < 5; ++c) put('t', 12, c + 1, text(headings[c]));
  put('d', 6, 1, text("Trend"));
  put('d', 7, 1, text("Takt Anfang"));
  put('d', 8, 1, text("Einheit"));
  put('d', 9, 1, text("Minimum"));
  put('d', 10, 1, text("Maximum"));
  put('d', 15, 1, text("Takt Ende"));
  put('d', 19, 1, text("Uhrzeit"));
  for (int t = 1; t <= kMaxTrends; ++t) put('d', 6, 7 + t, std::int64_t{t});
  for (const TrendConfig& t : config_.trends) {
    const std::int32_t column = 7 + t.number;
    put('t', 5 + t.number, 4, text(t.name));
    put('d', 5, column, text(t.name));
    put('d', 8, column, text(t.unit));
    put('d', 9, column, t.min);
    put('d', 10, column, t.max);
  }
  // Without a counter, rows 7 and 15 are not written here; noteCounter() and a later write()
  // supply them.
  startCounterKnown_ = counter.has_value();
  pendingStart_.reset();
  writtenNow_.clear();
  writtenEndCounter_ = counter;
  if (counter) {
    putCounters(7, *counter);
    putCounters(15, *counter);
  }
  put('d', 19, 2, text(localTime(span.start)));
}

void ShiftBook::finish(std::optional<std::int64_t> counter) {
  put('t', 9, 2, std::int64_t{lastRow_});
  put('d', 19, 2, localTime(span_.end));
  if (counter) {
    putCounters(15, *counter);
    // No counter was known when the shift began: the first one noted serves as its start, or the
    // end counter where none was noted.
    if (!startCounterKnown_) putCounters(7, pendingStart_.value_or(*counter));
  }
  // The last row carries its date, so that its stamp alone tells the end of the shift.
  if (lastRow_ >= kFirstRow && lastStamp_.size() == 8) {
    // Only a bare hh:mm:ss of eight characters gets here; a stamp that already has its date is
    // left alone.
    lastStamp_ = localDate(lastRowAt_) + " " + lastStamp_;
    put('t', lastRow_, 1, lastStamp_);
  }
}

// The later steps win over the earlier ones. With the last row at 10:05 and the clock back at
// 10:00, a row gets 10:05; a row stamped at the shift's end, 14:00:00.000, gets 13:59:59.999 and
// stays inside the shift.
Millis ShiftBook::clampTime(Millis at, Millis now) const {
  at = std::min(at, now);
  at = std::max({at, lastRowAt_, span_.start});
  return std::min(at, span_.end - 1);
}

void ShiftBook::write(const std::vector<Row>& rows, Millis now, std::optional<std::int64_t> counter) {
  atomically([&] {
    if (!rows.empty()) {
      std::vector<std::vector<vorel::StoredValue>> cells;
      cells.reserve(rows.size());
      for (const Row& r : rows) {
        const Millis at = clampTime(r.at, now);
        // The first row of the shift and the first row after a change of local day carry the date.
        // With lastRow_ at 12, the first new row gives 12 < 13 and the second gives 13. lastRowAt_
        // must still be the previous row's here, so it moves on only below.
        const bool dated =
            lastRow_ + static_cast<std::int32_t>(cells.size()) < kFirstRow ||
            floorDiv(seconds(at) + span_.offset, kDay) != floorDiv(seconds(lastRowAt_) + span_.offset, kDay);
        lastStamp_ = dated ? localDate(at) + " " + localTime(at) : localTime(at);
        lastRowAt_ = at;
        // An error of the whole machine has three cells, so its code stands in column C; a trend's
        // error has five, with the code in column E.
        if (r.trend == 0) {
          cells.push_back({lastStamp_, std::string("ERROR"), r.code});
        } else if (r.value) {
          cells.push_back({lastStamp_, r.counter, std::int64_t{r.trend}, *r.value});
        } else {
          cells.push_back({lastStamp_, r.counter, std::int64_t{r.trend}, std::string("ERROR"), r.code});
        }
      }
      store_.writeStoredRows(workbook_, 't', cells, lastRow_ + 1);
      lastRow_ += static_cast<std::int32_t>(cells.size());
      // In the same transaction as the rows, so B9 cannot name a row that is not stored.
      put('t', 9, 2, std::int64_t{lastRow_});
    }
    // The time is held at or after the last row because resume() takes lastRowAt_ from this cell.
    const std::string current = localTime(std::min(std::max(now, lastRowAt_), span_.end - 1));
    if (current != writtenNow_) {
      put('d', 19, 2, current);
      writtenNow_ = current;
    }
    if (pendingStart_ && !startCounterKnown_) {
      putCounters(7, *pendingStart_);
      startCounterKnown_ = true;
    }
    pendingStart_.reset();
    if (counter && counter != writtenEndCounter_) {
      putCounters(15, *counter);
      writtenEndCounter_ = counter;
    }
  });
}

void ShiftBook::change(const ShiftSpan& next, std::optional<std::int64_t> counter) {
  atomically([&] {
    // The order matters: finish() writes into the old workbook, shiftChange() gives the id of the
    // new one and begin() fills it. One counter, say 5000, is the end of the old shift and the
    // start of the new one.
    finish(counter);
    workbook_ = store_.shiftChange(config_.network);
    ++serial_;
    begin(next, counter);
  });
}

// Answers false for a shift the collector did not write, leaving its number in serial_ for open()
// to count on from. A refusal may come after members have changed; the atomically() around it in
// open() restores them.
bool ShiftBook::resume(std::int64_t workbook, const ShiftCalendar& calendar, Millis now,
                       std::optional<std::int64_t>& counter) {
  const StoredShift cells(store_, workbook, config_.network);
  if (cells.text('t', 11, 2) != kWrittenBy) {
    logLine("the running shift " + config_.network +
            "_1 was not recorded by the collector; it is left as it is");
    const vorel::StoredValue b6 = store_.cell(workbook, 't', 6, 2);
    const auto* number = std::get_if<std::int64_t>(&b6);
    // 41 makes the next shift 42; a missing or unusable number makes it 1. The bound leaves room
    // for the increment.
    serial_ = number != nullptr && *number >= 0 && *number < INT32_MAX - 1 ? *number : 0;
    return false;
  }
  serial_ = cells.integer('t', 6, 2, "the shift's number", 0, INT32_MAX - 1);
  const std::int64_t offset = cells.integer('t', 5, 3, "the shift's UTC offset", -18 * 3600, 18 * 3600);
  const Seconds midnight = cells.date('t', 7, 2, cells.text('t', 7, 2));
  const Seconds start = midnight + cells.time('t', 8, 2, cells.text('t', 8, 2));
  const std::string endText = cells.text('t', 8, 3);
  Seconds end = 0;
  if (endText.size() == 19 && endText[10] == ' ') {
    end = cells.date('t', 8, 3, endText.substr(0, 10)) + cells.time('t', 8, 3, endText.substr(11));
  } else {
    end = midnight + cells.time('t', 8, 3, endText);
    if (end <= start) end += kDay;
  }
  if (end <= start) cells.refuse("an end before its start in t!C8");
  lastRow_ = static_cast<std::int32_t>(cells.integer('t', 9, 2, "the last row", kFirstRow - 1, kMaxLastRow));
  lastStamp_ = lastRow_ >= kFirstRow ? cells.text('t', lastRow_, 1) : std::string();
  Seconds current = midnight + cells.time('d', 19, 2, cells.text('d', 19, 2));
  // A time before the start belongs to the next day: start 22:00 and 01:30 in the cell give 01:30
  // a day later.
  if (current < start) current += kDay;
  const auto atStart = cells.optionalInteger('d', 7, 8, "the start counter", 0, INT64_MAX);
  const auto atEnd = cells.optionalInteger('d', 15, 8, "the end counter", 0, INT64_MAX);
  counter = atEnd ? atEnd : atStart;
  startCounterKnown_ = atStart.has_value();
  writtenNow_.clear();
  writtenEndCounter_ = atEnd;
  workbook_ = workbook;
  span_.start = (start - offset) * 1000;
  span_.end = (end - offset) * 1000;
  span_.offset = offset;
  span_.name = cells.text('t', 6, 3);
  lastRowAt_ = std::clamp<Millis>((current - offset) * 1000, span_.start, span_.end);
  const ShiftSpan running = calendar.shiftAt(now);
  if (span_.start < running.start) {
    logLine("the running shift " + config_.network + "_1 of " + localDate(span_.start) + " " +
            localTime(span_.start) + " ended while the collector was away; completing it");
    // The counter last stored closes the old shift and opens the current one. Shifts that passed
    // entirely in between get no workbook.
    finish(counter);
    workbook_ = store_.shiftChange(config_.network);
    ++serial_;
    begin(running, counter);
  } else if (span_.start > running.start) {
    logLine("the clock stands before the running shift " + config_.network + "_1; continuing it");
  }
  return true;
}

std::optional<std::int64_t> ShiftBook::open(const ShiftCalendar& calendar, Millis now) {
  std::optional<std::int64_t> counter;
  atomically([&] {
    if (auto id = store_.findWorkbook(config_.network, 1)) {
      if (resume(*id, calendar, now, counter)) return;
      // resume() has left the found shift's number in serial_. That shift is moved on without
      // finish(), so its closing cells are not touched.
      workbook_ = store_.shiftChange(config_.network);
      ++serial_;
    } else {
      workbook_ = store_.workbook(config_.network, 1);
      serial_ = 1;
    }
    begin(calendar.shiftAt(now), std::nullopt);
  });
  return counter;
}

}  // namespace trendrecorder::collector

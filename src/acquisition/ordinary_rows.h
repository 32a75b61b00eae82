#pragma once
// The fast path of DatenInFeld: an ordinary sample row (a time text read with the shift's date, a
// number for counter, trend and value) written straight into the sample store, with the result the
// step-by-step parsing gives it. Any row it is not sure of goes back to those steps, which stay the
// reference: they alone report, mark row errors for live following, and grow the store.
//
// Contract: run() writes the entries of the ordinary rows from a given row on exactly as the steps
// would (every field, the pointers advanced), and stops at the first row that ends the block (End)
// or that it is not sure of (Careful), which it leaves untouched. Nothing it reads can change while
// it runs: DatenInFeld lets no messages through, and a run makes no report that a host could
// answer, so no other handler runs beneath it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "acquisition/reload_steps.h"
#include "control/trend.h"
#include "platform/variant.h"

namespace vorel::acquisition {

class OrdinaryRows {
 public:
  enum class Row { Taken, End, Careful };

  // Reads what every row of the block shares; a shift entry, header date or counter that cannot
  // be read leaves the path not ready, so that every row of the block takes the steps.
  OrdinaryRows(Trend& T, const CellArray& cells, std::int16_t Schicht, ZeitpunktRechner& instantOf);
  bool ready() const { return ready_; }
  // Takes the rows from `row` on, at most to `lastRow`, and moves `row` to the first row not
  // taken; answers why it stopped there (Taken: past lastRow, or one row taken under a stop
  // request, after which the steps stop too). `t`, the parse's trend number, is the last taken
  // row's.
  Row run(std::int32_t& row, std::int32_t lastRow, std::int16_t& t);

 private:
  Trend& T_;
  const CellArray& cells_;
  ZeitpunktRechner& instantOf_;
  bool ready_ = false;
  std::string headerDate_;
  double begin_ = 0.0;
  std::int32_t sekundenVersatz_ = 0;
  std::int32_t anfang_[6] = {};
  std::int32_t versatz_[6] = {};
  bool haveDays_ = false;
  double days_ = 0.0;  // the day number of the header date
  // The last time text and what it gave: rows of one moment share it. A run keeps it in a local
  // copy, which no write to the store can alias.
  struct LastTime {
    std::uint64_t text = 0;
    std::size_t length = SIZE_MAX;
    double moment = 0.0;
    std::int32_t sekunden = 0;
  };
  LastTime last_;
  // Checks row `row` and works out its entry; false when the steps must take it.
  bool entryOf(std::int32_t row, std::int16_t& trend, Datensatz& d, LastTime& last);
  bool entryOf(const CellArray::SampleRow& s, std::int16_t& trend, Datensatz& d, LastTime& last);
  // The entry's time, seconds and cycles from the row's time text (its bytes in `text`).
  bool timed(std::uint64_t text, std::string_view a, std::int16_t trend, Datensatz& d, LastTime& last);
};

// Every row through the steps, for tests that compare the two paths: an internal switch, off in
// every control a host makes.
void setCarefulRowsOnly(Trend& T, bool on);
bool carefulRowsOnly(const Trend& T);

}  // namespace vorel::acquisition

#pragma once
#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <vector>

// What a shift store says about its trends and shifts, for hosts that label the chart from the
// recording instead of fixed texts: each trend's value range, name and unit from the d-sheet, and
// each shift's name, date and times from its t-sheet header. Everything is read through this
// thread's registered data-acquisition component.
namespace vorel {

struct TrendRange {
  double min = 0;
  double max = 0;
};

// Rows 9 (minimum) and 10 (maximum) of the d-sheet, columns h to l for trends 1 to 5, of shift
// `schicht` of network `netz`. A trend whose cells are not two numbers with min < max has no range;
// nothing at all when the store cannot be read.
std::optional<std::array<std::optional<TrendRange>, 5>> trendRangesFromStore(const std::string& netz,
                                                                             int schicht = 1);

// A trend's name (d-sheet row 5) and unit (row 8), cleaned for display; empty where the store has
// none.
struct TrendLabel {
  QString name;
  QString unit;
};
// Columns h to l for trends 1 to 5; nothing when the store cannot be read.
std::optional<std::array<TrendLabel, 5>> trendLabelsFromStore(const std::string& netz, int schicht = 1);

// A shift as its header (t!A1-F12) describes it. Texts are cleaned for display; a field the
// header does not carry is empty (the date invalid).
struct ShiftHeader {
  int number = 0;    // counted back in time, 1 = the running shift
  QString identity;  // B6: stays with the shift when a shift change renumbers the shifts
  QString name;      // C6, for example "Frühschicht"
  QString machine;   // B4
  QDate date;        // B7 read in the date format of C7
  QString start;     // B8 as hh:mm
  QString end;       // C8 as hh:mm (the time of a dated end stamp)
  int lastRow = 0;   // B9: grows while the shift records
};
std::optional<ShiftHeader> shiftHeaderFromStore(const std::string& netz, int schicht);
// Shifts 1, 2, ... up to `maxShifts`, ending at the first one the store does not hold.
std::vector<ShiftHeader> shiftsFromStore(const std::string& netz, int maxShifts = 28);

// A text from a store made fit for a label: invalid UTF-8 replaced, control characters dropped,
// blanks trimmed, and at most `maxGraphemes` characters as the reader sees them (an ellipsis marks
// the cut, which never falls inside a character).
QString storeDisplayText(const std::string& text, int maxGraphemes = 48);

}  // namespace vorel

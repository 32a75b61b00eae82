#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "control/trend.h"

class QPainter;
class QRect;

namespace vorel {

// What the explained marks (MarkenStil 1 or 2) say in words: the shift starts with their names
// and dates, for the labels over the chart, the readout and the legend's key.
bool marksExplained(const Trend& trend);

struct ShiftStart {
  double position = 0.0;  // Sekunden or Takte, as the view reads them
  QString label;          // "Frühschicht 14.05.", or "Schicht 14.05. 06:00" without a name
};
// The shift starts of the loaded data (the entries with status 68 of the first active trend),
// left to right; empty while the marks are not explained.
std::vector<ShiftStart> shiftStarts(const Trend& trend, bool cycles);

// The shift that starts at a day number: its name (t!C6 of its header) and date. Names are cut
// to whole characters, control characters dropped; without a date or a name what is known stays.
QString shiftLabel(const Trend& trend, double begin);

// A text from outside made fit for one line: control characters become spaces, and a text
// longer than maxChars is cut at a character boundary and ends in "…".
QString oneLine(const QString& text, int maxChars);

// Paints each shift start's label at the top of Grafik, right of its line, where it does not
// run into the label before. `grafik` is Grafik's place in the painter's coordinates.
void paintShiftLabels(QPainter& painter, const Trend& trend, const QRect& grafik);

}  // namespace vorel

#pragma once
// Time labels that carry the date (ZeitachseDatum): where the labelled span crosses midnight or
// covers more than a day, the first label and each label on a new day show its date, "dd.mm."
// (the label's width holds a time or a date, not both); the others stay "hh:mm:ss". The rolling
// view then labels clock times (mode 3) or counter readings with their unit (mode 4) in place of
// the distance to the span's end.
#include <array>
#include <string>

#include "control/trend.h"

namespace vorel::chart {

// The texts of five labels at these days, left to right.
std::array<std::string, 5> clockLabels(const std::array<double, 5>& days);

// The rolling view's labels, from the distances before the span's end that the control computes
// (in its display unit, left label first).
std::array<std::string, 5> rollingLabels(const Trend& tr, const std::array<double, 5>& beforeEnd);

// "dd.mm.yyyy hh:mm:ss" of a day number; empty outside the date range.
std::string dateTimeText(double day);

}  // namespace vorel::chart

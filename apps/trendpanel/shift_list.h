#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "qt/store_ranges.h"

// The store's shifts as the operator picks them: by name and date, not by their number, which
// changes at every shift change.

// "Frühschicht 14.05.2026 06:00-14:00"; what the header lacks is left out, and a header with
// nothing at all reads "Shift N".
QString shiftLabel(const vorel::ShiftHeader& shift);

// The number the shift with this identity has now; nothing when the store no longer lists it.
std::optional<int> numberOfShift(const std::vector<vorel::ShiftHeader>& shifts, const QString& identity);

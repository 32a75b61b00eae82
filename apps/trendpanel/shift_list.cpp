/*
 * Turns a shift header into the text an operator picks it by, and finds a shift's current number
 * again from its identity.
 */
#include "shift_list.h"

#include <QCoreApplication>

namespace {
struct Texts {
  Q_DECLARE_TR_FUNCTIONS(ShiftList)
};
}  // namespace

QString shiftLabel(const vorel::ShiftHeader& shift) {
  QStringList parts;
  if (!shift.name.isEmpty()) parts << shift.name;
  if (shift.date.isValid()) parts << shift.date.toString(Texts::tr("yyyy-MM-dd"));
  // A start without an end stands alone; an end without a start is left out.
  if (!shift.start.isEmpty())
    parts << (shift.end.isEmpty() ? shift.start : QStringLiteral("%1-%2").arg(shift.start, shift.end));
  if (parts.isEmpty()) return Texts::tr("Shift %1").arg(shift.number);
  return parts.join(QLatin1Char(' '));
}

std::optional<int> numberOfShift(const std::vector<vorel::ShiftHeader>& shifts, const QString& identity) {
  if (identity.isEmpty()) return std::nullopt;
  for (const vorel::ShiftHeader& s : shifts)
    if (s.identity == identity) return s.number;
  return std::nullopt;
}

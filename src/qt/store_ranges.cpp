/*
 * Turns blocks of cells from the thread's data-acquisition component into trend ranges, trend
 * labels and shift headers. The public functions name a block with item(), fetch it with read()
 * and pick cells by column and row counted from zero inside that block. A block that cannot be
 * read gives nullopt, while an unusable cell costs only its own field. Cell texts pass through
 * storeDisplayText before they are parsed or returned.
 */
#include "qt/store_ranges.h"

#include <QTextBoundaryFinder>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "platform/components.h"
#include "platform/registry.h"

namespace vorel {

namespace {

// The cells of one item, or nothing when the store cannot answer it. One component serves a
// series of reads, so that listing the shifts opens the store once.
std::optional<Variant> read(const std::string& item, std::shared_ptr<Datenquelle>* source = nullptr) {
  try {
    std::shared_ptr<Datenquelle> own;
    // The reference binds to the caller's pointer, so an instance created below stays there for
    // the next read. Without a caller's pointer the instance ends with this call.
    std::shared_ptr<Datenquelle>& s = source != nullptr ? *source : own;
    if (!s) s = ComponentRegistry::current().create<Datenquelle>(kDatenquelleClass);
    Variant cells;
    s->Lesen(item, cells, 2000, 0);
    // An answer that is no array counts as no answer, which lets the callers use array() without a
    // check of their own.
    if (!cells.isArray()) return std::nullopt;
    return cells;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The sheet letter opens `range`, so netz "N", schicht 2 and "d!h5-l8" give "N_2d!h5-l8".
std::string item(const std::string& netz, int schicht, const char* range) {
  return netz + "_" + std::to_string(schicht) + range;
}

QString cellText(const CellArray& a, int column, int row, int maxGraphemes = 48) {
  // The block may be smaller than the range asked for, and a cell beyond it reads as empty. Only
  // the upper bounds are tested, so callers pass no negative index.
  if (column >= a.columns() || row >= a.rows()) return {};
  const Variant& v = a.at(column, row);
  if (v.isEmpty() || v.isArray()) return {};
  try {
    return storeDisplayText(v.toString(), maxGraphemes);
  } catch (const std::exception&) {
    return {};
  }
}

// "hh:mm" of a time text that may carry a date before it ("14.05.2026 14:00:00").
QString clockText(const QString& text) {
  // The time is the last eight characters, so a date in front is cut off. Anything that does not
  // parse, such as "24:00:00", gives an empty text.
  const QString time = text.size() > 8 ? text.right(8) : text;
  const QTime t = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
  return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString();
}

// The header's date format (DD, MM, YYYY in any order) as a Qt date format.
QDate dateIn(const QString& text, const QString& format) {
  QString qtFormat = format.toUpper();
  // YYYY goes first, because replacing YY first would also hit its two halves. MM stays in
  // capitals, since Qt reads mm as minutes: "dd.mm.yyyy" becomes "DD.MM.YYYY" and then
  // "dd.MM.yyyy".
  qtFormat.replace(QStringLiteral("YYYY"), QStringLiteral("yyyy"))
      .replace(QStringLiteral("YY"), QStringLiteral("yy"))
      .replace(QStringLiteral("DD"), QStringLiteral("dd"));
  if (qtFormat.isEmpty()) qtFormat = QStringLiteral("dd.MM.yyyy");
  return QDate::fromString(text, qtFormat);
}

}  // namespace

QString storeDisplayText(const std::string& text, int maxGraphemes) {
  QString clean;
  for (const QChar c : QString::fromUtf8(text)) {
    // Tabs and line breaks would break a one-line label; other controls have no glyph.
    const QChar::Category k = c.category();
    if (k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph)
      clean += QLatin1Char(' ');
    else
      clean += c;
  }
  // Runs of blanks, including those just put in for control characters, shrink to one before the
  // length is measured.
  clean = clean.simplified();
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, clean);
  std::vector<qsizetype> ends;
  // Entry i holds the position behind grapheme i + 1. The finder returns -1 past the end, and for
  // an empty text at once, which ends the loop.
  for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) ends.push_back(at);
  // The index keep - 2 below must not go negative, so a smaller limit counts as 2.
  const int keep = std::max(maxGraphemes, 2);
  if (static_cast<int>(ends.size()) <= keep) return clean;
  // The ellipsis takes one place itself: with a limit of 16 and 20 graphemes, ends[14] closes the
  // 15th, and the ellipsis is the 16th.
  return clean.left(ends[static_cast<std::size_t>(keep - 2)]) + QChar(0x2026);
}

std::optional<std::array<std::optional<TrendRange>, 5>> trendRangesFromStore(const std::string& netz,
                                                                             int schicht) {
  const std::optional<Variant> cells = read(item(netz, schicht, "d!h9-l10"));
  if (!cells) return std::nullopt;
  const CellArray& a = cells->array();
  std::array<std::optional<TrendRange>, 5> ranges;
  // Column t belongs to trend t + 1. A block of three columns leaves trends 4 and 5 without a
  // range, and one with a single row leaves all five without.
  for (int t = 0; t < 5 && t < a.columns() && a.rows() >= 2; ++t) {
    const Variant& low = a.at(t, 0);
    const Variant& high = a.at(t, 1);
    if (!low.isNumeric() || !high.isNumeric()) continue;
    const TrendRange r{low.toDouble(), high.toDouble()};
    if (std::isfinite(r.min) && std::isfinite(r.max) && r.min < r.max) ranges[t] = r;
  }
  return ranges;
}

std::optional<std::array<TrendLabel, 5>> trendLabelsFromStore(const std::string& netz, int schicht) {
  const std::optional<Variant> cells = read(item(netz, schicht, "d!h5-l8"));
  if (!cells) return std::nullopt;
  const CellArray& a = cells->array();
  std::array<TrendLabel, 5> labels;
  // Row 3 of a block that starts at sheet row 5 is sheet row 8, the unit, which is cut to 16
  // graphemes.
  for (int t = 0; t < 5; ++t) labels[t] = TrendLabel{cellText(a, t, 0), cellText(a, t, 3, 16)};
  return labels;
}

namespace {
std::optional<ShiftHeader> header(const std::string& netz, int schicht,
                                  std::shared_ptr<Datenquelle>* source) {
  const std::optional<Variant> cells = read(item(netz, schicht, "t!A1-F12"), source);
  if (!cells) return std::nullopt;
  // The block starts at A1, so column 1, row 3 is B4 and column 2, row 5 is C6.
  const CellArray& a = cells->array();
  ShiftHeader h;
  h.number = schicht;
  h.machine = cellText(a, 1, 3);
  h.identity = cellText(a, 1, 5);
  h.name = cellText(a, 2, 5);
  h.date = dateIn(cellText(a, 1, 6), cellText(a, 2, 6));
  h.start = clockText(cellText(a, 1, 7));
  h.end = clockText(cellText(a, 2, 7));
  if (a.columns() > 1 && a.rows() > 8 && a.at(1, 8).isNumeric()) {
    const double last = a.at(1, 8).toDouble();
    // Converting a double outside the range of int is undefined, so the value is tested before the
    // cast. A rejected one leaves lastRow at 0.
    if (std::isfinite(last) && last >= 0 && last < 2147483647.0) h.lastRow = static_cast<int>(last);
  }
  return h;
}
}  // namespace

std::optional<ShiftHeader> shiftHeaderFromStore(const std::string& netz, int schicht) {
  return header(netz, schicht, nullptr);
}

std::vector<ShiftHeader> shiftsFromStore(const std::string& netz, int maxShifts) {
  std::vector<ShiftHeader> shifts;
  std::shared_ptr<Datenquelle> source;
  for (int s = 1; s <= maxShifts; ++s) {
    std::optional<ShiftHeader> h = header(netz, s, &source);
    // The first failed read ends the list even if later shifts exist: with 1, 2 and 4 in the
    // store, the result holds 1 and 2.
    if (!h) break;
    shifts.push_back(std::move(*h));
  }
  return shifts;
}

}  // namespace vorel

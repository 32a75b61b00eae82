/*
 * Finds the shift starts among the loaded samples, names them and paints their labels along the
 * top of the chart. shiftStarts() walks the samples of the first active trend and asks
 * shiftLabel() for each text, which joins a name from the shift's header with its date.
 * paintShiftLabels() turns the positions into pixels through the chart's axis and leaves out
 * labels that would overlap. None of this happens while the marks have the control's own style.
 */
#include "qt/chart_marks.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "chart/mark_style.h"
#include "platform/date.h"
#include "qt/chart_axis.h"

namespace vorel {

namespace {
// Shift names longer than this are cut: a label must leave room for the next one.
constexpr int kMaxNameChars = 40;

// The test is written as a negation so that NaN fails it too. An empty result tells shiftLabel()
// to do without a date.
QString dayText(double day, bool withTime) {
  if (!(day > 1.0 && day <= kMaxDate)) return {};
  const DateParts p = splitDate(day);
  QString text =
      QStringLiteral("%1.%2.").arg(p.day, 2, 10, QLatin1Char('0')).arg(p.month, 2, 10, QLatin1Char('0'));
  if (withTime)
    text +=
        QStringLiteral(" %1:%2").arg(p.hour, 2, 10, QLatin1Char('0')).arg(p.minute, 2, 10, QLatin1Char('0'));
  return text;
}

// The bounds are checked first because a header may hold a smaller range or no array. Trimming
// comes last, so a name of blanks alone counts as missing.
QString headerName(const Trend& t, int e) {
  const Variant& header = t.Kopfdaten(e);
  if (!header.isArray()) return {};
  const CellArray& cells = header.array();
  // t!C6: column C, row 6 of the header range A1-F12.
  if (cells.upperColumn() < 2 || cells.upperRow() < 5) return {};
  const Variant& name = cells.at(2, 5);
  if (name.type() != Variant::Type::String) return {};
  return oneLine(QString::fromStdString(name.toString()), kMaxNameChars).trimmed();
}
}  // namespace

bool marksExplained(const Trend& t) {
  return chart::markStyle(t) != chart::MarkStyle::Control;
}

// The limit is tested before a further character is taken, so a text of exactly maxChars stays
// whole: with 4, "abcd" is kept and "abcde" becomes "abcd…". Half a surrogate pair is left out and
// not counted.
QString oneLine(const QString& text, int maxChars) {
  QString out;
  out.reserve(std::min<qsizetype>(text.size(), maxChars + 1));
  int chars = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (chars == maxChars) {
      out += QChar(0x2026);
      break;
    }
    // A surrogate pair is one character: both halves or neither.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
    } else if (c.isSurrogate()) {
      continue;
    } else {
      out +=
          c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
              ? QChar(' ')
              : c;
    }
    ++chars;
  }
  return out;
}

// The begin is compared exactly, so it has to be the very value in the shift table. The first
// match wins; without a match the label is built as for a shift without a name.
QString shiftLabel(const Trend& t, double begin) {
  for (int e = 1; e <= 28; ++e) {
    if (t.SchichtBeginn(e) != begin) continue;
    const QString name = headerName(t, e);
    if (name.isEmpty()) {
      const QString when = dayText(begin, true);
      return when.isEmpty() ? QStringLiteral("Schicht") : QStringLiteral("Schicht ") + when;
    }
    const QString date = dayText(begin, false);
    return date.isEmpty() ? name : name + QLatin1Char(' ') + date;
  }
  const QString when = dayText(begin, true);
  return when.isEmpty() ? QStringLiteral("Schicht") : QStringLiteral("Schicht ") + when;
}

std::vector<ShiftStart> shiftStarts(const Trend& t, bool cycles) {
  std::vector<ShiftStart> out;
  if (!marksExplained(t)) return out;
  int trend = 0;
  for (int n = 1; n <= 5 && trend == 0; ++n)
    if (t.Eigenschaften.TrendAktiv(n) == kTrue) trend = n;
  if (trend == 0) return out;
  // Every repaint asks; the store changes far less often. The header's names and the shift
  // table change only with the store's reloads, which change its generation too.
  struct Cache {
    const Trend* trend = nullptr;
    std::uint64_t generation = ~0ull;
    std::int32_t zeiger = -1;
    int number = 0;
    bool cycles = false;
    double newestBegin = 0.0;
    std::vector<ShiftStart> starts;
  };
  thread_local Cache cache;
  const SampleStore& daten = t.Daten;
  if (cache.trend == &t && cache.generation == daten.generation() && cache.zeiger == t.Zeiger(trend) &&
      cache.number == trend && cache.cycles == cycles && cache.newestBegin == t.SchichtBeginn(1))
    return cache.starts;
  const std::int32_t last = std::min(t.Zeiger(trend), daten.Kapazitaet());
  for (std::int32_t e = 0; e <= last; ++e) {
    const SampleStore::Chunk* c = daten.chunk(trend, e >> SampleStore::kChunkShift);
    if (c == nullptr) {
      // Jumps to the last index of the missing chunk, and the loop's increment enters the next
      // one. With chunks of 8, e = 8 becomes 15 and goes on at 16. This needs a chunk size that is
      // a power of two.
      e |= SampleStore::kChunkSize - 1;
      continue;
    }
    const std::size_t i = static_cast<std::size_t>(e & (SampleStore::kChunkSize - 1));
    if (c->Status[i] != 68) continue;
    out.push_back(
        {static_cast<double>(cycles ? c->Takte[i] : c->Sekunden[i]), shiftLabel(t, c->Zeitpunkt[i])});
  }
  return out;
}

void paintShiftLabels(QPainter& p, const Trend& t, const QRect& grafik) {
  // Also while the control works: a live update repaints every frame, and labels that came and
  // went with it would flicker.
  if (!marksExplained(t) || t.Grafik.visible() == 0) return;
  const std::optional<ChartAxis> axis = ChartAxis::of(t);
  if (!axis || axis->fullSpan() <= 0.0) return;
  const std::vector<ShiftStart> starts = shiftStarts(t, axis->cycles());
  if (starts.empty()) return;
  p.save();
  QFont font = p.font();
  // The text grows with the chart within 9 to 13 pixels: a height of 198 gives 11.
  font.setPixelSize(std::clamp(grafik.height() / 18, 9, 13));
  p.setFont(font);
  const QFontMetrics fm(font);
  // The colour holds red in its lowest byte, then green and blue, so 0xFF0000 is blue here.
  const QColor ink =
      QColor::fromRgb(t.Eigenschaften.FarbeScala & 0xFF, (t.Eigenschaften.FarbeScala >> 8) & 0xFF,
                      (t.Eigenschaften.FarbeScala >> 16) & 0xFF);
  p.setClipRect(grafik);
  int freeFrom = grafik.left();
  for (const ShiftStart& s : starts) {
    const double x = axis->pixelAt(axis->percentOf(s.position));
    if (!std::isfinite(x) || x < -1.0 || x >= grafik.width()) continue;
    const int left = grafik.left() + static_cast<int>(std::floor(x)) + 3;
    // Works because the starts come from left to right: freeFrom only needs to remember the last
    // painted box. A box at 100 with 50 pixels of text ends at 153, so the next label may begin at
    // 159.
    if (left < freeFrom) continue;
    // Near the right edge the label is shortened to the room that is left, and dropped if nothing
    // remains.
    const QString text = fm.elidedText(s.label, Qt::ElideRight, std::max(0, grafik.right() - left - 2));
    if (text.isEmpty()) continue;
    const QRect box(left, grafik.top() + 2, fm.horizontalAdvance(text) + 4, fm.height());
    p.fillRect(box, QColor(255, 255, 255));
    p.setPen(ink);
    p.drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    freeFrom = box.right() + 6;
  }
  p.restore();
}

}  // namespace vorel

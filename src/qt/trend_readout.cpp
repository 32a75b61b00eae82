/*
 * Draws the rulers, the band of a box zoom and a small text box over the chart, and builds the
 * text they show. A setter stores its pixel position and calls refresh, which shows or hides the
 * overlay and schedules a paint; paintEvent then draws the shapes and fetches the box from
 * readoutBox. The box's text comes from lines, which turns each ruler into a Reading through
 * readAt, ChartAxis and TrendSamples. Readings are worked out anew on request, while the finished
 * box is kept until its key differs or an idle sync drops it.
 */
#include "qt/trend_readout.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "chart/date_labels.h"
#include "control/trend.h"
#include "qt/chart_axis.h"
#include "qt/chart_marks.h"
#include "qt/trend_samples.h"
#include "qt/trend_widget.h"

namespace vorel {

namespace {
constexpr int kMargin = 4;
constexpr int kPadding = 4;
const QString kDelta = QStringLiteral("\u0394 ");
// A ruler this close to a shift start's line stands on it.
constexpr double kNearShiftStart = 3.0;
}  // namespace

// Trimming comes after the cut, so a blank name ends up empty and falls back to the number, as in
// "Trend 3".
QString trendLabel(TrendWidget& widget, int nummer) {
  const QString name = oneLine(widget.trendName(nummer), kMaxLabelChars).trimmed();
  return name.isEmpty() ? QStringLiteral("Trend %1").arg(nummer) : name;
}

QString trendUnit(TrendWidget& widget, int nummer) {
  return oneLine(widget.trendEinheit(nummer), kMaxUnitChars).trimmed();
}

QString trendLabelWithUnit(TrendWidget& widget, int nummer) {
  const QString unit = trendUnit(widget, nummer);
  return unit.isEmpty() ? trendLabel(widget, nummer)
                        : QStringLiteral("%1 [%2]").arg(trendLabel(widget, nummer), unit);
}

struct TrendReadout::Box {
  // The inputs of the box that can be compared cheaply at each paint. Names, units and colours are
  // not among them; the modelsSynced handler covers those by dropping the box.
  struct Key {
    double ruler = 0.0, reference = 0.0;
    std::uint64_t generation = 0;
    double windowStart = 0.0, windowWidth = 0.0;
    std::int16_t mode = 0;
    FixedArray<Boolean, 1, 5> trendAktiv;
    bool operator==(const Key& o) const {
      return ruler == o.ruler && reference == o.reference && generation == o.generation &&
             windowStart == o.windowStart && windowWidth == o.windowWidth && mode == o.mode &&
             std::equal(trendAktiv.begin(), trendAktiv.end(), o.trendAktiv.begin());
    }
  };
  Key key;
  QPixmap pixmap;
};

// Defined here, where Box and TrendSamples are complete types, because the unique_ptr members need
// that to delete them.
TrendReadout::~TrendReadout() = default;

// The widget must not be null: its trend is read at once, and samples_ keeps a reference to that
// trend. This is why readAt tests widget_ before it uses samples_.
TrendReadout::TrendReadout(TrendWidget* widget)
    : QWidget(widget), widget_(widget), samples_(std::make_unique<TrendSamples>(widget->trend())) {
  setObjectName(QStringLiteral("TrendReadout"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  // The widget repaints itself, and so this overlay, after every sync.
  connect(widget, &TrendWidget::modelsSynced, this, [this] {
    if (!widget_) return;
    // Names, units and colours may have changed with any idle call.
    if (!widget_->trend().busy()) box_.reset();
    if (isVisible()) placeOverGrafik();
  });
}

// Six significant digits: 0.1 stays "0.1", while 1234567 becomes "1.23457e+06".
QString TrendReadout::valueText(double v) {
  return QString::number(v, 'g', 6);
}

QString TrendReadout::markText(const Trend& t, std::int16_t status, double zeitpunkt) {
  switch (status) {
    case 57:
      return tr("Wertfehler 57");
    case 66:
      return tr("Zeilenfehler 66");
    case 68:
      return tr("Schichtbeginn %1").arg(shiftLabel(t, zeitpunkt));
    default:
      return statusText(status);
  }
}

QString TrendReadout::statusText(std::int16_t status) {
  // 68 is tested first because carriesValue is false for it too, and it would otherwise read
  // "Fehler 68".
  if (status == 68) return tr("Schichtbeginn");
  if (!carriesValue(status)) return tr("Fehler %1").arg(status);
  return {};
}

void TrendReadout::placeOverGrafik() {
  if (!widget_) return;
  // The overlay takes exactly the rectangle of Grafik, so a pixel position within Grafik is also
  // the x at which paintEvent draws.
  const QRect g = widget_->grafikRect();
  if (geometry() != g) setGeometry(g);
}

void TrendReadout::refresh() {
  // A reference alone does not bring up the overlay; it takes a ruler or a band.
  const bool wanted = (ruler_ || band_) && widget_ && widget_->trend().Grafik.visible() != 0;
  if (wanted) {
    placeOverGrafik();
    if (!isVisible()) {
      show();
      raise();
    }
    update();
  } else if (isVisible()) {
    hide();
  }
  // Sent on every call, also for a band or while the overlay is hidden, so a listener must cope
  // with signals that follow no change of a ruler.
  emit rulersChanged();
}

void TrendReadout::showRuler(double x) {
  if (!std::isfinite(x)) return;
  ruler_ = x;
  refresh();
}

void TrendReadout::setReference(std::optional<double> x) {
  if (x && !std::isfinite(*x)) return;
  reference_ = x;
  refresh();
}

void TrendReadout::hideRulers() {
  if (!ruler_ && !reference_) return;
  ruler_.reset();
  reference_.reset();
  refresh();
}

void TrendReadout::setBand(std::optional<std::pair<double, double>> band) {
  band_ = band;
  refresh();
}

std::optional<TrendReadout::Reading> TrendReadout::readAt(std::optional<double> x) const {
  if (!x || !widget_) return std::nullopt;
  Trend& t = widget_->trend();
  const std::optional<ChartAxis> axis = ChartAxis::of(t);
  if (!axis || axis->fullSpan() <= 0.0) return std::nullopt;
  Reading r;
  r.percent = axis->percentAt(*x);
  r.position = axis->positionAt(r.percent);
  r.time = QString::fromStdString(axis->labelAt(r.percent));
  // samples_ keeps both settings between calls, so they are set from the current axis and mark
  // style before the lookups. Otherwise a position in cycles could be searched among seconds.
  samples_->setCycles(axis->cycles());
  samples_->setErrorRowsInPlace(marksExplained(t));
  for (int n = 1; n <= 5; ++n) {
    if (t.Eigenschaften.TrendAktiv(n) != kTrue) continue;
    TrendValue v;
    v.nummer = n;
    // A trend without a sample here is still added, with found left false. lines writes one line
    // per value and readoutBox picks colours by the same index, so leaving one out would shift the
    // colours.
    if (const auto s = samples_->atOrBefore(n, r.position)) {
      v.found = true;
      v.entry = s->entry;
      v.value = s->record.Wert;
      v.status = s->record.Status;
      v.zeitpunkt = s->record.Zeitpunkt;
    }
    r.values.push_back(v);
  }
  return r;
}

std::optional<TrendReadout::Reading> TrendReadout::reading() const {
  return readAt(ruler_);
}

std::optional<TrendReadout::Reading> TrendReadout::referenceReading() const {
  return readAt(reference_);
}

QStringList TrendReadout::lines() const {
  QStringList out;
  const std::optional<Reading> r = reading();
  if (!r || !widget_) return out;
  const std::optional<Reading> ref = referenceReading();
  const std::optional<ChartAxis> axis = ChartAxis::of(widget_->trend());
  const Trend& t = widget_->trend();
  const bool explained = marksExplained(t);
  QString time = r->time;
  if (t.ZeitachseDatum != 0 && axis) {
    // Over time the date and time at the ruler; over cycles, the time of the first sample read
    // that has one of its own (error rows carry their shift's start).
    const QString at = QString::fromStdString(axis->dateTimeAt(r->percent));
    if (!at.isEmpty()) {
      time = at;
    } else {
      for (const TrendValue& v : r->values) {
        if (!v.found || !carriesValue(v.status) || v.zeitpunkt <= 0.0) continue;
        time += QStringLiteral("   ") + QString::fromStdString(chart::dateTimeText(v.zeitpunkt));
        break;
      }
    }
  }
  if (explained && axis && ruler_) {
    // The distance is measured in pixels, so it does not depend on the zoom: with the ruler at
    // 120, a line at 117.5 counts and one at 116 does not. The first match in the list wins.
    for (const ShiftStart& s : shiftStarts(t, axis->cycles()))
      if (std::fabs(axis->pixelAt(axis->percentOf(s.position)) - *ruler_) <= kNearShiftStart) {
        time += QStringLiteral("   ") + tr("Schichtbeginn %1").arg(s.label);
        break;
      }
  }
  if (ref && axis)
    time += QStringLiteral("   ") + kDelta +
            QString::fromStdString(axis->differenceText(ref->percent, r->percent));
  out << time;
  for (const TrendValue& v : r->values) {
    QString line = trendLabel(*widget_, v.nummer) + QStringLiteral(": ");
    if (!v.found) {
      out << line + (explained ? tr("keine Daten") : QStringLiteral("\u2013"));
      continue;
    }
    // A status text takes the place of the number, and the unit and the difference are then left
    // out as well.
    const QString status = explained ? markText(t, v.status, v.zeitpunkt) : statusText(v.status);
    if (!status.isEmpty()) {
      out << line + status;
      continue;
    }
    const QString unit = trendUnit(*widget_, v.nummer);
    line += valueText(v.value);
    if (!unit.isEmpty()) line += QLatin1Char(' ') + unit;
    // Ruler minus reference: 12.5 here and 10 there gives 2.5. Trends are matched by number, and a
    // reference sample that is absent or carries no value adds nothing.
    if (ref) {
      for (const TrendValue& w : ref->values) {
        if (w.nummer == v.nummer && w.found && carriesValue(w.status))
          line += QStringLiteral("   ") + kDelta + valueText(v.value - w.value);
      }
    }
    out << line;
  }
  return out;
}

void TrendReadout::paintEvent(QPaintEvent*) {
  if (!widget_) return;
  QPainter p(this);
  if (band_) {
    const double a = std::min(band_->first, band_->second), b = std::max(band_->first, band_->second);
    // At least one pixel wide, so a drag that has just begun, with both ends at 50, still shows.
    const QRectF r(a, 0, std::max(1.0, b - a), height());
    p.fillRect(r, QColor(0, 90, 200, 50));
    p.setPen(QPen(QColor(0, 90, 200), 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  if (!ruler_) return;
  const auto drawRuler = [&](double x, Qt::PenStyle style) {
    QPen pen(QColor(40, 40, 40), 1, style);
    pen.setCosmetic(true);
    p.setPen(pen);
    // The middle of the pixel column: 120.7 becomes 120.5, so the thin line fills column 120
    // instead of straddling two.
    const double px = std::floor(x) + 0.5;
    p.drawLine(QPointF(px, 0), QPointF(px, height()));
  };
  if (reference_) drawRuler(*reference_, Qt::DashLine);
  drawRuler(*ruler_, Qt::SolidLine);

  const QPixmap& box = readoutBox();
  if (box.isNull()) return;
  // Beside the ruler, on the side with room.
  const int rx = static_cast<int>(std::floor(*ruler_));
  const int bw = static_cast<int>(std::ceil(box.deviceIndependentSize().width()));
  // With a width of 400 and a box of 90, a ruler at 300 puts the box at 304, since 394 still fits;
  // at 320 it would end at 414, so it goes left to 226. The lower bound of 0 keeps the start of
  // the text visible.
  const int left = rx + kMargin + bw <= width() ? rx + kMargin : std::max(0, rx - kMargin - bw);
  p.drawPixmap(left, kMargin, box);
}

// Needs widget_ and ruler_ to be set, which paintEvent checks first. The reference returned points
// into box_ and ends with the next rebuild or reset.
const QPixmap& TrendReadout::readoutBox() {
  const Trend& t = widget_->trend();
  const Box::Key key{*ruler_,
                     reference_.value_or(-1.0),
                     t.Daten.generation(),
                     t.Eigenschaften.ScalaXAnfang,
                     t.Eigenschaften.ScalaXBreite,
                     t.Eigenschaften.AufnahmeArt,
                     t.Eigenschaften.TrendAktiv};
  // While the control redraws, the widget repaints at every message round; the box keeps what it
  // showed until the control is idle again.
  if (box_ && (box_->key == key || t.busy())) return box_->pixmap;
  box_ = std::make_unique<Box>();
  box_->key = key;
  const QStringList text = lines();
  // The null pixmap is kept under the key too, so an empty readout is not worked out again at each
  // paint; paintEvent skips it.
  if (text.isEmpty()) return box_->pixmap;
  const QFontMetrics fm(font());
  int w = 0;
  for (const QString& l : text) w = std::max(w, fm.horizontalAdvance(l));
  const QSize size(w + 2 * kPadding, fm.height() * static_cast<int>(text.size()) + 2 * kPadding);
  const qreal dpr = devicePixelRatioF();
  // Allocated in device pixels but painted in logical ones: at a ratio of 1.5, a box of 100 by 40
  // gets 150 by 60 pixels and the text stays sharp.
  QPixmap pixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setFont(font());
  p.setPen(QColor(90, 90, 90));
  // Opaque: coloured text over the curves would be hard to read.
  p.setBrush(QColor(255, 255, 255));
  p.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
  const std::optional<Reading> r = reading();
  int y = kPadding + fm.ascent();
  for (qsizetype i = 0; i < text.size(); ++i) {
    QColor color(0, 0, 0);
    if (i > 0 && r && static_cast<std::size_t>(i - 1) < r->values.size())
      color = widget_->farbe(r->values[static_cast<std::size_t>(i - 1)].nummer);
    p.setPen(color);
    p.drawText(kPadding, y, text[i]);
    y += fm.height();
  }
  p.end();
  box_->pixmap = pixmap;
  return box_->pixmap;
}

}  // namespace vorel

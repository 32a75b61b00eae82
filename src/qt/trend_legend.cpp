/*
 * Shows an entry for each of the five trends, with colour swatch, name, value and a summary of the
 * visible window, and below them a key to the chart's marks. refresh() runs after each sync of the
 * widget's models and after a click; it rewrites names and colours, recomputes the summaries only
 * when their inputs changed, and ends in refreshValues(). That method also runs alone when the
 * readout's rulers move. Clicks arrive through eventFilter(), which sends them to chooseScale() or
 * toggle().
 */
#include "qt/trend_legend.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "chart/mark_style.h"
#include "qt/chart_axis.h"
#include "qt/chart_marks.h"
#include "qt/trend_readout.h"
#include "qt/trend_samples.h"
#include "qt/trend_widget.h"

namespace vorel {

// `widget` must not be null, since its trend is taken in the initializer list. The methods that
// use widget_ later test it first.
TrendLegend::TrendLegend(TrendWidget* widget, QWidget* parent)
    : QWidget(parent), widget_(widget), samples_(std::make_unique<TrendSamples>(widget->trend())) {
  setObjectName(QStringLiteral("TrendLegend"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  for (int n = 1; n <= 5; ++n) {
    Entry& e = entries_[static_cast<std::size_t>(n - 1)];
    e.frame = new QWidget(this);
    e.frame->setObjectName(QStringLiteral("TrendLegendEntry%1").arg(n));
    e.frame->setCursor(Qt::PointingHandCursor);
    e.frame->setToolTip(QStringLiteral("Klicken schaltet den Trend ein oder aus"));
    // The frame receives the clicks for the whole entry apart from the swatch.
    e.frame->installEventFilter(this);
    auto* grid = new QGridLayout(e.frame);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    e.swatch = new QLabel(e.frame);
    e.swatch->setFixedSize(14, 14);
    e.swatch->setToolTip(QStringLiteral("Klicken zeigt die Skala dieses Trends an der Werteachse"));
    e.name = new QLabel(e.frame);
    e.value = new QLabel(e.frame);
    e.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e.summary = new QLabel(e.frame);
    for (QLabel* l : {e.swatch, e.name, e.value, e.summary}) {
      l->setTextFormat(Qt::PlainText);
      // Name, value and summary let the mouse through, so a click on them reaches the frame. The
      // swatch keeps its own clicks, because they do something else.
      if (l != e.swatch) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    e.swatch->installEventFilter(this);
    QFont small = e.summary->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    e.summary->setFont(small);
    grid->addWidget(e.swatch, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(e.name, 0, 1);
    grid->addWidget(e.value, 0, 2);
    grid->addWidget(e.summary, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    column->addWidget(e.frame);
  }
  // The key must exist before it joins the layout and before the first refresh(), which uses
  // markKey_ without a check.
  buildMarkKey();
  column->addWidget(markKey_);
  column->addStretch(1);
  connect(widget, &TrendWidget::modelsSynced, this, &TrendLegend::refresh);
  refresh();
}

TrendLegend::~TrendLegend() = default;

void TrendLegend::setReadout(TrendReadout* readout) {
  // Without this, a replaced readout would go on triggering refreshValues(). Passing null only
  // detaches the old one, and the values then come from the newest samples.
  if (readout_) disconnect(readout_, nullptr, this, nullptr);
  readout_ = readout;
  if (readout) connect(readout, &TrendReadout::rulersChanged, this, &TrendLegend::refreshValues);
  refreshValues();
}

// Trends count from 1 and entries_ from 0. A number outside 1 to 5 gives null here and an empty
// text in the three methods below.
QWidget* TrendLegend::entry(int nummer) const {
  return nummer >= 1 && nummer <= 5 ? entries_[static_cast<std::size_t>(nummer - 1)].frame : nullptr;
}

QString TrendLegend::nameText(int nummer) const {
  return nummer >= 1 && nummer <= 5 ? entries_[static_cast<std::size_t>(nummer - 1)].name->text() : QString();
}
QString TrendLegend::valueText(int nummer) const {
  return nummer >= 1 && nummer <= 5 ? entries_[static_cast<std::size_t>(nummer - 1)].value->text()
                                    : QString();
}
QString TrendLegend::summaryText(int nummer) const {
  return nummer >= 1 && nummer <= 5 ? entries_[static_cast<std::size_t>(nummer - 1)].summary->text()
                                    : QString();
}

namespace {
// A swatch of the key, drawn as the chart draws the mark.
QPixmap keySwatch(int kind, QColor error, QColor neutral, QColor ink) {
  QPixmap pixmap(18, 14);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  switch (kind) {
    case 0:  // a value error's band
      // The band is the error colour laid over white at 15 percent: a channel of 0 becomes 0.85
      // and a channel of 1 stays 1, so pure red turns into (1, 0.85, 0.85).
      p.fillRect(pixmap.rect(),
                 QColor::fromRgbF(1.0 - 0.15 * (1.0 - error.redF()), 1.0 - 0.15 * (1.0 - error.greenF()),
                                  1.0 - 0.15 * (1.0 - error.blueF())));
      p.setPen(error);
      // Starting left of the pixmap fills its left corner with hatching too. These lines rise to
      // the right, while those for missing data fall, so the two differ in more than colour.
      for (int x = -14; x < 18; x += chart::kHatchStep) p.drawLine(x, 13, x + 13, 0);
      break;
    case 1:  // a row error's marker line
      p.setPen(QPen(error, 1, Qt::DashLine));
      p.drawLine(9, 0, 9, 13);
      p.fillRect(6, 0, 7, 2, error);
      break;
    case 2:  // a shift start
      p.setPen(ink);
      p.drawLine(9, 0, 9, 13);
      break;
    default:  // no data
      p.setPen(neutral);
      for (int x = -14; x < 18; x += chart::kHatchStep) p.drawLine(x, 0, x + 13, 13);
      break;
  }
  p.setPen(QColor(64, 64, 64));
  // An outline one pixel wide reaches one pixel beyond the rectangle's width and height, so the
  // rectangle is shrunk by one to keep the right and bottom edges inside the pixmap.
  p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
  return pixmap;
}
}  // namespace

void TrendLegend::buildMarkKey() {
  markKey_ = new QWidget(this);
  markKey_->setObjectName(QStringLiteral("TrendLegendMarkKey"));
  auto* grid = new QGridLayout(markKey_);
  grid->setContentsMargins(4, 6, 4, 2);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  // The order must match the kinds of keySwatch(), because the index serves as grid row, as part
  // of the swatch's name and as kind.
  const QString names[] = {tr("Wertfehler (57)"), tr("Zeilenfehler (66)"), tr("Schichtbeginn"),
                           tr("keine Daten")};
  for (int k = 0; k < 4; ++k) {
    auto* swatch = new QLabel(markKey_);
    swatch->setObjectName(QStringLiteral("MarkKeySwatch%1").arg(k));
    auto* text = new QLabel(names[k], markKey_);
    grid->addWidget(swatch, k, 0);
    grid->addWidget(text, k, 1);
  }
  grid->setColumnStretch(1, 1);
  // The key stays hidden until refresh() finds that the marks are explained; the swatches get
  // their pictures there as well.
  markKey_->hide();
}

void TrendLegend::chooseScale(int nummer) {
  if (!widget_ || nummer < 1 || nummer > 5) return;
  // A second click on the same trend takes its scale off again: with 3 shown, a click on 3 sets 0
  // and a click on 2 sets 2.
  widget_->setSkalaTrend(widget_->skalaTrend() == nummer ? 0 : nummer);
  refresh();
}

void TrendLegend::toggle(int nummer) {
  if (!widget_ || nummer < 1 || nummer > 5) return;
  widget_->setTrendAktiv(nummer, !widget_->trendAktiv(nummer));
  // The control's redraw; a running reload or redraw draws the new state itself.
  if (widget_ && !widget_->trend().busy()) widget_->BildZeigen(true);
  // If the control is busy, this returns at once and the entry changes with a later sync.
  refresh();
}

bool TrendLegend::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    for (int n = 1; n <= 5; ++n) {
      QWidget* frame = entries_[static_cast<std::size_t>(n - 1)].frame;
      if (watched == entries_[static_cast<std::size_t>(n - 1)].swatch) {
        chooseScale(n);
        // Consuming the release keeps it from passing on to the frame, where it would also switch
        // the trend on or off.
        return true;
      }
      // Releasing the button outside the frame cancels the click, as with a push button.
      if (watched == frame &&
          frame->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        toggle(n);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TrendLegend::refresh() {
  // While the control works, its messages sync often; the sync after the work brings the legend up to date.
  if (!widget_ || widget_->trend().busy()) return;
  Trend& t = widget_->trend();
  const std::optional<ChartAxis> axis = ChartAxis::of(t);
  // The key gathers what the summaries depend on: data generation, recording mode, visible window
  // and the pointer of each trend. A new input to the summaries has to be added here, or they
  // would keep showing old numbers.
  SummaryKey key;
  key.generation = t.Daten.generation();
  key.mode = t.Eigenschaften.AufnahmeArt;
  if (axis) {
    key.windowStart = axis->windowStart();
    key.windowWidth = axis->windowWidth();
  }
  for (int n = 1; n <= 5; ++n) key.zeiger[static_cast<std::size_t>(n - 1)] = t.Zeiger(n);
  // Without an axis they always count as stale, so that the texts of an earlier window are
  // cleared.
  const bool summariesStale = !(key == summaryKey_) || !axis;
  for (int n = 1; n <= 5; ++n) {
    Entry& e = entries_[static_cast<std::size_t>(n - 1)];
    const bool active = t.Eigenschaften.TrendAktiv(n) == kTrue;
    const QColor color = widget_->farbe(n);
    // Setting a style sheet makes Qt restyle the label, so it is done only when the colour has
    // changed.
    if (color != e.shownColor) {
      e.shownColor = color;
      e.swatch->setStyleSheet(QStringLiteral("background:%1;border:1px solid #404040;").arg(color.name()));
    }
    QString name = trendLabelWithUnit(*widget_, n);
    // The trend whose scale the value axis shows says so.
    if (t.SkalaTrend == n) name += QStringLiteral(" \u25C0");
    e.name->setText(name);
    QPalette palette = e.frame->palette();
    // An inactive trend takes the disabled text colour, but its frame stays enabled so that a
    // click can switch it on again.
    const QColor text = active ? palette.color(QPalette::Active, QPalette::WindowText)
                               : palette.color(QPalette::Disabled, QPalette::WindowText);
    for (QLabel* l : {e.name, e.value, e.summary}) {
      QPalette lp = l->palette();
      lp.setColor(QPalette::WindowText, text);
      l->setPalette(lp);
    }
    // Name and colours above are brought up to date on every refresh; only the costlier summary is
    // skipped.
    if (!summariesStale) continue;
    QString summary;
    if (axis && axis->fullSpan() > 0.0) {
      samples_->setCycles(axis->cycles());
      // The window's two edges become positions, so minimum, maximum and mean cover only what the
      // chart shows. A window from 10 with width 5 is summed up between positionAt(10) and
      // positionAt(15).
      const double from = axis->positionAt(axis->windowStart());
      const double to = axis->positionAt(axis->windowStart() + axis->windowWidth());
      const TrendSamples::Summary s = samples_->summary(n, from, to);
      if (s.count > 0)
        summary = QStringLiteral("Min %1   Max %2   \u00D8 %3")
                      .arg(TrendReadout::valueText(s.min), TrendReadout::valueText(s.max),
                           TrendReadout::valueText(s.mean));
    }
    e.summary->setText(summary);
  }
  // Without an axis a blank key is stored, so the summaries just cleared are not taken for those
  // of the earlier window.
  summaryKey_ = axis ? key : SummaryKey{};
  const bool explained = marksExplained(t);
  if (explained) {
    const auto ole = [](std::int32_t c) { return TrendWidget::toQColor(c); };
    // The swatches are found by the names buildMarkKey() gave them and redrawn each time, so that
    // changed colours show.
    for (int k = 0; k < 4; ++k)
      if (auto* swatch = markKey_->findChild<QLabel*>(QStringLiteral("MarkKeySwatch%1").arg(k)))
        swatch->setPixmap(keySwatch(k, ole(t.Eigenschaften.FarbeFehler),
                                    ole(t.Eigenschaften.FarbeHilfsLinien), ole(t.Eigenschaften.FarbeScala)));
  }
  // isVisibleTo() tells whether the key would show if the legend did. isVisible() would be false
  // for as long as the legend itself is hidden.
  if (markKey_->isVisibleTo(this) != explained) markKey_->setVisible(explained);
  refreshValues();
}

// Unlike refresh(), this does not wait for the control to be idle, so the values follow the rulers
// during a reload too.
void TrendLegend::refreshValues() {
  if (!widget_) return;
  std::optional<TrendReadout::Reading> reading;
  if (readout_) reading = readout_->reading();
  for (int n = 1; n <= 5; ++n) {
    Entry& e = entries_[static_cast<std::size_t>(n - 1)];
    std::optional<TrendSamples::Sample> sample;
    if (reading) {
      // While there is a reading, a trend without a found value stays blank and does not fall back
      // to its newest sample.
      for (const TrendReadout::TrendValue& v : reading->values)
        if (v.nummer == n && v.found)
          sample = TrendSamples::Sample{v.entry, widget_->trend().Daten.get(n, v.entry)};
    } else if (ChartAxis::of(widget_->trend())) {
      sample = samples_->newest(n);
    }
    QString text;
    if (sample) {
      const QString status =
          marksExplained(widget_->trend())
              ? TrendReadout::markText(widget_->trend(), sample->record.Status, sample->record.Zeitpunkt)
              : TrendReadout::statusText(sample->record.Status);
      // A status text takes the place of the number. It comes from markText() when the marks are
      // explained and from statusText() otherwise.
      text = status.isEmpty() ? TrendReadout::valueText(sample->record.Wert) : status;
    }
    e.value->setText(text);
  }
}

}  // namespace vorel

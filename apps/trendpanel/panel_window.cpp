#include "panel_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include "qt/store_ranges.h"

namespace {
// The value ranges of the demo machine's five trends (speed, temperature, pressure, force, position),
// for a store whose d-sheet gives none.
constexpr double kDefaultRanges[5][2] = {{0, 100}, {0, 250}, {0, 10}, {0, 1000}, {-50, 50}};
// Names and units of the demo machine's trends, for the legend and the exports.
constexpr const char* kTrendNames[5][2] = {
    {"Drehzahl", "1/min"}, {"Temperatur", "°C"}, {"Druck", "bar"}, {"Kraft", "kN"}, {"Position", "mm"}};
// Colours of the five trends, clearly apart on a white chart.
const QColor kTrendColors[5] = {QColor(0, 0, 192), QColor(0, 128, 0), QColor(255, 128, 0),
                                QColor(128, 0, 128), QColor(0, 128, 128)};

struct ModeDefaults {
  const char* name;
  int span;  // seconds in mode 3, cycles in mode 4
  int faktor;
  const char* format;
};
// The rolling views label their axis in hours (mode 3) or cycles (mode 4) before now.
const ModeDefaults kModes[4] = {{"1: Schicht über Uhrzeit", 28800, 1, "0"},
                                {"2: Schicht über Takte", 28800, 1, "0"},
                                {"3: Zeitraum in Sekunden", 43200, 3600, "0.0"},
                                {"4: Zeitraum in Takten", 20000, 1, "0"}};
}  // namespace

PanelWindow::PanelWindow(const PanelSettings& settings, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("VorelTrend – %1").arg(settings.network));
  auto* central = new QWidget(this);
  auto* layout = new QHBoxLayout(central);
  trend_ = new vorel::TrendWidget(central);
  trend_->setObjectName(QStringLiteral("Trend"));
  layout->addWidget(trend_, 1);
  tools_ = new vorel::ChartTools(trend_);
  // The operator's chart: marks that explain themselves, dates on the axis, views that hold still.
  trend_->setMarkenStil(1);
  trend_->setZeitachseDatum(true);
  tools_->setViewsHoldStill(true);
  // The legend heads the settings, which scroll beside the chart on the small screens of the 800
  // and 1024 classes.
  auto* sideContent = new QWidget(central);
  auto* sideLayout = new QVBoxLayout(sideContent);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  auto* legend = new vorel::TrendLegend(trend_, sideContent);
  legend->setReadout(tools_->readout());
  sideLayout->addWidget(legend);
  sideLayout->addWidget(buildSidePanel(settings));
  auto* side = side_ = new QScrollArea(central);
  side->setObjectName(QStringLiteral("SidePanel"));
  side->setWidget(sideContent);
  side->setWidgetResizable(true);
  side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  side->setFrameShape(QFrame::NoFrame);
  side->setMinimumWidth(side->widget()->sizeHint().width() + 20);
  layout->addWidget(side, 0);
  setCentralWidget(central);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("Status"));
  statusBar()->addWidget(status_, 1);

  connect(trend_, &vorel::TrendWidget::NeuEinlesen, this, [this](bool besetzt) {
    loading_ = besetzt;
    if (besetzt) loadFailed_ = false;
    status_->setText(besetzt ? QStringLiteral("Lade Daten …") : QStringLiteral("Daten geladen"));
  });
  // A failed load raises no closing event: its message is what the operator gets to see.
  connect(trend_, &vorel::TrendWidget::controlMessage, this, [this](const QString& text) {
    if (loading_) loadFailed_ = true;
    status_->setText(QStringLiteral("Fehler: Meldung der Anzeige „%1“").arg(text.trimmed()));
  });
  connect(trend_, &vorel::TrendWidget::callFailed, this,
          [this](const QString& member, int number, const QString& description) {
            status_->setText(QStringLiteral("Fehler %1 bei %2: %3").arg(number).arg(member, description));
          });

  // Fixed panel colours: light grey, white chart, grey grid, a bevel, red for errors.
  trend_->setFarbeHinterGrund(QColor(192, 192, 192));
  trend_->setFarbeGrafikHintergrund(QColor(255, 255, 255));
  trend_->setFarbeHilfsLinien(QColor(160, 160, 160));
  trend_->setFarbeScala(QColor(0, 0, 0));
  trend_->setFarbeRandLinksOben(QColor(128, 128, 128));
  trend_->setFarbeRandRechtsUnten(QColor(255, 255, 255));
  trend_->setFarbeFehler(QColor(255, 0, 0));
  trend_->setAnzahlTrends(5);
  trend_->setMinimumSize(trend_->minimumSizeHint());
  fitTo(settings);
}

void PanelWindow::fitTo(const PanelSettings& settings) {
  // Each class's screen: 800 × 600, 1024 × 768, 1280 × 1024, less a margin for the window frame.
  const int classHeight = settings.resolution <= 800 ? 600 : settings.resolution <= 1024 ? 768 : 1024;
  QSize bound(settings.resolution - 16, classHeight - 48);
  if (settings.fitScreen)
    if (const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen())
      bound = bound.boundedTo(s->availableSize() - QSize(16, 48));
  // Tall enough for all settings where the screen allows, else they scroll.
  QSize want = sizeHint();
  want.setHeight(
      std::max(want.height(), side_->widget()->sizeHint().height() + statusBar()->sizeHint().height() + 24));
  resize(want.boundedTo(bound));
}

QString PanelWindow::statusText() const {
  return status_->text();
}

void PanelWindow::takeRangesFromStore(const QString& network, int shift) {
  const auto ranges = vorel::trendRangesFromStore(network.toStdString(), shift);
  if (!ranges) return;
  for (int i = 0; i < 5; ++i) {
    if (!(*ranges)[i]) continue;
    rows_[i].min->setValue((*ranges)[i]->min);
    rows_[i].max->setValue((*ranges)[i]->max);
  }
}

QWidget* PanelWindow::buildSidePanel(const PanelSettings& settings) {
  auto* panel = new QWidget(this);
  auto* column = new QVBoxLayout(panel);

  auto* general = new QGroupBox(QStringLiteral("Aufnahme"), panel);
  auto* form = new QFormLayout(general);
  mode_ = new QComboBox(general);
  for (const ModeDefaults& m : kModes) mode_->addItem(QString::fromUtf8(m.name));
  shift_ = new QSpinBox(general);
  shift_->setRange(1, 28);
  shift_->setValue(std::clamp(settings.shift, 1, 28));
  span_ = new QSpinBox(general);
  span_->setRange(1, 100000000);
  faktor_ = new QSpinBox(general);
  faktor_->setRange(1, 32767);
  format_ = new QLineEdit(general);
  referenceTrend_ = new QSpinBox(general);
  referenceTrend_->setRange(1, 5);
  referenceTrend_->setValue(std::clamp(settings.referenceTrend, 1, 5));
  maxSchichten_ = new QSpinBox(general);
  maxSchichten_->setRange(1, 28);
  maxSchichten_->setValue(std::clamp(settings.maxSchichten, 1, 28));
  network_ = new QLineEdit(settings.network, general);
  form->addRow(QStringLiteral("Aufnahmeart"), mode_);
  form->addRow(QStringLiteral("Schicht"), shift_);
  form->addRow(QStringLiteral("Zeitraum (VorgabeSekTakt)"), span_);
  form->addRow(QStringLiteral("Anzeigefaktor"), faktor_);
  form->addRow(QStringLiteral("Anzeigeformat"), format_);
  form->addRow(QStringLiteral("Referenztrend"), referenceTrend_);
  form->addRow(QStringLiteral("MaxSchichten"), maxSchichten_);
  form->addRow(QStringLiteral("Netzwerk"), network_);
  column->addWidget(general);

  auto* trends = new QGroupBox(QStringLiteral("Trends"), panel);
  auto* grid = new QGridLayout(trends);
  grid->addWidget(new QLabel(QStringLiteral("Farbe"), trends), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Min"), trends), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Max"), trends), 0, 3);
  for (int i = 0; i < 5; ++i) {
    TrendRow& row = rows_[i];
    row.trendAktiv = new QCheckBox(QStringLiteral("Trend %1").arg(i + 1), trends);
    row.trendAktiv->setChecked(true);
    row.farbe = new QPushButton(trends);
    row.farbe->setFixedWidth(36);
    setRowColor(row, kTrendColors[i]);
    connect(row.farbe, &QPushButton::clicked, this, [this, i] {
      const QColor c =
          QColorDialog::getColor(rows_[i].color, this, QStringLiteral("Farbe Trend %1").arg(i + 1));
      if (c.isValid()) setRowColor(rows_[i], c);
    });
    row.min = new QDoubleSpinBox(trends);
    row.max = new QDoubleSpinBox(trends);
    for (QDoubleSpinBox* s : {row.min, row.max}) {
      s->setRange(-1e9, 1e9);
      s->setDecimals(2);
    }
    row.min->setValue(kDefaultRanges[i][0]);
    row.max->setValue(kDefaultRanges[i][1]);
    grid->addWidget(row.trendAktiv, i + 1, 0);
    grid->addWidget(row.farbe, i + 1, 1);
    grid->addWidget(row.min, i + 1, 2);
    grid->addWidget(row.max, i + 1, 3);
  }
  column->addWidget(trends);

  // Follows the recorder as it writes; switching it later takes effect at once.
  mitlaufen_ = new QCheckBox(QStringLiteral("Mitlaufen"), panel);
  mitlaufen_->setObjectName(QStringLiteral("MitlaufenBox"));
  mitlaufen_->setChecked(true);
  connect(mitlaufen_, &QCheckBox::toggled, this, [this](bool on) { trend_->setMitlaufen(on); });
  column->addWidget(mitlaufen_);

  auto* start = new QPushButton(QStringLiteral("Start"), panel);
  start->setObjectName(QStringLiteral("StartButton"));
  connect(start, &QPushButton::clicked, this, [this] { applyAndStart(); });
  column->addWidget(start);
  column->addStretch(1);

  connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) { modeChanged(index + 1); });
  const int mode = std::clamp(settings.mode, 1, 4);
  mode_->setCurrentIndex(mode - 1);
  modeChanged(mode);
  if (settings.span > 0) span_->setValue(settings.span);
  return panel;
}

void PanelWindow::modeChanged(int mode) {
  const ModeDefaults& m = kModes[std::clamp(mode, 1, 4) - 1];
  span_->setValue(m.span);
  faktor_->setValue(m.faktor);
  format_->setText(QString::fromLatin1(m.format));
  // The span only matters to the rolling views.
  span_->setEnabled(mode >= 3);
}

void PanelWindow::setRowColor(TrendRow& row, const QColor& color) {
  row.color = color;
  // A filled icon shows the colour in every style; a style sheet background does not.
  QPixmap swatch(20, 14);
  swatch.fill(color);
  QPainter frame(&swatch);
  frame.setPen(QColor(64, 64, 64));
  frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
  frame.end();
  row.farbe->setIcon(QIcon(swatch));
  row.farbe->setIconSize(swatch.size());
  row.farbe->setToolTip(color.name());
}

void PanelWindow::applyAndStart() {
  // Read when the panel first starts, not while the window is built: the store's open waits until
  // the window is on the screen.
  if (!rangesTaken_) {
    rangesTaken_ = true;
    takeRangesFromStore(network_->text(), shift_->value());
  }
  vorel::TrendWidget* t = trend_;
  t->setNetzwerkBezeichnung(network_->text());
  t->setAufnahmeArt(mode_->currentIndex() + 1);
  t->setSchichtNummer(shift_->value());
  t->setVorgabeSekTakt(span_->value());
  t->setScalaXAnzeigeFaktor(faktor_->value());
  t->setScalaXAnzeigeFormat(format_->text());
  t->setVorgabeReferenzTakt(referenceTrend_->value());
  t->setMaxSchichten(maxSchichten_->value());
  for (int i = 0; i < 5; ++i) {
    t->setTrendAktiv(i + 1, rows_[i].trendAktiv->isChecked());
    t->setFarbe(i + 1, rows_[i].color);
    t->setScalaMin(i + 1, rows_[i].min->value());
    t->setScalaMax(i + 1, rows_[i].max->value());
    t->setTrendName(i + 1, QString::fromUtf8(kTrendNames[i][0]));
    t->setTrendEinheit(i + 1, QString::fromUtf8(kTrendNames[i][1]));
  }
  // Shift changes come from the store's notification; the control reloads by itself.
  t->setSchichtwechselVonAussen(false);
  t->setMitlaufen(mitlaufen_->isChecked());
  t->setStart(true);
  if (loading_) loadFailed_ = true;  // Start returned without the closing event
}

void PanelWindow::closeEvent(QCloseEvent* event) {
  // A reload still running stops at its next check instead of holding the window open.
  if (trend_->busy()) trend_->setBeenden(true);
  QMainWindow::closeEvent(event);
}

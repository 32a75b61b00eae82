/*
 * Builds the operator's window around one TrendWidget and keeps chart, settings, status line and
 * live badge in step. Construction loads no data: applyAndStart carries the view from settings_
 * into the widget and starts the load, and the widget's signals and the watchStore timer report
 * back loading, failures and shift changes. Three views can differ meanwhile: setup_.view is the
 * one to start from, settings_ holds what the operator is editing, and applied_ is what the chart
 * was last started with.
 */
#include "panel_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "panel_palette.h"
#include "qt/chart_export.h"
#include "qt/chart_navigator.h"
#include "qt/trend_readout.h"
#include "settings_panel.h"
#include "shift_list.h"

namespace {
// On the offscreen platform nobody can close a dialog, so exportTo asks this before it opens a
// message box.
bool headless() {
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}
}  // namespace

// The order of the steps matters. buildDrawer needs trend_ and tools_; connectSignals needs the
// settings_ and the status_ that buildDrawer and buildBars create; buildMenus and showDrawer use
// the drawerAction_ from buildBars.
PanelWindow::PanelWindow(const PanelSetup& setup, QWidget* parent) : QMainWindow(parent), setup_(setup) {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  trend_ = new vorel::TrendWidget(central);
  trend_->setObjectName(QStringLiteral("Trend"));
  trend_->setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(trend_, 1);
  tools_ = new vorel::ChartTools(trend_);
  setCentralWidget(central);

  buildDrawer(central);
  buildBars();
  connectSignals();

  watch_ = new QTimer(this);
  watch_->setInterval(setup_.watchMs);
  connect(watch_, &QTimer::timeout, this, &PanelWindow::watchStore);
  // The timer may run from here on, since watchStore returns at once until applyAndStart has set
  // started_.
  watch_->start();

  configureWidget();
  settings_->setView(setup_.view);
  buildMenus();
  buildShortcuts();
  // On the 800 class the drawer starts closed whatever the view says, because there it would cover
  // part of the chart.
  showDrawer(setup_.resolution > 800 && setup_.view.drawerOpen);
  setWindowTitle(tr("Trends – %1").arg(setup_.view.network));
  fitTo(setup_);
  // Has to follow fitTo, whose resize would undo the saved size. Without fitScreen the size of the
  // resolution class stands and the view's geometry is ignored.
  if (setup_.fitScreen && !setup_.view.geometry.isEmpty()) restoreGeometry(setup_.view.geometry);
  updateBadge();
  if (!setup_.notes.isEmpty()) setStatus(setup_.notes.join(QLatin1Char(' ')));
}

void PanelWindow::buildDrawer(QWidget* central) {
  // The legend and the settings share a drawer beside the chart, folded away on small screens.
  auto* drawerContent = new QFrame(this);
  auto* drawerLayout = new QVBoxLayout(drawerContent);
  drawerLayout->setContentsMargins(4, 4, 4, 4);
  legend_ = new vorel::TrendLegend(trend_, drawerContent);
  // The legend shares the readout of tools_, so tools_ must exist before the drawer is built.
  legend_->setReadout(tools_->readout());
  drawerLayout->addWidget(legend_);
  settings_ = new SettingsPanel(drawerContent);
  drawerLayout->addWidget(settings_, 1);
  // Beside the chart on the larger screens; on the 800 class over the chart's right part, which
  // would leave the chart too narrow for its labels.
  drawer_ = drawerContent;
  drawer_->setObjectName(QStringLiteral("SettingsDrawer"));
  if (setup_.resolution > 800) {
    dock_ = new QDockWidget(tr("Settings"), this);
    dock_->setObjectName(QStringLiteral("SettingsDock"));
    dock_->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // Without a widget of its own the dock would draw its standard title bar; an empty one takes
    // that place.
    dock_->setTitleBarWidget(new QWidget(dock_));
    dock_->setWidget(drawerContent);
    addDockWidget(Qt::RightDockWidgetArea, dock_);
  } else {
    // The drawer becomes a child of the central widget but not part of its layout, so it lies over
    // the chart instead of narrowing it. placeDrawer therefore sets its position by hand, and the
    // event filter repeats that at a resize.
    drawerContent->setParent(central);
    drawerContent->setAutoFillBackground(true);
    drawerContent->setFrameStyle(QFrame::Panel | QFrame::Raised);
    drawerContent->hide();
    central->installEventFilter(this);
  }
}

void PanelWindow::buildBars() {
  auto* bar = new QToolBar(tr("Panel"), this);
  bar->setObjectName(QStringLiteral("PanelBar"));
  bar->setMovable(false);
  bar->setFloatable(false);
  // The drawer's own toggle is disabled for a drawer without a close button.
  drawerAction_ = new QAction(tr("Settings"), this);
  drawerAction_->setObjectName(QStringLiteral("SettingsToggle"));
  drawerAction_->setCheckable(true);
  connect(drawerAction_, &QAction::toggled, this, &PanelWindow::showDrawer);
  drawerAction_->setToolTip(tr("Show or hide the legend and the settings (F2)"));
  drawerAction_->setShortcut(QKeySequence(Qt::Key_F2));
  bar->addAction(drawerAction_);
  auto* spacer = new QWidget(bar);
  // The stretching spacer pushes the badge to the right end of the bar.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spacer);
  badge_ = new QLabel(bar);
  badge_->setObjectName(QStringLiteral("LiveBadge"));
  badge_->setMargin(3);
  bar->addWidget(badge_);
  addToolBar(Qt::TopToolBarArea, bar);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("Status"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusBar()->addWidget(status_, 1);
}

void PanelWindow::connectSignals() {
  // Arrives with true when a reload begins and with false when it ends. A beginning load clears
  // the last failure, so that the badge does not carry it over.
  connect(trend_, &vorel::TrendWidget::NeuEinlesen, this, [this](bool besetzt) {
    loading_ = besetzt;
    if (besetzt) {
      loadFailed_ = false;
      failureReason_.clear();
    }
    setStatus(besetzt ? tr("Loading data …") : tr("Data loaded"));
    if (!besetzt && pendingWindow_) {
      // The saved window applies to the data it was saved on, once they are there.
      pendingWindow_ = false;
      // A width of 100 is the whole span, which needs no zoom.
      if (setup_.view.windowWidth < 100) {
        trend_->setScalaXAnfang(setup_.view.windowStart);
        trend_->setScalaXBreite(setup_.view.windowWidth);
        trend_->BildZeigen(true);
      }
      // Rulers are saved in percent of the chart's width, so a ruler at 25 on a chart 600 wide
      // lands at 150. currentView does the reverse.
      const double width = trend_->grafikRect().width();
      if (setup_.view.ruler) tools_->readout()->showRuler(*setup_.view.ruler * width / 100);
      if (setup_.view.reference) tools_->readout()->setReference(*setup_.view.reference * width / 100);
    }
    updateBadge();
  });
  // A failed load raises no closing event; the widget says which store and what failed, which
  // tells the operator more than the control's own message.
  connect(trend_, &vorel::TrendWidget::loadFailed, this, [this](const QString& reason) {
    loadFailed_ = true;
    failureReason_ = reason;
    setStatus(tr("Load failed: %1").arg(reason));
    updateBadge();
  });
  connect(trend_, &vorel::TrendWidget::controlMessage, this, [this](const QString& text) {
    // A message during a load marks that load as failed; one that comes at rest changes the status
    // line but not the badge. A reason already given by loadFailed is kept.
    if (loading_) loadFailed_ = true;
    if (failureReason_.isEmpty()) setStatus(tr("Error: the chart reports \"%1\"").arg(text.trimmed()));
    updateBadge();
  });
  connect(trend_, &vorel::TrendWidget::callFailed, this,
          [this](const QString& member, int number, const QString& description) {
            setStatus(tr("Error %1 in %2: %3").arg(number).arg(member, description));
          });
  // A legend click switches a trend: its box follows.
  connect(trend_, &vorel::TrendWidget::modelsSynced, this, [this] {
    // The widget and the settings panel count trends from 1, the arrays of a view from 0.
    for (int n = 1; n <= 5; ++n) settings_->showTrendActive(n, trend_->trendAktiv(n));
  });
  connect(settings_, &SettingsPanel::applyRequested, this, [this] { applyAndStart(); });
  connect(settings_, &SettingsPanel::trendChanged, this, &PanelWindow::trendChanged);
  connect(settings_, &SettingsPanel::followChanged, this, [this](bool on) {
    // Following takes effect at once, without a reload. applied_ is changed as well because
    // updateBadge reads it, and the badge would otherwise show the old state until the next start.
    trend_->setMitlaufen(on);
    applied_.follow = on;
    updateBadge();
  });
  connect(tools_, &vorel::ChartTools::exportFailed, this, [this](const QString& m) { setStatus(m); });
  connect(tools_, &vorel::ChartTools::exported, this,
          [this](const QString& file) { setStatus(tr("Saved %1").arg(QDir::toNativeSeparators(file))); });
}

// The one place where the panel sets up its widget beyond the settings: colours, and the
// widget's extensions that the panel switches on.
void PanelWindow::configureWidget() {
  trend_->setFarbeHinterGrund(QColor(192, 192, 192));
  trend_->setFarbeGrafikHintergrund(QColor(255, 255, 255));
  trend_->setFarbeHilfsLinien(QColor(160, 160, 160));
  trend_->setFarbeScala(QColor(0, 0, 0));
  trend_->setFarbeRandLinksOben(QColor(128, 128, 128));
  trend_->setFarbeRandRechtsUnten(QColor(255, 255, 255));
  trend_->setFarbeFehler(kErrorColor);
  // Five is also the size of PanelView::trends and the bound of the loops in this class; they have
  // to change together.
  trend_->setAnzahlTrends(5);
  trend_->setMinimumSize(trend_->minimumSizeHint());
  // The operator's chart: marks that explain themselves, dates on the axis, views that hold still.
  trend_->setMarkenStil(1);
  trend_->setZeitachseDatum(true);
  tools_->setViewsHoldStill(true);
}

void PanelWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(tr("Save chart as &picture …"), this, [this] { exportTo(QStringLiteral("png")); });
  file->addAction(tr("Save chart as P&DF …"), this, [this] { exportTo(QStringLiteral("pdf")); });
  file->addAction(tr("Save &values as CSV …"), this, [this] { exportTo(QStringLiteral("csv")); });
  file->addAction(tr("P&rint …"), QKeySequence::Print, this, [this] {
    if (tools_->print(this)) setStatus(tr("Printed"));
  });
  file->addSeparator();
  file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

  QMenu* view = menuBar()->addMenu(tr("&View"));
  // The same action as in the tool bar, so the check mark and F2 are shared between the two.
  view->addAction(drawerAction_);
  view->addSeparator();
  view->addAction(tr("&Save view as …"), QKeySequence(Qt::CTRL | Qt::Key_S), this, [this] { saveViewAs(); });
  QMenu* named = view->addMenu(tr("&Open saved view"));
  // Filled anew at each opening, so that views saved since the last one appear; clear() also
  // deletes the old entries, which the menu owns.
  connect(named, &QMenu::aboutToShow, this, [this, named] {
    named->clear();
    QSettings settings;
    const QStringList names = viewNames(settings);
    if (names.isEmpty()) named->addAction(tr("(no saved views)"))->setEnabled(false);
    for (const QString& name : names)
      named->addAction(name, this, [this, name] {
        // The view is read when its entry is chosen, not when the menu is filled, so one that
        // cannot be used is reported at that moment.
        QSettings s;
        QString error;
        if (const auto v = namedView(s, name, &error))
          showView(*v);
        else
          setStatus(error);
      });
  });
  view->addAction(tr("Save view to &file …"), this, [this] {
    const QString file =
        QFileDialog::getSaveFileName(this, tr("Save view to file"), QString(), tr("Views (*.view)"));
    if (file.isEmpty()) return;
    QString error;
    if (writeViewFile(currentView(), file, &error))
      setStatus(tr("Saved %1").arg(QDir::toNativeSeparators(file)));
    else
      setStatus(error);
  });
  view->addAction(tr("Open view &file …"), this, [this] { loadViewFile(); });
}

void PanelWindow::buildShortcuts() {
  // Window-wide, so that they work as soon as the window has focus; an input field that uses a
  // key itself (a number box and "-") keeps it.
  const auto add = [this](const QKeySequence& keys, auto action) {
    auto* s = new QShortcut(keys, this);
    connect(s, &QShortcut::activated, this, action);
  };
  // Worked out at each key press, since the chart's width changes with the window and the drawer.
  const auto centre = [this] { return trend_->grafikRect().width() / 2.0; };
  add(QKeySequence(Qt::Key_Plus), [this, centre] { tools_->navigator()->zoomAbout(centre(), 2.0); });
  // On many keyboards plus and equals share a key, so this zooms in without Shift.
  add(QKeySequence(Qt::Key_Equal), [this, centre] { tools_->navigator()->zoomAbout(centre(), 2.0); });
  add(QKeySequence(Qt::Key_Minus), [this, centre] { tools_->navigator()->zoomAbout(centre(), 0.5); });
  add(QKeySequence(Qt::Key_Backspace), [this] { tools_->back(); });
  add(QKeySequence(Qt::Key_Home), [this] { tools_->wholeSpan(); });
  // The control's own buttons, which know when they may act.
  const auto click = [this](const char* button) {
    // click() does nothing on a disabled button, so the control's own state decides whether the
    // key acts. A button that is not found is passed over.
    if (auto* b = trend_->findChild<QPushButton*>(QLatin1String(button))) b->click();
  };
  add(QKeySequence(Qt::Key_Left), [click] { click("Links"); });
  add(QKeySequence(Qt::Key_Right), [click] { click("Rechts"); });
  add(QKeySequence(Qt::Key_F5), [click] { click("Aktualisieren"); });
  add(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { applyAndStart(); });
}

void PanelWindow::fitTo(const PanelSetup& setup) {
  // Each class's screen: 800 × 600, 1024 × 768, 1280 × 1024, less a margin for the window frame.
  const int classHeight = setup.resolution <= 800 ? 600 : setup.resolution <= 1024 ? 768 : 1024;
  // For class 1024 this gives 1008 × 720. With fitScreen the result is cut down further to the
  // screen's available size, less the same margins.
  QSize bound(setup.resolution - 16, classHeight - 48);
  if (setup.fitScreen)
    if (const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen())
      bound = bound.boundedTo(s->availableSize() - QSize(16, 48));
  // An operator panel fills its screen.
  resize(bound);
}

void PanelWindow::showDrawer(bool on) {
  // setChecked raises toggled, which calls showDrawer again with the same value. That inner call
  // finds the action already in step, so the recursion ends there. Setting the action first keeps
  // menu, tool bar and drawer in agreement, whoever asked.
  if (drawerAction_->isChecked() != on) drawerAction_->setChecked(on);  // comes back here
  if (dock_ != nullptr) {
    dock_->setVisible(on);
    return;
  }
  drawer_->setVisible(on);
  if (on) {
    // A layout request still in the queue would leave the size hints out of date, so it is
    // delivered before placeDrawer measures the drawer.
    QCoreApplication::sendPostedEvents(drawer_, QEvent::LayoutRequest);
    placeDrawer();
  }
}

void PanelWindow::placeDrawer() {
  QWidget* area = centralWidget();
  drawer_->layout()->activate();
  // Takes the larger of the two hints, but no more than the area has: hints of 320 and 280 in an
  // area 784 wide give a drawer of 320 at x = 464.
  const int width =
      std::min(std::max(drawer_->sizeHint().width(), drawer_->minimumSizeHint().width()), area->width());
  drawer_->setGeometry(area->width() - width, 0, width, area->height());
  // The chart is a sibling in the same parent; raising puts the drawer above it.
  drawer_->raise();
}

bool PanelWindow::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed just for the drawer that lies over the chart; a docked one is laid out
  // by the main window. The event is passed on afterwards, so the central widget still handles its
  // own resize.
  if (watched == centralWidget() && event->type() == QEvent::Resize && drawer_->isVisible()) placeDrawer();
  return QMainWindow::eventFilter(watched, event);
}

void PanelWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // With the focus on the chart, keys such as minus reach the window's shortcuts and not a number
  // box.
  trend_->setFocus(Qt::OtherFocusReason);
}

QString PanelWindow::statusText() const {
  return status_->text();
}

void PanelWindow::setStatus(const QString& text) {
  status_->setText(text);
  // The tool tip repeats the text for messages longer than the status line has room for.
  status_->setToolTip(text);
}

// Refreshes what the panel knows of the store for the network now in the settings. If the labels
// cannot be read the former ones stay, and ranges are passed on just for the trends that have one,
// whereas the shift list is replaced in any case.
void PanelWindow::readStore() {
  // Set even if the reads below bring nothing, so the store is not asked again until the network
  // changes or showView clears the flag.
  storeRead_ = true;
  const std::string network = settings_->view().network.toStdString();
  if (const auto labels = vorel::trendLabelsFromStore(network, 1)) labels_ = *labels;
  settings_->setTrendLabels(labels_);
  if (const auto ranges = vorel::trendRangesFromStore(network, 1))
    for (int i = 0; i < 5; ++i)
      if ((*ranges)[i]) settings_->setTrendRange(i + 1, (*ranges)[i]->min, (*ranges)[i]->max);
  shifts_ = vorel::shiftsFromStore(network);
  const PanelView v = settings_->view();
  settings_->setShifts(shifts_, v.shift, setup_.view.shiftIdentity);
}

// Fits a saved view to labels_ and shifts_, so readStore has to run first. It changes the view in
// place and returns one sentence naming what was dropped, or an empty list.
QStringList PanelWindow::reconcile(PanelView& view) const {
  QStringList dropped;
  for (int i = 0; i < 5; ++i) {
    TrendView& t = view.trends[i];
    // A trend is judged only when both names are known; an empty one on either side keeps the
    // saved settings.
    if (t.name.isEmpty() || labels_[i].name.isEmpty() || t.name == labels_[i].name) continue;
    dropped << tr("trend %1 \"%2\" (the store now names it \"%3\")").arg(i + 1).arg(t.name, labels_[i].name);
    // The colour and range belonged to a different trend, so the whole entry goes back to its
    // defaults.
    t = TrendView{};
  }
  if (!view.shiftIdentity.isEmpty() && !shifts_.empty()) {
    // The identity corrects the number: a shift saved as 2 that the store now lists as 4 is shown
    // as 4. If it is gone, the view falls back to shift 1, the running one.
    if (const auto n = numberOfShift(shifts_, view.shiftIdentity)) {
      view.shift = *n;
    } else {
      dropped << tr("the shift it showed, which the store no longer holds");
      view.shift = 1;
      view.shiftIdentity.clear();
    }
  }
  if (dropped.isEmpty()) return {};
  return {tr("The view was loaded without %1.").arg(dropped.join(tr(" and ")))};
}

void PanelWindow::showView(const PanelView& view) {
  if (!view.store.isEmpty() && view.store != setup_.storeName)
    setStatus(
        tr("The view was saved on the store %1; the panel stays on %2.").arg(view.store, setup_.storeName));
  setup_.view = view;
  setup_.notes.clear();
  // With storeRead_ and started_ both cleared, applyAndStart reads the store again and reconciles
  // this view as it does at the first start.
  storeRead_ = false;
  settings_->setView(view);
  showDrawer(view.drawerOpen && setup_.resolution > 800);
  pendingWindow_ = true;
  started_ = false;
  applyAndStart();
}

// Works in a fixed order: read the store if needed, fit a newly shown view to it, copy the
// settings into the widget, then start. The properties have to be in place before setStart(true),
// which begins loading with them.
void PanelWindow::applyAndStart() {
  QStringList notes;
  // Labels, ranges and shifts belong to one network, so a changed network calls for reading them
  // again even when the store has been read.
  if (!storeRead_ || settings_->view().network != applied_.network) {
    readStore();
    if (!started_) {
      // The view as first shown meets the store: what it names and the store lacks is dropped.
      PanelView v = setup_.view;
      notes = reconcile(v);
      settings_->setView(v);
      setup_.view = v;
      // Repeated after the call in readStore, because reconcile may have changed the shift's
      // number or cleared its identity.
      settings_->setShifts(shifts_, v.shift, v.shiftIdentity);
      // A saved window or ruler has to wait for the data; the handler of NeuEinlesen applies it
      // when the load ends.
      pendingWindow_ = v.windowStart || v.windowWidth < 100 || v.ruler || v.reference;
    }
  }
  const PanelView v = settings_->view();
  vorel::TrendWidget* t = trend_;
  t->setNetzwerkBezeichnung(v.network);
  t->setAufnahmeArt(v.mode);
  t->setSchichtNummer(v.shift);
  t->setVorgabeSekTakt(v.span);
  t->setScalaXAnzeigeFaktor(v.faktor);
  t->setScalaXAnzeigeFormat(v.format);
  t->setVorgabeReferenzTakt(v.referenceTrend);
  t->setMaxSchichten(v.maxSchichten);
  for (int i = 0; i < 5; ++i) {
    t->setTrendAktiv(i + 1, v.trends[i].active);
    t->setFarbe(i + 1, v.trends[i].color);
    // An unset range is 0 to 0 and fails this test, so the widget's scale is left alone.
    if (v.trends[i].min < v.trends[i].max) {
      t->setScalaMin(i + 1, v.trends[i].min);
      t->setScalaMax(i + 1, v.trends[i].max);
    }
    t->setTrendName(i + 1, labels_[i].name);
    t->setTrendEinheit(i + 1, labels_[i].unit);
  }
  // The control reloads by itself at a shift change, which suits the running shift and the
  // rolling views; an older shift the panel holds itself, by its identity (watchStore).
  const bool holdsOlderShift = v.mode <= 2 && v.shift > 1;
  t->setSchichtwechselVonAussen(holdsOlderShift);
  t->setMitlaufen(v.follow);

  QString shiftText;
  vorel::ExportHeading heading;
  heading.machine = v.network;
  for (const vorel::ShiftHeader& s : shifts_) {
    // The machine still equals the network until a header names one, so the first name found wins,
    // as in "Press (L1)".
    if (!s.machine.isEmpty() && heading.machine == v.network)
      heading.machine = QStringLiteral("%1 (%2)").arg(s.machine, v.network);
    // Modes 1 and 2 show one shift and the heading names that one. Modes 3 and 4 list the shifts
    // up to maxSchichten: with 4, the numbers 1 to 4.
    if (v.mode <= 2 ? s.number == v.shift : s.number <= std::max(1, v.maxSchichten))
      heading.shifts << shiftLabel(s);
    if (s.number == v.shift) shiftText = shiftLabel(s);
  }
  vorel::setExportHeading(*t, heading);
  setWindowTitle(v.mode <= 2 && !shiftText.isEmpty() ? tr("Trends – %1 – %2").arg(heading.machine, shiftText)
                                                     : tr("Trends – %1").arg(heading.machine));
  // applied_ and started_ are set before the start, because signals raised during it lead to
  // updateBadge, which reads both.
  applied_ = v;
  settings_->setPending(false);
  started_ = true;
  // -1 means no row has been seen since this start; watchStore then takes over the next row number
  // without counting it as new data.
  lastRow_ = -1;
  t->setStart(true);
  if (loading_) loadFailed_ = true;  // Start returned without the closing event
  // Put in front of the status text only now, since the load sets that text itself and would have
  // replaced the notes.
  if (!notes.isEmpty()) setStatus(notes.join(QLatin1Char(' ')) + QLatin1Char(' ') + status_->text());
  updateBadge();
}

// Applies one trend, numbered from 1, without a reload: its settings go straight to the widget and
// the loaded data are drawn again.
void PanelWindow::trendChanged(int nummer) {
  const PanelView v = settings_->view();
  const TrendView& tv = v.trends[static_cast<std::size_t>(nummer - 1)];
  trend_->setTrendAktiv(nummer, tv.active);
  trend_->setFarbe(nummer, tv.color);
  // A range the wrong way round waits until the operator has typed both ends.
  if (tv.min < tv.max) {
    trend_->setScalaMin(nummer, tv.min);
    trend_->setScalaMax(nummer, tv.max);
  } else {
    setStatus(tr("The range of trend %1 needs its \"From\" below its \"To\".").arg(nummer));
  }
  // Before the first start there is nothing to draw, and a busy control is not interrupted.
  if (started_ && !trend_->busy()) trend_->BildZeigen(true);
  legend_->refresh();
}

void PanelWindow::watchStore() {
  // Not inside a reload or a live update of the control, whose waits let this timer run.
  if (!started_ || loading_ || trend_->busy()) return;
  const std::string network = applied_.network.toStdString();
  // Number 1 is the running shift, whichever shift the chart shows, so new rows and a shift change
  // are noticed from an older shift too.
  const std::optional<vorel::ShiftHeader> running = vorel::shiftHeaderFromStore(network, 1);
  if (!running) return;
  // The identity is empty at the first check, and learning it is not a shift change.
  const bool changedShift = !runningIdentity_.isEmpty() && running->identity != runningIdentity_;
  if (running->lastRow != lastRow_ || running->identity != runningIdentity_) {
    // The clock restarts for a really new row. Right after a start lastRow_ is -1 and a clock
    // already running goes on, so pressing Apply does not make a silent recorder look fresh.
    if (lastRow_ >= 0 || !sinceNewRow_.isValid()) sinceNewRow_.restart();
    lastRow_ = running->lastRow;
    quiet_ = false;
  } else if (sinceNewRow_.isValid() && sinceNewRow_.elapsed() >= setup_.quietAfterMs) {
    quiet_ = true;
  }
  runningIdentity_ = running->identity;
  if (changedShift) {
    shifts_ = vorel::shiftsFromStore(network);
    // Has to come before applyAndStart below, which takes the shift's number from the settings.
    settings_->setShifts(shifts_, applied_.shift, applied_.shiftIdentity);
    if (applied_.mode <= 2 && applied_.shift > 1) {
      // If the shown shift was number 2 and is now 3, its label is at index 2 and the message says
      // 2 back. This relies on shifts_ being ordered by number without gaps, starting at 1.
      if (const auto n = numberOfShift(shifts_, applied_.shiftIdentity)) {
        // Copied before the restart, and the message is set after it, because loading writes its
        // own status texts.
        const QString label = shiftLabel(shifts_[static_cast<std::size_t>(*n - 1)]);
        applyAndStart();
        setStatus(tr("Shift change: the chart still shows %1, now shift %2 back.").arg(label).arg(*n - 1));
      } else {
        setStatus(tr("Shift change: the shown shift is no longer in the store."));
      }
    } else if (applied_.mode <= 2) {
      setStatus(tr("Shift change: the chart shows the new running shift %1.").arg(shiftLabel(*running)));
    }
  }
  updateBadge();
}

// Shows one state, the first that fits: not loaded, failed, loading, paused, quiet, live. The
// order matters, as a failed load may still have loading_ set.
void PanelWindow::updateBadge() {
  QString text, colour;
  QString note;
  // New data can show up in modes 3 and 4 or in the running shift. Mode 1 on shift 3 therefore
  // reads "Paused" even with following switched on.
  const bool follows = applied_.follow && (applied_.mode >= 3 || applied_.shift == 1);
  if (!started_) {
    text = tr("Not loaded");
    colour = QStringLiteral("#DDDDDD");
  } else if (loadFailed_) {
    text = tr("Load failed");
    colour = QStringLiteral("#D55E00");
  } else if (loading_) {
    text = tr("Loading");
    colour = QStringLiteral("#DDDDDD");
  } else if (!follows) {
    text = tr("Paused");
    colour = QStringLiteral("#DDDDDD");
  } else if (quiet_) {
    // Whole minutes, but at least one: 150,000 ms gives 2 and 20,000 ms gives 1.
    const int minutes = std::max<qint64>(1, sinceNewRow_.elapsed() / 60000);
    note = tr("Nothing has been recorded for %n minute(s).", nullptr, minutes);
    text = tr("Live – no new data");
    colour = QStringLiteral("#F0E442");
  } else {
    text = tr("Live");
    colour = QStringLiteral("#009E73");
  }
  badge_->setText(text);
  badge_->setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: black; border-radius: 3px; }").arg(colour));
  // The note is empty in the other states, which clears an earlier one.
  settings_->setFollowNote(note);
}

void PanelWindow::exportTo(const QString& kind) {
  const QString filter = kind == QLatin1String("png")   ? tr("Pictures (*.png)")
                         : kind == QLatin1String("pdf") ? tr("PDF documents (*.pdf)")
                                                        : tr("CSV files (*.csv)");
  QString file = QFileDialog::getSaveFileName(this, tr("Save"), QString(), filter);
  if (file.isEmpty()) return;
  // The comparison ignores case, so "chart.PNG" stays as it is and "chart" becomes "chart.png".
  if (!file.endsWith(QLatin1Char('.') + kind, Qt::CaseInsensitive)) file += QLatin1Char('.') + kind;
  const vorel::ExportResult r = kind == QLatin1String("png")   ? tools_->exportPng(file)
                                : kind == QLatin1String("pdf") ? tools_->exportPdf(file)
                                                               : tools_->exportCsv(file);
  // A failure also reaches the status line when tools_ raises exportFailed; the box would block an
  // offscreen run.
  if (!r && !headless()) QMessageBox::warning(this, tr("Save"), r.message);
}

void PanelWindow::saveViewAs() {
  bool ok = false;
  const QString name =
      QInputDialog::getText(this, tr("Save view"), tr("Name of the view:"), QLineEdit::Normal, QString(), &ok)
          .trimmed();
  if (!ok || name.isEmpty()) return;
  QSettings settings;
  storeNamedView(settings, name, currentView());
  // setValue may keep its change in memory. sync() writes it out, so that status() can report a
  // failed write and the operator is not told that the view was saved.
  settings.sync();
  if (settings.status() != QSettings::NoError)
    setStatus(tr("The view \"%1\" could not be saved in %2.").arg(name, settings.fileName()));
  else
    setStatus(tr("Saved the view \"%1\".").arg(name));
}

void PanelWindow::loadViewFile() {
  const QString file =
      QFileDialog::getOpenFileName(this, tr("Open view file"), QString(), tr("Views (*.view)"));
  if (file.isEmpty()) return;
  QString error;
  if (const auto v = readViewFile(file, &error))
    showView(*v);
  else
    setStatus(error);
}

// Combines the settings as they stand in the panel, including edits not yet applied, with the
// window, rulers and geometry read from the chart and this window.
PanelView PanelWindow::currentView() const {
  PanelView v = settings_->view();
  v.store = setup_.storeName;
  v.windowStart = trend_->scalaXAnfang();
  v.windowWidth = trend_->scalaXBreite();
  v.drawerOpen = drawer_->isVisible();
  const double width = trend_->grafikRect().width();
  // Guards the division: a chart without width has no percentages. A ruler at 150 on a width of
  // 600 is saved as 25.
  if (width > 0) {
    if (const auto x = tools_->readout()->rulerX()) v.ruler = 100 * *x / width;
    if (const auto x = tools_->readout()->referenceX()) v.reference = 100 * *x / width;
  }
  v.geometry = saveGeometry();
  return v;
}

void PanelWindow::keepView() {
  // Without keepLastView the view stored earlier stays as it is.
  if (!setup_.keepLastView) return;
  QSettings settings;
  storeLastView(settings, currentView());
}

void PanelWindow::closeEvent(QCloseEvent* event) {
  // Saved while the window is still shown, because currentView asks whether the drawer is visible.
  keepView();
  // A reload still running stops at its next check instead of holding the window open.
  if (trend_->busy()) trend_->setBeenden(true);
  QMainWindow::closeEvent(event);
}

/*
 * Connects the operator tools of one chart widget and turns menu choices, scripted steps and
 * direct calls into work for them. Box and wheel steps go to the navigator, stepping back and the
 * whole span to the zoom history, bands and rulers to the readout. The widget is held by a
 * QPointer, so it is tested before it is dereferenced and tested again after a dialog has run.
 */
#include "qt/chart_tools.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <cmath>
#include <vector>

#include "qt/chart_interaction.h"
#include "qt/chart_navigator.h"
#include "qt/trend_readout.h"
#include "qt/trend_widget.h"
#include "qt/view_history.h"

namespace vorel {

namespace {
// Where nobody could close a message box.
bool headless() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
}  // namespace

// The order matters: the history takes the navigator, and the interaction takes the readout,
// navigator and history, so each must exist before it is passed on.
ChartTools::ChartTools(TrendWidget* widget) : QObject(widget), widget_(widget) {
  setObjectName(QStringLiteral("ChartTools"));
  readout_ = new TrendReadout(widget);
  navigator_ = new ChartNavigator(widget, this);
  history_ = new ViewHistory(widget, navigator_, this);
  interaction_ = new ChartInteraction(
      widget,
      {readout_.data(), navigator_, history_, [this](QWidget* parent) { return createContextMenu(parent); }},
      this);
}

ChartTools::~ChartTools() {
  // The readout was given the widget rather than this object, so it is deleted here. If it has
  // already been destroyed, the QPointer is null and the delete does nothing.
  delete readout_;
}

void ChartTools::setViewsHoldStill(bool on) {
  navigator_->setHoldStill(on);
}

bool ChartTools::back() {
  return history_->back();
}

bool ChartTools::wholeSpan() {
  return history_->wholeSpan();
}

ExportResult ChartTools::reported(ExportResult r) {
  if (!r) emit exportFailed(r.message);
  if (r) emit exported(r.file);
  return r;
}

ExportResult ChartTools::exportCsv(const QString& file) {
  if (!widget_) return {};
  return reported(exportVisibleSamplesCsv(*widget_, file));
}

ExportResult ChartTools::exportPng(const QString& file) {
  if (!widget_) return {};
  // The qualification is needed because the member of the same name hides the free function.
  return reported(vorel::exportPng(*widget_, file));
}

ExportResult ChartTools::exportPdf(const QString& file) {
  if (!widget_) return {};
  return reported(vorel::exportPdf(*widget_, file));
}

bool ChartTools::print(QWidget* dialogParent) {
  if (!widget_) return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(&printer, dialogParent ? dialogParent : widget_.data());
  // The dialog runs its own event loop, in which the widget can be destroyed, hence the second
  // test before it is dereferenced.
  if (dialog.exec() != QDialog::Accepted || !widget_) return false;
  const ExportResult r = reported(printChart(*widget_, printer));
  if (!r && !headless()) QMessageBox::warning(widget_, tr("Drucken"), r.message);
  return r.ok;
}

void ChartTools::exportWithDialog(const QString& title, const QString& filter, const QString& suffix,
                                  ExportResult (ChartTools::*run)(const QString&)) {
  QString file = QFileDialog::getSaveFileName(widget_, title, QString(), filter);
  if (file.isEmpty() || !widget_) return;
  // A typed name "trend" becomes "trend.csv", while "trend.CSV" stays as it is.
  if (!file.endsWith(suffix, Qt::CaseInsensitive)) file += suffix;
  const ExportResult r = (this->*run)(file);
  if (!r && !headless()) QMessageBox::warning(widget_, title, r.message);
}

// Steps run as they are read, so those before an unreadable one stay applied. A step that is read
// but changes nothing still counts as a success. If the widget is gone, the answer is false
// without a message.
bool ChartTools::runSteps(const QString& steps, QString* error) {
  const auto fail = [&](const QString& step) {
    if (error) *error = QStringLiteral("cannot read the tool step \"%1\"").arg(step);
    return false;
  };
  for (const QString& raw : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString step = raw.trimmed();
    if (!widget_) return false;
    const double width = widget_->grafikRect().width();
    const qsizetype eq = step.indexOf(QLatin1Char('='));
    const QString name = step.left(eq < 0 ? step.size() : eq);
    // "back" has no arguments, but "back=" has one empty argument, which is not a number and
    // fails.
    const QStringList args = eq < 0 ? QStringList() : step.mid(eq + 1).split(QLatin1Char(':'));
    std::vector<double> v;
    for (const QString& a : args) {
      bool ok = false;
      const double x = a.toDouble(&ok);
      if (!ok || !std::isfinite(x)) return fail(step);
      v.push_back(x);
    }
    // With Grafik 800 pixels wide, "box=25:75" zooms to pixels 200 to 600.
    const auto px = [&](double p) { return p / 100.0 * width; };
    if (name == QLatin1String("box") && v.size() == 2)
      navigator_->zoomToPixels(px(v[0]), px(v[1]));
    else if (name == QLatin1String("wheel") && v.size() == 2)
      navigator_->zoomAbout(px(v[0]), std::pow(ChartInteraction::kWheelFactor, v[1]));
    else if (name == QLatin1String("band") && v.size() == 2)
      readout_->setBand(std::pair{px(v[0]), px(v[1])});
    else if (name == QLatin1String("ruler") && v.size() == 1)
      readout_->showRuler(px(v[0]));
    else if (name == QLatin1String("reference") && v.size() == 1)
      readout_->setReference(px(v[0]));
    else if (name == QLatin1String("back") && v.empty())
      back();
    else if (name == QLatin1String("whole") && v.empty())
      wholeSpan();
    else
      return fail(step);
  }
  return true;
}

QMenu* ChartTools::createContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("ChartContextMenu"));
  QAction* backAction = menu->addAction(tr("Zurück"), this, [this] { back(); });
  backAction->setShortcut(QKeySequence(Qt::Key_Backspace));
  // The enabled states are taken once, while the menu is built, so a menu kept for later would
  // show old ones.
  backAction->setEnabled(history_->canGoBack());
  QAction* whole = menu->addAction(tr("Gesamte Zeitspanne"), this, [this] { wholeSpan(); });
  whole->setShortcut(QKeySequence(Qt::Key_Home));
  whole->setEnabled(widget_ && widget_->trend().ZoomMinus.enabled() != 0);
  menu->addSeparator();
  menu->addAction(tr("Werte als CSV exportieren …"), this, [this] {
    exportWithDialog(tr("Werte als CSV exportieren"), QStringLiteral("CSV (*.csv)"), QStringLiteral(".csv"),
                     &ChartTools::exportCsv);
  });
  menu->addAction(tr("Bild als PNG speichern …"), this, [this] {
    exportWithDialog(tr("Bild als PNG speichern"), QStringLiteral("PNG (*.png)"), QStringLiteral(".png"),
                     &ChartTools::exportPng);
  });
  menu->addAction(tr("Als PDF exportieren …"), this, [this] {
    exportWithDialog(tr("Als PDF exportieren"), QStringLiteral("PDF (*.pdf)"), QStringLiteral(".pdf"),
                     &ChartTools::exportPdf);
  });
  menu->addAction(tr("Drucken …"), this, [this] { print(); });
  return menu;
}

}  // namespace vorel

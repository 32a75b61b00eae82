#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include "qt/chart_export.h"
#include "qt/trend_readout.h"

class QMenu;
class QWidget;

namespace vorel {

class ChartInteraction;
class ChartNavigator;
class TrendReadout;
class TrendWidget;
class ViewHistory;

// The operator tools of a TrendWidget: the value readout, direct zoom and pan, the zoom history
// and the exports, attached to the widget as a child object. A widget without them behaves
// exactly as the control does; an application opts in:
//   auto* tools = new vorel::ChartTools(trendWidget);
class ChartTools : public QObject {
  Q_OBJECT
 public:
  explicit ChartTools(TrendWidget* widget);
  // Detaches the tools: the widget is the plain control again.
  ~ChartTools() override;

  TrendWidget* widget() const { return widget_; }
  TrendReadout* readout() const { return readout_.data(); }
  ChartNavigator* navigator() const { return navigator_; }
  ViewHistory* history() const { return history_; }

  // Views that hold still under live following (off by default; see ChartNavigator::setHoldStill).
  void setViewsHoldStill(bool on);

  // The previous window, and the whole span; false when nothing changed.
  bool back();
  bool wholeSpan();

  ExportResult exportCsv(const QString& file);
  ExportResult exportPng(const QString& file);
  ExportResult exportPdf(const QString& file);
  // Asks for a printer and prints the control; false when cancelled or failed.
  bool print(QWidget* dialogParent = nullptr);

  // Runs tool steps, comma-separated, positions in percent of Grafik's width: "box=A:B" (a box
  // zoom), "wheel=X:STEPS", "band=A:B" (a box being dragged), "ruler=X", "reference=X", "back",
  // "whole". For screenshots and
  // scripted demonstrations; false with a message on a step it cannot read.
  bool runSteps(const QString& steps, QString* error = nullptr);

  // The chart's context menu (back, whole span, exports, print), owned by `parent`.
  QMenu* createContextMenu(QWidget* parent);

 signals:
  // An export or print failed; the message names the file and the reason. Interactive exports
  // from the context menu also show it in a message box.
  void exportFailed(const QString& message);
  // An export or print succeeded: the file written (empty for a printer).
  void exported(const QString& file);

 private:
  ExportResult reported(ExportResult r);
  void exportWithDialog(const QString& title, const QString& filter, const QString& suffix,
                        ExportResult (ChartTools::*run)(const QString&));

  QPointer<TrendWidget> widget_;
  QPointer<TrendReadout> readout_;
  ChartNavigator* navigator_ = nullptr;
  ViewHistory* history_ = nullptr;
  ChartInteraction* interaction_ = nullptr;
};

}  // namespace vorel

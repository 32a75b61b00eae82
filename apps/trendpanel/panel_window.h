#pragma once
#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "panel_view.h"
#include "qt/chart_tools.h"
#include "qt/store_ranges.h"
#include "qt/trend_legend.h"
#include "qt/trend_widget.h"

class QAction;
class QDockWidget;
class QLabel;
class QSettings;
class QTimer;
class SettingsPanel;

// How the window starts: the view to show and the screen it must fit.
struct PanelSetup {
  PanelView view;
  QString storeName;  // for the title and the messages
  // The resolution class whose screen the window must fit (800, 1024 or 1280).
  int resolution = 1280;
  // Bound the window by the real screen too (not for screenshots of another class's screen).
  bool fitScreen = true;
  // Save the view in the panel's settings on closing (not for screenshots).
  bool keepLastView = false;
  // Notes from loading the view, shown in the status line.
  QStringList notes;
  // Following: how often the store is looked at, and after how long without a new row the
  // panel says that nothing records.
  int watchMs = 5000;
  int quietAfterMs = 120000;
};

// The operator panel: the chart with its legend, the settings in a drawer beside it, the
// exports and views in the menus, a badge that says whether the chart follows the recording.
class PanelWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit PanelWindow(const PanelSetup& setup, QWidget* parent = nullptr);

  vorel::TrendWidget* trend() const { return trend_; }
  vorel::ChartTools* tools() const { return tools_; }
  vorel::TrendLegend* legend() const { return legend_; }
  SettingsPanel* settingsPanel() const { return settings_; }
  // The legend and the settings: docked beside the chart, or over it on the smallest screens.
  QWidget* drawer() const { return drawer_; }
  QLabel* badge() const { return badge_; }
  // Writes the settings into the control and switches it on (a reload).
  void applyAndStart();
  // The last reload failed (the control's message, or no closing event).
  bool loadFailed() const { return loadFailed_; }
  QString statusText() const;
  // The view as the operator sees it now (settings, chart window, window geometry).
  PanelView currentView() const;
  // Loads a view into the settings and applies it; what it names and the store lacks is dropped
  // and said in the status line.
  void showView(const PanelView& view);
  // Keeps the view as the last one in the panel's settings (when the setup asks for it); closing
  // the window does this too.
  void keepView();
  // Looks at the store once, as the watch timer does: new rows, a shift change.
  void watchStore();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildDrawer(QWidget* central);
  void buildBars();
  void connectSignals();
  void configureWidget();
  void showDrawer(bool on);
  void placeDrawer();
  void buildMenus();
  void buildShortcuts();
  void readStore();
  void trendChanged(int nummer);
  void updateBadge();
  void setStatus(const QString& text);
  void exportTo(const QString& kind);
  void saveViewAs();
  void loadViewFile();
  void fitTo(const PanelSetup& setup);
  QStringList reconcile(PanelView& view) const;

  vorel::TrendWidget* trend_ = nullptr;
  vorel::ChartTools* tools_ = nullptr;
  vorel::TrendLegend* legend_ = nullptr;
  SettingsPanel* settings_ = nullptr;
  QWidget* drawer_ = nullptr;
  QDockWidget* dock_ = nullptr;
  QAction* drawerAction_ = nullptr;
  QLabel* badge_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* watch_ = nullptr;
  PanelSetup setup_;
  PanelView applied_;
  std::vector<vorel::ShiftHeader> shifts_;
  std::array<vorel::TrendLabel, 5> labels_{};
  bool storeRead_ = false;
  bool started_ = false;
  bool loadFailed_ = false;
  bool loading_ = false;
  QString failureReason_;       // of the last failed load, as the widget gave it
  bool pendingWindow_ = false;  // the view's chart window waits for the first load
  // Following: the running shift's identity and last row as last seen, and since when unchanged.
  QString runningIdentity_;
  int lastRow_ = -1;
  QElapsedTimer sinceNewRow_;
  bool quiet_ = false;
};

#pragma once
#include <QMainWindow>
#include <QString>
#include <array>

#include "qt/chart_tools.h"
#include "qt/trend_legend.h"
#include "qt/trend_widget.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

// What the panel shows and how it sets up the control.
struct PanelSettings {
  int mode = 1;
  int shift = 1;
  int maxSchichten = 4;
  int referenceTrend = 1;
  QString network = QStringLiteral("L1");
  int span = 0;  // 0: the default of the mode
  // The resolution class whose screen the window must fit (800, 1024 or 1280).
  int resolution = 1280;
  // Bound the window by the real screen too (not for screenshots of another class's screen).
  bool fitScreen = true;
};

// The operator panel: the control on the left, the host's settings beside it.
class PanelWindow : public QMainWindow {
 public:
  explicit PanelWindow(const PanelSettings& settings, QWidget* parent = nullptr);

  vorel::TrendWidget* trend() const { return trend_; }
  vorel::ChartTools* tools() const { return tools_; }
  // Writes the settings into the control and switches it on (a reload).
  void applyAndStart();
  // The last reload failed (the control's message, or no closing event).
  bool loadFailed() const { return loadFailed_; }
  QString statusText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct TrendRow {
    QCheckBox* trendAktiv = nullptr;
    QPushButton* farbe = nullptr;
    QDoubleSpinBox* min = nullptr;
    QDoubleSpinBox* max = nullptr;
    QColor color;
  };
  QWidget* buildSidePanel(const PanelSettings& settings);
  void modeChanged(int mode);
  void setRowColor(TrendRow& row, const QColor& color);
  void takeRangesFromStore(const QString& network, int shift);
  void fitTo(const PanelSettings& settings);

  vorel::TrendWidget* trend_ = nullptr;
  vorel::ChartTools* tools_ = nullptr;
  QComboBox* mode_ = nullptr;
  QSpinBox* shift_ = nullptr;
  QSpinBox* span_ = nullptr;
  QSpinBox* faktor_ = nullptr;
  QLineEdit* format_ = nullptr;
  QSpinBox* referenceTrend_ = nullptr;
  QSpinBox* maxSchichten_ = nullptr;
  QLineEdit* network_ = nullptr;
  QLabel* status_ = nullptr;
  QCheckBox* mitlaufen_ = nullptr;
  QScrollArea* side_ = nullptr;
  bool loadFailed_ = false;
  bool loading_ = false;
  bool rangesTaken_ = false;
  std::array<TrendRow, 5> rows_;
};

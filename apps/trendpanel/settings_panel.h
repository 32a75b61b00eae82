#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "panel_view.h"
#include "qt/store_ranges.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

// The panel's side panel in the operator's words: what to show (mode, shift, span, following),
// the trends (shown, colour, range), and the advanced settings folded away. Changes that need a
// reload wait for Apply and say so; a trend's box, colour and range take effect at once, as a
// click on its legend entry does.
class SettingsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPanel(QWidget* parent = nullptr);

  // Fills the controls from a view; nothing is pending afterwards.
  void setView(const PanelView& view);
  PanelView view() const;

  // The store's shifts for the picker; the shift `number` (or with `identity`) is selected.
  void setShifts(const std::vector<vorel::ShiftHeader>& shifts, int number, const QString& identity);
  // Names and units from the store label the trend boxes.
  void setTrendLabels(const std::array<vorel::TrendLabel, 5>& labels);
  // A range for each trend the view does not fix.
  void setTrendRange(int nummer, double min, double max);
  // The trend was switched elsewhere (the legend): the box follows without a change of its own.
  void showTrendActive(int nummer, bool active);
  // What the follow box adds, for example that nothing has recorded for a while.
  void setFollowNote(const QString& note);

  bool pending() const { return pending_; }
  void setPending(bool pending);
  bool advancedShown() const;
  QPushButton* applyButton() const { return apply_; }

 protected:
  // Sizes are only right once the style has polished the controls.
  void showEvent(QShowEvent* event) override;

 signals:
  void applyRequested();
  // A trend's box, colour or range changed: the chart shows it at once.
  void trendChanged(int nummer);
  void followChanged(bool on);

 private:
  struct Row {
    QCheckBox* active = nullptr;
    QPushButton* color = nullptr;
    QDoubleSpinBox* min = nullptr;
    QDoubleSpinBox* max = nullptr;
    QColor shown;
    QString name;
    bool rangeSet = false;
  };
  QWidget* buildShow();
  QWidget* buildTrends();
  QWidget* buildAdvanced();
  void modeChanged(int mode);
  void setRowColor(Row& row, const QColor& color);
  void changed();
  void fitWidth();

  QComboBox* mode_ = nullptr;
  QLabel* shiftLabel_ = nullptr;
  QComboBox* shift_ = nullptr;
  QLabel* spanLabel_ = nullptr;
  QSpinBox* span_ = nullptr;
  QCheckBox* follow_ = nullptr;
  QLabel* followNote_ = nullptr;
  QToolButton* advancedToggle_ = nullptr;
  QWidget* advanced_ = nullptr;
  QComboBox* reference_ = nullptr;
  QSpinBox* faktor_ = nullptr;
  QLineEdit* format_ = nullptr;
  QSpinBox* maxSchichten_ = nullptr;
  QLineEdit* network_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* scroll_ = nullptr;
  QLabel* pendingNote_ = nullptr;
  QPushButton* apply_ = nullptr;
  std::array<Row, 5> rows_;
  int shownMode_ = 1;
  bool filling_ = false;
  bool pending_ = false;
};

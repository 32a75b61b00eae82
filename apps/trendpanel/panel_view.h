#pragma once
#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class QSettings;

// Everything an operator set up in the panel, as a view that can be saved and loaded again: in
// the panel's settings (the last view and named views) or in a view file.
struct TrendView {
  bool active = true;
  QColor color;
  double min = 0;
  double max = 0;
  bool rangeSet = false;  // else the range comes from the store
  QString name;           // the trend's name when saved, to see whether the store still has it
};

struct PanelView {
  QString store;  // empty: keep the panel's store
  QString network = QStringLiteral("L1");
  int mode = 1;
  int shift = 1;
  QString shiftIdentity;  // the header's identity of that shift, which survives renumbering
  int span = 0;           // 0: the default of the mode
  int referenceTrend = 1;
  int maxSchichten = 4;
  int faktor = 0;  // 0: the default of the mode
  QString format;  // empty: the default of the mode
  bool follow = true;
  std::array<TrendView, 5> trends;
  double windowStart = 0, windowWidth = 100;  // the chart's window in percent
  // The readout's ruler and reference ruler, in percent of the chart's width; none: not shown.
  std::optional<double> ruler, reference;
  bool drawerOpen = true;
  QByteArray geometry;  // the window's, from QWidget::saveGeometry
};

inline constexpr int kViewVersion = 1;

QByteArray viewToJson(const PanelView& view);
// The view a file's text holds, or nothing with the reason (damaged, newer version, not a view).
std::optional<PanelView> viewFromJson(const QByteArray& json, QString* error);

// A view file: read or written whole; false or nothing with a message that names the file.
std::optional<PanelView> readViewFile(const QString& file, QString* error);
bool writeViewFile(const PanelView& view, const QString& file, QString* error);

// The panel's settings: the view it had when it closed, and views saved by name.
std::optional<PanelView> lastView(QSettings& settings, QString* error);
void storeLastView(QSettings& settings, const PanelView& view);
QStringList viewNames(QSettings& settings);
std::optional<PanelView> namedView(QSettings& settings, const QString& name, QString* error);
void storeNamedView(QSettings& settings, const QString& name, const PanelView& view);

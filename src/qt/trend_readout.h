#pragma once
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorel {

class Trend;
class TrendSamples;
class TrendWidget;

// The value readout: one or two vertical rulers over Grafik and, beside them, the time at the
// ruler in the labels' format and each active trend's value there, in the trend's colour. It is
// a transparent child widget lying over Grafik; it paints only itself, so moving a ruler never
// touches the chart's raster or redraws a curve. It also shows the band of a box zoom.
class TrendReadout : public QWidget {
  Q_OBJECT
 public:
  explicit TrendReadout(TrendWidget* widget);
  ~TrendReadout() override;

  // Ruler positions are pixels of Grafik from its left edge.
  void showRuler(double x);
  // A second ruler to compare with; the readout then shows the differences to it.
  void setReference(std::optional<double> x);
  void hideRulers();
  std::optional<double> rulerX() const { return ruler_; }
  std::optional<double> referenceX() const { return reference_; }

  struct TrendValue {
    int nummer = 0;
    bool found = false;  // false before the trend's first sample
    std::int32_t entry = 0;
    double value = 0.0;
    std::int16_t status = 0;
    double zeitpunkt = 0.0;
  };
  struct Reading {
    double percent = 0.0;            // of the full span
    double position = 0.0;           // Sekunden or Takte
    QString time;                    // as the time labels write it
    std::vector<TrendValue> values;  // active trends, ascending
  };
  // What the ruler (or the reference ruler) reads now; empty without a ruler or a plotted chart.
  std::optional<Reading> reading() const;
  std::optional<Reading> referenceReading() const;
  // The readout's lines as painted: the time, then one per active trend.
  QStringList lines() const;

  // The band of a box being dragged, between two pixels of Grafik; empty hides it.
  void setBand(std::optional<std::pair<double, double>> band);
  std::optional<std::pair<double, double>> band() const { return band_; }

  TrendSamples& samples() { return *samples_; }

  // Text of a value as the readout and the legend show it.
  static QString valueText(double v);
  // "Schichtbeginn", "Fehler 57" or "" for a sample that carries its value.
  static QString statusText(std::int16_t status);
  // The same in the words of the explained marks: "Wertfehler 57", "Zeilenfehler 66",
  // "Schichtbeginn Frühschicht 14.05.".
  static QString markText(const Trend& trend, std::int16_t status, double zeitpunkt);

 signals:
  void rulersChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Reading> readAt(std::optional<double> x) const;
  const QPixmap& readoutBox();
  void placeOverGrafik();
  void refresh();

  QPointer<TrendWidget> widget_;
  std::unique_ptr<TrendSamples> samples_;
  std::optional<double> ruler_;
  std::optional<double> reference_;
  std::optional<std::pair<double, double>> band_;
  // The readout box as last painted, and what it was painted from.
  struct Box;
  std::unique_ptr<Box> box_;
};

// A trend's name for people: TrendName on one line and cut to kMaxLabelChars characters, or
// "Trend n" when none is set; its unit the same way.
constexpr int kMaxLabelChars = 40;
constexpr int kMaxUnitChars = 12;
QString trendLabel(TrendWidget& widget, int nummer);
QString trendUnit(TrendWidget& widget, int nummer);
// "Name [unit]", or the name alone for a trend without a unit.
QString trendLabelWithUnit(TrendWidget& widget, int nummer);

}  // namespace vorel

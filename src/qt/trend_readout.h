#pragma once
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "qt/trend_samples.h"

namespace vorel {

class TrendWidget;

// The value readout: one or two vertical rulers over Grafik and, beside them, the time at the
// ruler in the labels' format and each active trend's value there, in the trend's colour. It is
// a transparent child widget lying over Grafik; it paints only itself, so moving a ruler never
// touches the chart's raster or redraws a curve. It also shows the band of a box zoom.
class TrendReadout : public QWidget {
  Q_OBJECT
 public:
  explicit TrendReadout(TrendWidget* widget);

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
    double wert = 0.0;
    std::int16_t status = 0;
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

  TrendSamples& samples() { return samples_; }

  // Text of a value as the readout and the legend show it.
  static QString valueText(double v);
  // "Schichtbeginn", "Fehler 57" or "" for a sample that carries its value.
  static QString statusText(std::int16_t status);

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
  mutable TrendSamples samples_;
  std::optional<double> ruler_;
  std::optional<double> reference_;
  std::optional<std::pair<double, double>> band_;
  // The readout box as last painted, and what it was painted from.
  struct BoxKey {
    double ruler = 0.0, reference = 0.0;
    std::uint64_t generation = 0;
    double anfang = 0.0, breite = 0.0;
    std::int16_t mode = 0;
    FixedArray<Boolean, 1, 5> aktiv;
    bool operator==(const BoxKey& o) const {
      return ruler == o.ruler && reference == o.reference && generation == o.generation &&
             anfang == o.anfang && breite == o.breite && mode == o.mode &&
             std::equal(aktiv.begin(), aktiv.end(), o.aktiv.begin());
    }
  };
  struct Box {
    BoxKey key;
    QPixmap pixmap;
  };
  std::optional<Box> box_;
};

// A trend's name for people: TrendName, or "Trend n" when none is set.
QString trendLabel(TrendWidget& widget, int nummer);

}  // namespace vorel

#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

class QLabel;

namespace vorel {

class TrendReadout;
class TrendSamples;
class TrendWidget;

// The legend that an application places beside the control: per trend its colour, name and
// unit, the value at the readout's ruler (or the newest value), and the minimum, maximum and
// mean of the samples in the visible window. A click on an entry switches the trend on or off
// through TrendAktiv and redraws the chart; a click on its colour swatch chooses it as the trend
// whose scale the value axis shows (SkalaTrend), and a second click gives the axis back to the
// reference trend. While the marks are explained (MarkenStil), a key of them follows the entries.
class TrendLegend : public QWidget {
  Q_OBJECT
 public:
  explicit TrendLegend(TrendWidget* widget, QWidget* parent = nullptr);
  ~TrendLegend() override;

  // The readout whose ruler the values follow; without one the newest values are shown.
  void setReadout(TrendReadout* readout);
  // Switches trend 1 to 5 on or off, as a click on its entry does.
  void toggle(int nummer);
  // Chooses trend 1 to 5 for the value axis, or gives it back when it was chosen already, as a
  // click on its swatch does.
  void chooseScale(int nummer);
  // The key of the marks (hidden while they are the control's own).
  QWidget* markKey() const { return markKey_; }

  // The texts of an entry (for tests and screenshots): name and unit, value, window summary.
  QString nameText(int nummer) const;
  QString valueText(int nummer) const;
  QString summaryText(int nummer) const;
  QWidget* entry(int nummer) const;

  // Reads the control again (done by itself after every call into the control).
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QWidget* frame = nullptr;
    QLabel* swatch = nullptr;
    QLabel* name = nullptr;
    QLabel* value = nullptr;
    QLabel* summary = nullptr;
    QColor shownColor;
  };
  void refreshValues();
  void buildMarkKey();

  QPointer<TrendWidget> widget_;
  QPointer<TrendReadout> readout_;
  std::array<Entry, 5> entries_;
  QWidget* markKey_ = nullptr;
  std::unique_ptr<TrendSamples> samples_;
  // The window and store the summaries were computed for.
  struct SummaryKey {
    std::uint64_t generation = ~0ull;
    double windowStart = 0.0, windowWidth = 0.0;
    std::int16_t mode = 0;
    std::array<std::int32_t, 5> zeiger{};
    friend bool operator==(const SummaryKey&, const SummaryKey&) = default;
  } summaryKey_;
};

}  // namespace vorel

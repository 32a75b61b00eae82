#pragma once
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <vector>

namespace vorel {

class ChartNavigator;
class TrendWidget;

// The windows the chart has shown, for going back. Every window that the control draws is
// recorded, whoever changed it (a button, a zoom click, a direct tool, the host, a reload): a
// window counts once the redraw for it has finished and differs from the one shown before. Each
// is kept with the times (or cycles) at its ends, so that going back after the span has grown
// under live following returns to what the operator saw, not to a share of the new span; a
// window that moved onto the same times, or stayed at the newest end with its width, is the
// same view.
class ViewHistory : public QObject {
  Q_OBJECT
 public:
  struct Window {
    double windowStart = 0.0;
    double windowWidth = 0.0;
    // The positions (Sekunden or Takte) at the window's ends, where the axis could map them.
    bool mapped = false;
    bool cycles = false;
    double from = 0.0, to = 0.0;
    friend bool operator==(const Window&, const Window&) = default;
  };
  static constexpr std::size_t kDepth = 64;

  ViewHistory(TrendWidget* widget, ChartNavigator* navigator, QObject* parent);

  bool canGoBack() const { return !back_.empty(); }
  // Shows the window shown before the current one; false when there is none or it cannot be
  // shown now (the control is busy), in which case the history stays as it was.
  bool back();
  // The whole span (0, 100), recorded like any other change.
  bool wholeSpan();
  const std::vector<Window>& earlier() const { return back_; }
  Window current() const { return current_; }

 signals:
  void changed();

 private:
  void observe();
  Window windowNow() const;
  static bool sameView(const Window& a, const Window& b);

  QPointer<TrendWidget> widget_;
  ChartNavigator* navigator_;
  std::vector<Window> back_;
  Window current_;
  bool haveCurrent_ = false;
  bool restoring_ = false;
  std::uint64_t drawnGeneration_ = ~0ull;
};

}  // namespace vorel

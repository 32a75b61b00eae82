#pragma once
#include <QObject>
#include <QPointer>

#include "qt/chart_axis.h"

namespace vorel {

class TrendWidget;

// Changes the visible window on behalf of the direct tools (box, wheel, pan, pinch, keys,
// history). Every change is written into ScalaXAnfang and ScalaXBreite and drawn through the
// control's redraw sequence (BildZeigen), and only what the buttons would allow is done: zooming
// in while ZoomPlus is enabled and not below the 22 units at which it is disabled, zooming out
// while ZoomMinus is enabled and not past the whole span, and never outside 0 to 100, so the
// window is one that the redraw's own clamping leaves unchanged. Nothing happens while the
// control is busy (its buttons are disabled then) or not started.
class ChartNavigator : public QObject {
  Q_OBJECT
 public:
  ChartNavigator(TrendWidget* widget, QObject* parent);

  // The axis as the control holds it now; empty when nothing can be navigated.
  std::optional<ChartAxis> axis() const;

  // Each returns true when the window changed. Pixel positions are Grafik's, from its left edge.
  bool zoomToPixels(double x1, double x2);
  // factor > 1 zooms in, < 1 out; the position under x stays where it is.
  bool zoomAbout(double x, double factor);
  // Moves the content by dx pixels (to the right for dx > 0), as a drag does.
  bool panPixels(double dx);
  // A window in percent, clamped as above.
  bool showWindow(double windowStart, double windowWidth);
  bool showWholeSpan();
  // A window the chart showed before, as it was (the zoom limits do not apply; 0 to 100 does).
  bool restoreWindow(double windowStart, double windowWidth);

  // Views that hold still, off by default: when the span under an unchanged window changes (live
  // following, a refresh), a zoomed window is moved back onto the times or cycles it showed, and
  // a window that touched the span's newest end keeps its width and stays at that end. The whole
  // span stays whole.
  void setHoldStill(bool on);
  bool holdStill() const { return holdStill_; }

 signals:
  // The window was changed by one of the calls above.
  void windowChanged(double windowStart, double windowWidth);

 private:
  bool apply(const ChartAxis& a, double windowStart, double windowWidth);
  void followSpan();

  QPointer<TrendWidget> widget_;
  bool holdStill_ = false;
  bool adjusting_ = false;
  // The window last drawn: in percent, and the positions at its ends as that axis mapped them.
  struct Shown {
    bool valid = false;
    bool cycles = false;
    double windowStart = 0.0, windowWidth = 0.0;
    double from = 0.0, to = 0.0;
  } shown_;
};

}  // namespace vorel

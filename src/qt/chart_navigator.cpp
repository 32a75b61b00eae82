/*
 * Computes a new visible window, in percent of the whole span, and has the widget draw it. The
 * pixel-based calls convert their input through ChartAxis and pass the result to showWindow, which
 * applies the zoom limits; restoreWindow leaves those out. Both end in apply, which clamps to 0 to
 * 100, writes start and width, redraws and emits windowChanged. A false result means that nothing
 * was changed.
 */
#include "qt/chart_navigator.h"

#include <algorithm>
#include <cmath>

#include "qt/trend_widget.h"

namespace vorel {

namespace {
bool canZoomIn(const Trend& t, const ChartAxis& a) {
  return t.ZoomPlus.enabled() != 0 && !a.zoomInBlocked() && a.windowWidth() > a.narrowestWidth();
}
}  // namespace

ChartNavigator::ChartNavigator(TrendWidget* widget, QObject* parent) : QObject(parent), widget_(widget) {}

// The common gate of the navigating calls: an empty result makes them return false before they
// touch the widget.
std::optional<ChartAxis> ChartNavigator::axis() const {
  if (!widget_ || widget_->trend().busy() || widget_->trend().Grafik.visible() == 0) return std::nullopt;
  return ChartAxis::of(widget_->trend());
}

bool ChartNavigator::showWindow(double windowStart, double windowWidth) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(windowStart) || !std::isfinite(windowWidth) || windowWidth <= 0.0) return false;
  Trend& t = widget_->trend();
  const double current = a->windowWidth();
  if (windowWidth < current) {
    if (t.ZoomPlus.enabled() == 0 || a->zoomInBlocked()) {
      // If zooming in is not allowed, the width stays but the requested start is still used, so
      // the call becomes a pan.
      windowWidth = current;
    } else {
      // The outer min matters when the window is already below the limit: with a limit of 10, a
      // current width of 8 and 5 requested, it stays at 8 instead of growing to 10.
      windowWidth = std::min(current, std::max(windowWidth, a->narrowestWidth()));
    }
  } else if (windowWidth > current) {
    windowWidth = t.ZoomMinus.enabled() != 0 ? std::min(windowWidth, 100.0) : current;
  }
  return apply(*a, windowStart, windowWidth);
}

bool ChartNavigator::restoreWindow(double windowStart, double windowWidth) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(windowStart) || !std::isfinite(windowWidth) || windowWidth <= 0.0) return false;
  return apply(*a, windowStart, windowWidth);
}

bool ChartNavigator::apply(const ChartAxis& a, double windowStart, double windowWidth) {
  // The redraw's clamping, in its order; the result is left as it is by it.
  if (windowStart + windowWidth > 100.0) windowStart = 100.0 - windowWidth;
  if (windowWidth > 100.0) windowWidth = 100.0;
  if (windowStart < 0.0) windowStart = 0.0;
  // An unchanged window causes no redraw and no signal.
  if (windowStart == a.windowStart() && windowWidth == a.windowWidth()) return false;
  widget_->setScalaXAnfang(windowStart);
  // widget_ is a QPointer and is tested again after each call, so the remaining steps are skipped
  // if the widget has gone in the meantime.
  if (widget_) widget_->setScalaXBreite(windowWidth);
  if (widget_) widget_->BildZeigen(true);
  if (widget_) emit windowChanged(widget_->scalaXAnfang(), widget_->scalaXBreite());
  return true;
}

bool ChartNavigator::zoomToPixels(double x1, double x2) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(x1) || !std::isfinite(x2) || !canZoomIn(widget_->trend(), *a)) return false;
  const double w = a->widthPixels();
  const double left = std::clamp(std::min(x1, x2), 0.0, w), right = std::clamp(std::max(x1, x2), 0.0, w);
  if (right - left < 1.0) return false;  // a box without width selects nothing
  const double windowStart = a->percentAt(left), windowEnd = a->percentAt(right);
  const double windowWidth = windowEnd - windowStart;
  // Kept at the narrowest window, the box's centre stays in view.
  const double shown = std::max(windowWidth, std::min(a->windowWidth(), a->narrowestWidth()));
  // A box from 48 to 52 percent with a narrowest width of 10 gives a start of 48 + (4 - 10) / 2 =
  // 45, so 50 remains the centre.
  return showWindow(windowStart + (windowWidth - shown) / 2.0, shown);
}

bool ChartNavigator::zoomAbout(double x, double factor) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(x) || !std::isfinite(factor) || factor <= 0.0) return false;
  if (factor > 1.0 ? !canZoomIn(widget_->trend(), *a) : widget_->trend().ZoomMinus.enabled() == 0)
    return false;
  const double w = a->widthPixels();
  x = std::clamp(x, 0.0, w);
  const double p = a->percentAt(x);
  double windowWidth = a->windowWidth() / factor;
  // Limited here as well as in showWindow, because the start below is computed from the width; a
  // later correction would shift the position under x.
  if (factor > 1.0 && !a->zoomInBlocked()) windowWidth = std::max(windowWidth, a->narrowestWidth());
  if (factor < 1.0) windowWidth = std::min(windowWidth, 100.0);
  // With a start of 20, a width of 40 and x at a quarter of the width, p is 30; factor 2 gives a
  // width of 20 and a start of 30 - 0.25 * 20 = 25.
  return showWindow(p - x / w * windowWidth, windowWidth);
}

bool ChartNavigator::panPixels(double dx) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(dx)) return false;
  // Pixels to percent: 200 of 800 pixels in a window 40 wide are 10, and content moving right
  // lowers the start by that much.
  const double shift = dx / a->widthPixels() * a->windowWidth();
  return showWindow(a->windowStart() - shift, a->windowWidth());
}

bool ChartNavigator::showWholeSpan() {
  // Still subject to the limits: with ZoomMinus disabled the width stays and the window only moves
  // to the start.
  return showWindow(0.0, 100.0);
}

}  // namespace vorel

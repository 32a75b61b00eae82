/*
 * Moves and resizes the chart's visible window, given in percent of the full span. Zooming and
 * panning by pixels are converted to such a window and go through showWindow(), which limits the
 * width to what the control permits, then through apply(), which clamps, redraws and signals. When
 * holding still is on, each sync of the widget also compares the span with the remembered one and
 * moves the window so that it keeps showing the same positions.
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

ChartNavigator::ChartNavigator(TrendWidget* widget, QObject* parent) : QObject(parent), widget_(widget) {
  connect(widget, &TrendWidget::modelsSynced, this, &ChartNavigator::followSpan);
}

// Forgetting the remembered window makes the next followSpan() only record the present one, so
// switching this on moves nothing.
void ChartNavigator::setHoldStill(bool on) {
  holdStill_ = on;
  shown_.valid = false;
  followSpan();
}

void ChartNavigator::followSpan() {
  // A sync in the middle of the control's work shows half a picture: the finished one decides.
  if (!holdStill_ || adjusting_ || !widget_ || widget_->trend().busy()) return;
  const std::optional<ChartAxis> a = axis();
  if (!a || a->fullSpan() <= 0.0) {
    shown_.valid = false;
    return;
  }
  // The old state is copied before remember() overwrites it, so every early return below already
  // leaves the new state as the base for the next sync.
  const Shown before = shown_;
  const auto remember = [&] {
    const std::optional<ChartAxis> now = axis();
    if (!now) return;
    shown_ = {true,
              now->cycles(),
              now->windowStart(),
              now->windowWidth(),
              now->positionAt(now->windowStart()),
              now->positionAt(now->windowStart() + now->windowWidth())};
  };
  remember();
  // Only a span that changed under the same window moves it: a window the operator or the host
  // chose stays as chosen.
  if (!before.valid || before.cycles != a->cycles() || before.windowStart != a->windowStart() ||
      before.windowWidth != a->windowWidth())
    return;
  if (before.from == shown_.from && before.to == shown_.to) return;
  if (before.windowStart <= 0.0 && before.windowWidth >= 100.0) return;
  // The remembered positions are read on the new span: a window of 20 to 40 percent showing 200 to
  // 400 of 0 to 1000 becomes 10 to 20 when the span grows to 2000.
  double start = a->percentOf(before.from), end = a->percentOf(before.to);
  // A window at the right end stays there and keeps its length: 80 to 100 percent of 1000 becomes
  // 90 to 100 of 2000.
  if (before.windowStart + before.windowWidth >= 100.0 - 1e-9) {
    end = 100.0;
    start = end - (before.to - before.from) / a->fullSpan() * 100.0;
  }
  // The redraw can cause another sync; the flag keeps that from entering here again before the new
  // window is remembered.
  adjusting_ = true;
  restoreWindow(start, end - start);
  adjusting_ = false;
  remember();
}

// Gives nothing while the control works or Grafik is hidden, which makes the callers refuse their
// request.
std::optional<ChartAxis> ChartNavigator::axis() const {
  if (!widget_ || widget_->trend().busy() || widget_->trend().Grafik.visible() == 0) return std::nullopt;
  return ChartAxis::of(widget_->trend());
}

// A width the control does not permit is replaced by the present one, so the request still moves
// the window. False also means that nothing changed.
bool ChartNavigator::showWindow(double windowStart, double windowWidth) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(windowStart) || !std::isfinite(windowWidth) || windowWidth <= 0.0) return false;
  Trend& t = widget_->trend();
  const double current = a->windowWidth();
  if (windowWidth < current) {
    if (t.ZoomPlus.enabled() == 0 || a->zoomInBlocked()) {
      windowWidth = current;
    } else {
      // A window already below the limit is not widened by a request to narrow it: with 0.5 shown
      // and a limit of 1, asking for 0.2 keeps 0.5.
      windowWidth = std::min(current, std::max(windowWidth, a->narrowestWidth()));
    }
  } else if (windowWidth > current) {
    windowWidth = t.ZoomMinus.enabled() != 0 ? std::min(windowWidth, 100.0) : current;
  }
  return apply(*a, windowStart, windowWidth);
}

// Leaves out the zoom permissions, so a window can be put back even while the zoom buttons are
// disabled.
bool ChartNavigator::restoreWindow(double windowStart, double windowWidth) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(windowStart) || !std::isfinite(windowWidth) || windowWidth <= 0.0) return false;
  return apply(*a, windowStart, windowWidth);
}

// The order matters: start 60 with width 120 first becomes start -20, then width 100, then start
// 0. The signal carries the values read back after the redraw, not those requested.
bool ChartNavigator::apply(const ChartAxis& a, double windowStart, double windowWidth) {
  // The redraw's clamping, in its order; the result is left as it is by it.
  if (windowStart + windowWidth > 100.0) windowStart = 100.0 - windowWidth;
  if (windowWidth > 100.0) windowWidth = 100.0;
  if (windowStart < 0.0) windowStart = 0.0;
  if (windowStart == a.windowStart() && windowWidth == a.windowWidth()) return false;
  widget_->setScalaXAnfang(windowStart);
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
  // With a limit of 1, a box from 10 to 10.4 becomes 9.7 to 10.7, still centred on 10.2.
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
  // Limited here as well, because the start below is computed from the width; a later correction
  // in showWindow() would shift the point under x.
  if (factor > 1.0 && !a->zoomInBlocked()) windowWidth = std::max(windowWidth, a->narrowestWidth());
  if (factor < 1.0) windowWidth = std::min(windowWidth, 100.0);
  // Keeps the percent under x in place: in a window of 40 to 60, a quarter from the left is 45,
  // and factor 2 gives 42.5 to 52.5.
  return showWindow(p - x / w * windowWidth, windowWidth);
}

// A positive dx moves the picture right and so the window left: 80 of 800 pixels at width 20 takes
// start 40 to 38.
bool ChartNavigator::panPixels(double dx) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(dx)) return false;
  const double shift = dx / a->widthPixels() * a->windowWidth();
  return showWindow(a->windowStart() - shift, a->windowWidth());
}

bool ChartNavigator::showWholeSpan() {
  return showWindow(0.0, 100.0);
}

}  // namespace vorel

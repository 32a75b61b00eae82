#include "qt/chart_navigator.h"

#include <algorithm>
#include <cmath>

#include "qt/trend_widget.h"

namespace vorel {

namespace {
bool canZoomIn(const Trend& t, const ChartAxis& a) {
  return t.ZoomPlus.enabled() != 0 && !a.zoomInBlocked() && a.breite() > a.narrowestBreite();
}
}  // namespace

ChartNavigator::ChartNavigator(TrendWidget* widget, QObject* parent) : QObject(parent), widget_(widget) {}

std::optional<ChartAxis> ChartNavigator::axis() const {
  if (!widget_ || widget_->trend().busy() || widget_->trend().Grafik.visible() == 0) return std::nullopt;
  return ChartAxis::of(widget_->trend());
}

bool ChartNavigator::showWindow(double anfang, double breite) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(anfang) || !std::isfinite(breite) || breite <= 0.0) return false;
  Trend& t = widget_->trend();
  const double current = a->breite();
  if (breite < current) {
    if (t.ZoomPlus.enabled() == 0 || a->zoomInBlocked()) {
      breite = current;
    } else {
      breite = std::min(current, std::max(breite, a->narrowestBreite()));
    }
  } else if (breite > current) {
    breite = t.ZoomMinus.enabled() != 0 ? std::min(breite, 100.0) : current;
  }
  return apply(*a, anfang, breite);
}

bool ChartNavigator::restoreWindow(double anfang, double breite) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(anfang) || !std::isfinite(breite) || breite <= 0.0) return false;
  return apply(*a, anfang, breite);
}

bool ChartNavigator::apply(const ChartAxis& a, double anfang, double breite) {
  // The redraw's clamping, in its order; the result is left as it is by it.
  if (anfang + breite > 100.0) anfang = 100.0 - breite;
  if (breite > 100.0) breite = 100.0;
  if (anfang < 0.0) anfang = 0.0;
  if (anfang == a.anfang() && breite == a.breite()) return false;
  widget_->setScalaXAnfang(anfang);
  if (widget_) widget_->setScalaXBreite(breite);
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
  const double anfang = a->percentAt(left), ende = a->percentAt(right);
  const double breite = ende - anfang;
  // Kept at the narrowest window, the box's centre stays in view.
  const double shown = std::max(breite, std::min(a->breite(), a->narrowestBreite()));
  return showWindow(anfang + (breite - shown) / 2.0, shown);
}

bool ChartNavigator::zoomAbout(double x, double factor) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(x) || !std::isfinite(factor) || factor <= 0.0) return false;
  if (factor > 1.0 ? !canZoomIn(widget_->trend(), *a) : widget_->trend().ZoomMinus.enabled() == 0)
    return false;
  const double w = a->widthPixels();
  x = std::clamp(x, 0.0, w);
  const double p = a->percentAt(x);
  double breite = a->breite() / factor;
  if (factor > 1.0 && !a->zoomInBlocked()) breite = std::max(breite, a->narrowestBreite());
  if (factor < 1.0) breite = std::min(breite, 100.0);
  return showWindow(p - x / w * breite, breite);
}

bool ChartNavigator::panPixels(double dx) {
  const std::optional<ChartAxis> a = axis();
  if (!a || !std::isfinite(dx)) return false;
  const double shift = dx / a->widthPixels() * a->breite();
  return showWindow(a->anfang() - shift, a->breite());
}

bool ChartNavigator::showWholeSpan() {
  return showWindow(0.0, 100.0);
}

}  // namespace vorel

#include "qt/view_history.h"

#include <cmath>

#include "qt/chart_navigator.h"
#include "qt/trend_widget.h"

namespace vorel {

ViewHistory::ViewHistory(TrendWidget* widget, ChartNavigator* navigator, QObject* parent)
    : QObject(parent), widget_(widget), navigator_(navigator) {
  connect(widget, &TrendWidget::modelsSynced, this, &ViewHistory::observe);
  observe();
}

namespace {
bool near(double a, double b) {
  return std::fabs(a - b) <= 1e-7 * std::max(1.0, std::fabs(a) + std::fabs(b));
}
bool atNewestEnd(const ViewHistory::Window& w) {
  return w.windowStart + w.windowWidth >= 100.0 - 1e-9;
}
}  // namespace

ViewHistory::Window ViewHistory::windowNow() const {
  const Trend& t = widget_->trend();
  Window w{t.Eigenschaften.ScalaXAnfang, t.Eigenschaften.ScalaXBreite};
  if (const std::optional<ChartAxis> a = ChartAxis::of(t); a && a->fullSpan() > 0.0) {
    w.mapped = true;
    w.cycles = a->cycles();
    w.from = a->positionAt(w.windowStart);
    w.to = a->positionAt(w.windowStart + w.windowWidth);
  }
  return w;
}

bool ViewHistory::sameView(const Window& a, const Window& b) {
  if (a.windowStart == b.windowStart && a.windowWidth == b.windowWidth) return true;
  if (!a.mapped || !b.mapped || a.cycles != b.cycles) return false;
  if (near(a.from, b.from) && near(a.to, b.to)) return true;
  return atNewestEnd(a) && atNewestEnd(b) && near(a.to - a.from, b.to - b.from);
}

void ViewHistory::observe() {
  if (!widget_) return;
  Trend& t = widget_->trend();
  if (t.busy()) return;
  // Only a window that was drawn counts: a host writing ScalaXAnfang alone changes nothing yet.
  const std::uint64_t generation = t.Grafik.surface().generation();
  if (generation == drawnGeneration_) return;
  drawnGeneration_ = generation;
  const Window w = windowNow();
  if (t.Eigenschaften.Start != kTrue || !(w.windowWidth > 0.0)) return;
  if (haveCurrent_ && sameView(w, current_)) {
    current_ = w;
    return;
  }
  if (haveCurrent_ && !restoring_) {
    back_.push_back(current_);
    if (back_.size() > kDepth) back_.erase(back_.begin());
  }
  current_ = w;
  haveCurrent_ = true;
  emit changed();
}

bool ViewHistory::back() {
  while (!back_.empty()) {
    const Window target = back_.back();
    // Back onto the target's times where the axis has moved since; its own percents otherwise.
    double start = target.windowStart, width = target.windowWidth;
    if (const std::optional<ChartAxis> a = navigator_->axis();
        a && target.mapped && a->cycles() == target.cycles) {
      const double s = a->percentOf(target.from), e = a->percentOf(target.to);
      if (!near(s, start) || !near(e - s, width)) {
        start = s;
        width = e - s;
      }
    }
    restoring_ = true;
    const bool shown = navigator_->restoreWindow(start, width);
    restoring_ = false;
    if (shown) {
      // The window the redraw settled on replaces the one that was left.
      if (!back_.empty() && back_.back() == target) back_.pop_back();
      emit changed();
      return true;
    }
    // A window that cannot be shown any more (the same as now, or refused): drop it only when it
    // equals the current one; a busy control keeps the history as it was.
    if (!navigator_->axis() || !(target == current_)) return false;
    back_.pop_back();
  }
  return false;
}

bool ViewHistory::wholeSpan() {
  return navigator_->showWholeSpan();
}

}  // namespace vorel

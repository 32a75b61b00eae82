#include "qt/view_history.h"

#include "qt/chart_navigator.h"
#include "qt/trend_widget.h"

namespace vorel {

ViewHistory::ViewHistory(TrendWidget* widget, ChartNavigator* navigator, QObject* parent)
    : QObject(parent), widget_(widget), navigator_(navigator) {
  connect(widget, &TrendWidget::modelsSynced, this, &ViewHistory::observe);
  observe();
}

void ViewHistory::observe() {
  if (!widget_) return;
  Trend& t = widget_->trend();
  if (t.busy()) return;
  // Only a window that was drawn counts: a host writing ScalaXAnfang alone changes nothing yet.
  const std::uint64_t generation = t.Grafik.surface().generation();
  if (generation == drawnGeneration_) return;
  drawnGeneration_ = generation;
  const Window w{t.Eigenschaften.ScalaXAnfang, t.Eigenschaften.ScalaXBreite};
  if (t.Eigenschaften.Start != kTrue || !(w.windowWidth > 0.0)) return;
  if (haveCurrent_ && w == current_) return;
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
    restoring_ = true;
    const bool shown = navigator_->restoreWindow(target.windowStart, target.windowWidth);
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

/*
 * Holds back a piece of work until a widget has painted, using an event filter that is a child of
 * that widget. The first paint event removes the filter, queues the work on the event loop and
 * schedules the filter's own deletion.
 */
#include "qt/first_paint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vorel {

namespace {
class FirstPaintWatcher : public QObject {
 public:
  FirstPaintWatcher(QWidget* widget, std::function<void()> work)
      : QObject(widget), widget_(widget), work_(std::move(work)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint && !done_) {
      done_ = true;
      widget_->removeEventFilter(this);
      // After the paint has been delivered and flushed to the screen.
      QTimer::singleShot(0, widget_, [work = std::move(work_)] { work(); });
      deleteLater();
    }
    // Returning false lets the event go on to the widget, which still has to paint itself.
    return false;
  }

 private:
  QPointer<QWidget> widget_;
  std::function<void()> work_;
  bool done_ = false;
};
}  // namespace

void runAfterFirstPaint(QWidget* widget, std::function<void()> work) {
  if (widget == nullptr || !work) return;
  new FirstPaintWatcher(widget, std::move(work));
}

}  // namespace vorel

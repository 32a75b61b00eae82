/*
 * Turns mouse, wheel, key, touch and gesture events on the chart into ruler moves, zooms and pans.
 * The event filter passes each event to a handler, whose result decides whether the widget still
 * sees it. Box zooms and keys call the navigator or the history at once, while wheel, pan and
 * pinch only store a pending request. A timer then runs the flush, which applies the stored
 * requests as soon as the control is not busy. Mouse and touch keep separate states but share the
 * window remembered at the start of a gesture, from which pan and pinch compute.
 */
#include "qt/chart_interaction.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "qt/chart_navigator.h"
#include "qt/trend_readout.h"
#include "qt/trend_widget.h"
#include "qt/view_history.h"

namespace vorel {

namespace {
// Keeps a merged wheel storm's factor finite; the zoom limits bound the window anyway.
constexpr double kMaxMergedFactor = 1e6;
// While the control is busy, merged requests wait this long before trying again.
constexpr int kRetryMs = 15;

// Distance is counted as horizontal plus vertical pixels: with a drag distance of 10, a move of 6
// right and 4 down is already a drag.
bool movedFar(QPointF a, QPointF b) {
  return (a - b).manhattanLength() >= QApplication::startDragDistance();
}

// Goes through the global position so that the result is in the widget's own coordinates, which
// the Grafik tests need.
QPointF touchPos(const TrendWidget* w, const QEventPoint& p) {
  return w->mapFromGlobal(p.globalPosition());
}
}  // namespace

// The focus policy is read in the initialiser list, before the body replaces it, so that the
// destructor can put it back.
ChartInteraction::ChartInteraction(TrendWidget* widget, const Parts& parts, QObject* parent)
    : QObject(parent),
      widget_(widget),
      target_(widget),
      readout_(parts.readout),
      navigator_(parts.navigator),
      history_(parts.history),
      contextMenu_(parts.contextMenu),
      focusPolicy_(widget->focusPolicy()) {
  applyTimer_.setSingleShot(true);
  connect(&applyTimer_, &QTimer::timeout, this, &ChartInteraction::flush);
  holdTimer_.setSingleShot(true);
  holdTimer_.setInterval(kHoldMs);
  connect(&holdTimer_, &QTimer::timeout, this, &ChartInteraction::touchHeld);
  // Without tracking, Qt sends moves only while a button is down, and the ruler could not follow a
  // hovering pointer.
  widget->setMouseTracking(true);
  widget->setAttribute(Qt::WA_AcceptTouchEvents);
  widget->setFocusPolicy(Qt::StrongFocus);
  widget->installEventFilter(this);
}

ChartInteraction::~ChartInteraction() {
  // Detached, the widget is the plain control again. Only its QWidget part is touched: this may
  // run while the widget itself is being destroyed.
  if (!target_) return;
  target_->removeEventFilter(this);
  target_->setMouseTracking(false);
  target_->setAttribute(Qt::WA_AcceptTouchEvents, false);
  target_->setFocusPolicy(focusPolicy_);
}

// Clamping lets a drag leave Grafik and still give a usable edge: with Grafik at 50 and 800 wide,
// a point at 900 gives 799. A Grafik without width gives 0.
double ChartInteraction::grafikX(QPointF p) const {
  const QRect g = widget_->grafikRect();
  return std::clamp(p.x() - g.left(), 0.0, static_cast<double>(std::max(0, g.width() - 1)));
}

bool ChartInteraction::inGrafik(QPointF p) const {
  return widget_->trend().Grafik.visible() != 0 && widget_->grafikRect().contains(p.toPoint());
}

// True keeps the event from the widget, false lets it through. While tap() sends its release,
// everything passes, or the release would be handled here instead of reaching the control.
bool ChartInteraction::eventFilter(QObject* watched, QEvent* event) {
  // Compared as a QWidget: a widget being destroyed still sends its last events (focus out).
  if (watched != target_.data() || synthesizing_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      return mousePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
      return mouseMove(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
      return mouseRelease(static_cast<QMouseEvent*>(event));
    case QEvent::Leave:
      // During a drag or a touch the rulers belong to that gesture, so leaving the widget does not
      // clear them.
      if (drag_ == Drag::None && touch_ == Touch::None) readout_->hideRulers();
      return false;
    case QEvent::Wheel:
      return wheel(static_cast<QWheelEvent*>(event));
    case QEvent::KeyPress:
      return key(static_cast<QKeyEvent*>(event));
    case QEvent::ContextMenu: {
      auto* e = static_cast<QContextMenuEvent*>(event);
      // The mouse opens the menu on the release, after the control has had its click.
      if (e->reason() != QContextMenuEvent::Mouse) {
        const QRect g = widget_->grafikRect();
        showContextMenu(widget_->mapToGlobal(g.center()));
      }
      return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      return touch(static_cast<QTouchEvent*>(event));
    case QEvent::NativeGesture: {
      auto* e = static_cast<QNativeGestureEvent*>(event);
      if (e->gestureType() != Qt::ZoomNativeGesture || !inGrafik(e->position())) return false;
      // The gesture reports an increment: 0.1 multiplies the waiting factor by 1.1. The lower
      // bound also keeps the factor above zero, which zoomAbout() requires.
      pendingFactor_ =
          std::clamp(pendingFactor_ * (1.0 + e->value()), 1.0 / kMaxMergedFactor, kMaxMergedFactor);
      pendingFactorX_ = grafikX(e->position());
      schedule();
      return true;
    }
    default:
      return false;
  }
}

// Remembers the place and the window for a possible drag but returns false, so the control still
// gets its press. A second button pressed during the first is not tracked.
bool ChartInteraction::mousePress(QMouseEvent* e) {
  if (e->button() == Qt::BackButton) {
    history_->back();
    return true;
  }
  if (!inGrafik(e->position()) || pressedButton_ != Qt::NoButton) return false;
  if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return false;
  pressedButton_ = e->button();
  pressPos_ = e->position();
  pressStart_ = widget_->scalaXAnfang();
  pressWidth_ = widget_->scalaXBreite();
  drag_ = Drag::None;
  widget_->setFocus(Qt::MouseFocusReason);
  return false;
}

bool ChartInteraction::mouseMove(QMouseEvent* e) {
  const QPointF p = e->position();
  // The kind of drag is decided once, when the pointer has gone far enough. Coming back to the
  // start does not make it a click again.
  if (pressedButton_ != Qt::NoButton && drag_ == Drag::None && movedFar(p, pressPos_))
    drag_ = pressedButton_ == Qt::LeftButton ? Drag::Box : Drag::Pan;
  switch (drag_) {
    case Drag::Box:
      readout_->hideRulers();
      readout_->setBand(std::pair{grafikX(pressPos_), grafikX(p)});
      return true;
    case Drag::Pan: {
      const double w = std::max(1, widget_->grafikRect().width());
      // Computed from the window at the press, not from the last move, so a newer request can
      // replace a waiting one without losing distance. With start 40, width 20 and 800 pixels,
      // dragging 80 to the right gives 40 - 80/800*20 = 38.
      pendingWindow_ = std::pair{pressStart_ - (p.x() - pressPos_.x()) / w * pressWidth_, pressWidth_};
      schedule();
      return true;
    }
    case Drag::None:
      break;
  }
  if (pressedButton_ == Qt::NoButton && touch_ == Touch::None) {
    if (inGrafik(p))
      readout_->showRuler(grafikX(p));
    else
      readout_->hideRulers();
  }
  return false;
}

// Only the release of the tracked button ends the gesture. The state is cleared before the zoom,
// so events delivered during the redraw find no drag.
bool ChartInteraction::mouseRelease(QMouseEvent* e) {
  if (e->button() != pressedButton_) return false;
  const Drag drag = drag_;
  pressedButton_ = Qt::NoButton;
  drag_ = Drag::None;
  if (drag == Drag::Box) {
    readout_->setBand(std::nullopt);
    // The two edges may come in either order, since zoomToPixels() sorts them.
    navigator_->zoomToPixels(grafikX(pressPos_), grafikX(e->position()));
    return true;
  }
  if (drag == Drag::Pan) {
    // Applies the last position now instead of on the timer; if the control is busy, flush()
    // starts the timer again.
    flush();
    return true;
  }
  // A click: the control's own. A right click without a zoom mode, where the control does
  // nothing with it, also opens the menu once the click has been handled.
  if (e->button() == Qt::RightButton && inGrafik(e->position()) && widget_->trend().ZoomPlusAktiv == 0 &&
      widget_->trend().ZoomMinusAktiv == 0) {
    // The position is copied because the event is gone when the timer fires. With this object as
    // context, the call is dropped if the object is destroyed first.
    const QPoint global = e->globalPosition().toPoint();
    QTimer::singleShot(0, this, [this, global] { showContextMenu(global); });
  }
  return false;
}

bool ChartInteraction::wheel(QWheelEvent* e) {
  if (!inGrafik(e->position())) return false;
  const QPoint delta = e->angleDelta();
  if (delta.y() != 0) {
    // Steps multiply, so opposite ones cancel: two steps of 120 give 1.5625, and one forward and
    // one back give 1.25 * 0.8 = 1. Fine wheels sending less than 120 get the matching fraction of
    // a step.
    pendingFactor_ = std::clamp(pendingFactor_ * std::pow(kWheelFactor, delta.y() / 120.0),
                                1.0 / kMaxMergedFactor, kMaxMergedFactor);
    pendingFactorX_ = grafikX(e->position());
  }
  if (delta.x() != 0) {
    // A tenth of the window per step, to the right for a positive delta.
    const double w = std::max(1, widget_->grafikRect().width());
    // A delta of 120 on 800 pixels adds 80 pixels, a tenth of the window. The sum is bounded to
    // 100 window widths either way.
    pendingPan_ = std::clamp(pendingPan_ + delta.x() / 120.0 * w / 10.0, -100.0 * w, 100.0 * w);
  }
  schedule();
  return true;
}

// Left and right click the control's own buttons, so they act just as those do. Shift returns
// false because the widget may still need the modifier key.
bool ChartInteraction::key(QKeyEvent* e) {
  const double centre = widget_->grafikRect().width() / 2.0;
  switch (e->key()) {
    case Qt::Key_Backspace:
      history_->back();
      return true;
    case Qt::Key_Home:
      history_->wholeSpan();
      return true;
    case Qt::Key_Left:
      widget_->buttonWidget(ButtonId::Links)->click();
      return true;
    case Qt::Key_Right:
      widget_->buttonWidget(ButtonId::Rechts)->click();
      return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      navigator_->zoomAbout(centre, 2.0);
      return true;
    case Qt::Key_Minus:
      navigator_->zoomAbout(centre, 0.5);
      return true;
    case Qt::Key_Escape:
      cancelGestures();
      readout_->setReference(std::nullopt);
      return true;
    case Qt::Key_Shift: {
      // Shift pins a reference ruler where the ruler is, or takes it away again.
      TrendReadout* r = readout_;
      if (r->referenceX())
        r->setReference(std::nullopt);
      else if (r->rulerX())
        r->setReference(r->rulerX());
      return false;
    }
    case Qt::Key_Menu:
      showContextMenu(widget_->mapToGlobal(widget_->grafikRect().center()));
      return true;
    default:
      return false;
  }
}

// Accepted at first, because Qt sends the later updates only to a receiver that took the begin;
// touchBegin() withdraws this outside Grafik.
bool ChartInteraction::touch(QTouchEvent* e) {
  const QList<QEventPoint>& points = e->points();
  e->accept();
  if (e->type() == QEvent::TouchCancel) {
    cancelGestures();
    return true;
  }
  if (points.isEmpty()) return true;
  const QPointF first = touchPos(widget_, points[0]);
  if (e->type() == QEvent::TouchBegin) {
    touchBegin(e, first);
    return true;
  }
  const bool ending = e->type() == QEvent::TouchEnd;
  // A finger lifted in this event is still in the list, so the list's size alone does not tell how
  // many are down.
  const int down = static_cast<int>(std::count_if(points.begin(), points.end(), [](const QEventPoint& p) {
    return p.state() != QEventPoint::State::Released;
  }));
  if (!ending) touchLast_ = first;
  // A touch that began outside Grafik has state None and never becomes a pinch, even when a second
  // finger lands inside.
  if (points.size() >= 2 && down >= 2 && touch_ != Touch::None)
    twoFingers(first, touchPos(widget_, points[1]));
  else
    oneFinger(first, ending, down);
  return true;
}

void ChartInteraction::touchBegin(QTouchEvent* e, QPointF first) {
  if (!inGrafik(first)) {
    // Not ours: refused, so that the buttons get the mouse events made from it.
    e->ignore();
    touch_ = Touch::None;
    return;
  }
  // The touch stays undecided until something settles it: the timer makes it a hold, movement a
  // box, a second finger a pinch, and lifting it a tap.
  touchStart_ = touchLast_ = first;
  touch_ = Touch::Pending;
  pressStart_ = widget_->scalaXAnfang();
  pressWidth_ = widget_->scalaXBreite();
  holdTimer_.start();
}

// After a hold, two fingers place the ruler and the reference; otherwise they pinch. The first
// pinch event only records distance, centre and window, and later ones compute from these.
void ChartInteraction::twoFingers(QPointF first, QPointF second) {
  if (touch_ == Touch::Hold) {
    readout_->showRuler(grafikX(first));
    readout_->setReference(grafikX(second));
    return;
  }
  const double distance = std::hypot(first.x() - second.x(), first.y() - second.y());
  const double centreX = (first.x() + second.x()) / 2.0;
  if (touch_ != Touch::Pinch) {
    holdTimer_.stop();
    readout_->setBand(std::nullopt);
    touch_ = Touch::Pinch;
    pinchDistance_ = std::max(1.0, distance);
    pinchCentreX_ = centreX;
    pressStart_ = widget_->scalaXAnfang();
    pressWidth_ = widget_->scalaXBreite();
    return;
  }
  // Fingers apart zoom in about their first centre, which follows the centre as it moves.
  const double w = std::max(1, widget_->grafikRect().width());
  const double left = widget_->grafikRect().left();
  // Doubling the distance halves the window. With start 40, width 20 and the centre in the middle,
  // the anchor is 50 and the new window is 45 to 55. The floor of 1 prevents a division by zero
  // when the fingers meet.
  const double windowWidth = pressWidth_ * pinchDistance_ / std::max(1.0, distance);
  const double anchor = pressStart_ + (pinchCentreX_ - left) / w * pressWidth_;
  pendingWindow_ = std::pair{anchor - (centreX - left) / w * windowWidth, windowWidth};
  schedule();
}

void ChartInteraction::oneFinger(QPointF first, bool ending, int down) {
  switch (touch_) {
    case Touch::Pending:
      if (ending) {
        holdTimer_.stop();
        touch_ = Touch::None;
        tap(first);
      } else if (movedFar(first, touchStart_)) {
        holdTimer_.stop();
        touch_ = Touch::Box;
        readout_->setBand(std::pair{grafikX(touchStart_), grafikX(first)});
      }
      break;
    case Touch::Hold:
      readout_->showRuler(grafikX(first));
      if (down < 2) readout_->setReference(std::nullopt);
      if (ending) touch_ = Touch::None;  // the readout stays until the next touch or pointer
      break;
    case Touch::Box:
      readout_->setBand(std::pair{grafikX(touchStart_), grafikX(first)});
      if (ending) {
        touch_ = Touch::None;
        readout_->setBand(std::nullopt);
        navigator_->zoomToPixels(grafikX(touchStart_), grafikX(first));
      }
      break;
    case Touch::Pinch:
      // With one finger of a pinch lifted the state stays Pinch, so the remaining finger does not
      // begin a box.
      if (ending || down < 2) {
        touch_ = ending ? Touch::None : Touch::Pinch;
        if (ending) flush();
      }
      break;
    case Touch::None:
      break;
  }
}

// The timer gives no position, so the last one that touch() stored is used.
void ChartInteraction::touchHeld() {
  if (touch_ != Touch::Pending) return;
  touch_ = Touch::Hold;
  readout_->showRuler(grafikX(touchLast_));
}

// sendEvent() returns only after delivery, so the local event lives long enough and the flag
// covers just this one release.
void ChartInteraction::tap(QPointF at) {
  // A tap is the control's click, delivered as the release the widget knows.
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget_->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  synthesizing_ = true;
  QApplication::sendEvent(widget_, &release);
  synthesizing_ = false;
}

void ChartInteraction::schedule() {
  // A running timer is left alone: restarting it at zero would cut short the wait for a busy
  // control.
  if (!applyTimer_.isActive()) applyTimer_.start(0);
}

// Each request is cleared before it is applied, so one that arrives during the redraw is not wiped
// out. The window goes first, and zoom and pan then work on the window it left.
void ChartInteraction::flush() {
  if (!widget_) return;
  if (widget_->trend().busy()) {
    applyTimer_.start(kRetryMs);
    return;
  }
  applyTimer_.stop();
  ChartNavigator* nav = navigator_;
  if (pendingWindow_) {
    const auto [windowStart, windowWidth] = *pendingWindow_;
    pendingWindow_.reset();
    nav->showWindow(windowStart, windowWidth);
  }
  if (pendingFactor_ != 1.0) {
    const double factor = pendingFactor_, x = pendingFactorX_;
    pendingFactor_ = 1.0;
    nav->zoomAbout(x, factor);
  }
  if (pendingPan_ != 0.0) {
    const double dx = pendingPan_;
    pendingPan_ = 0.0;
    // The sign turns because panPixels() moves the picture, while the stored value moves the
    // window.
    nav->panPixels(-dx);
  }
}

// Also called from a delayed shot, when the widget may be gone. popup() does not wait for the
// menu, so the menu deletes itself on closing.
void ChartInteraction::showContextMenu(QPoint globalPos) {
  if (!widget_) return;
  if (!contextMenu_) return;
  QMenu* menu = contextMenu_(widget_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

// Drops the window still waiting; a pan that is already applied stays.
void ChartInteraction::cancelGestures() {
  holdTimer_.stop();
  drag_ = Drag::None;
  pressedButton_ = Qt::NoButton;
  touch_ = Touch::None;
  pendingWindow_.reset();
  readout_->setBand(std::nullopt);
}

}  // namespace vorel

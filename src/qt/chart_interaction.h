#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QMouseEvent;
class QTouchEvent;
class QWheelEvent;
class QKeyEvent;
class QMenu;

namespace vorel {

class ChartNavigator;
class TrendReadout;
class TrendWidget;
class ViewHistory;

// The direct tools on the chart, as an event filter on the TrendWidget: hover for the readout,
// a left drag for a box zoom, the wheel to zoom about the pointer, a right drag to pan, keys,
// the context menu, and on a touch screen press-and-hold for the readout, two fingers to pan and
// pinch to zoom. A press and release without a drag passes to the widget unchanged, so it stays
// the control's own click. Zoom and pan requests that arrive faster than the chart redraws are
// merged and applied once the control is idle. It works on the tools' parts and knows nothing of
// the object that holds them.
class ChartInteraction : public QObject {
  Q_OBJECT
 public:
  struct Parts {
    TrendReadout* readout = nullptr;
    ChartNavigator* navigator = nullptr;
    ViewHistory* history = nullptr;
    // Makes the context menu, owned by the widget it is given; none without.
    std::function<QMenu*(QWidget*)> contextMenu;
  };
  ChartInteraction(TrendWidget* widget, const Parts& parts, QObject* parent);
  ~ChartInteraction() override;

  // Wheel steps (of 120) zoom by this factor each.
  static constexpr double kWheelFactor = 1.25;
  // A touch held this long without moving shows the readout.
  static constexpr int kHoldMs = 500;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Drag { None, Box, Pan };
  enum class Touch { None, Pending, Hold, Box, Pinch };

  bool mousePress(QMouseEvent* e);
  bool mouseMove(QMouseEvent* e);
  bool mouseRelease(QMouseEvent* e);
  bool wheel(QWheelEvent* e);
  bool key(QKeyEvent* e);
  // A touch in its steps: the first finger down, two fingers (ruler pair or pinch), one finger
  // (tap, hold, box).
  bool touch(QTouchEvent* e);
  void touchBegin(QTouchEvent* e, QPointF first);
  void twoFingers(QPointF first, QPointF second);
  void oneFinger(QPointF first, bool ending, int down);
  void touchHeld();
  void tap(QPointF at);

  // Pixel x of Grafik for a point of the widget, clamped to Grafik.
  double grafikX(QPointF widgetPos) const;
  bool inGrafik(QPointF widgetPos) const;
  void schedule();
  void flush();
  void showContextMenu(QPoint globalPos);
  void cancelGestures();

  QPointer<TrendWidget> widget_;
  QPointer<QWidget> target_;  // the same widget, as a QWidget
  QPointer<TrendReadout> readout_;
  ChartNavigator* navigator_;
  ViewHistory* history_;
  std::function<QMenu*(QWidget*)> contextMenu_;
  QTimer applyTimer_;
  QTimer holdTimer_;

  Drag drag_ = Drag::None;
  Qt::MouseButton pressedButton_ = Qt::NoButton;
  QPointF pressPos_;
  double pressStart_ = 0.0, pressWidth_ = 0.0;
  bool synthesizing_ = false;
  Qt::FocusPolicy focusPolicy_;

  Touch touch_ = Touch::None;
  QPointF touchStart_, touchLast_;
  double pinchDistance_ = 0.0, pinchCentreX_ = 0.0;

  // Requests waiting for the next idle moment.
  std::optional<std::pair<double, double>> pendingWindow_;
  double pendingFactor_ = 1.0;
  double pendingFactorX_ = 0.0;
  double pendingPan_ = 0.0;
};

}  // namespace vorel

#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

class QMouseEvent;
class QTouchEvent;
class QWheelEvent;
class QKeyEvent;

namespace vorel {

class ChartTools;
class TrendWidget;

// The direct tools on the chart, as an event filter on the TrendWidget: hover for the readout,
// a left drag for a box zoom, the wheel to zoom about the pointer, a right drag to pan, keys,
// the context menu, and on a touch screen press-and-hold for the readout, two fingers to pan and
// pinch to zoom. A press and release without a drag passes to the widget unchanged, so it stays
// the control's own click. Zoom and pan requests that arrive faster than the chart redraws are
// merged and applied once the control is idle.
class ChartInteraction : public QObject {
  Q_OBJECT
 public:
  ChartInteraction(TrendWidget* widget, ChartTools* tools);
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
  bool touch(QTouchEvent* e);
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
  ChartTools* tools_;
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

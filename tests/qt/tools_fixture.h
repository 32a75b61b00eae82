#pragma once
// A chart with samples placed by hand, the operator tools attached, and synthetic input.
#include <QMenu>
#include <QPointingDevice>
#include <QPushButton>
#include <QTouchEvent>
#include <QWheelEvent>

#include "qt/chart_axis.h"
#include "qt/chart_interaction.h"
#include "qt/chart_navigator.h"
#include "qt/chart_tools.h"
#include "qt/trend_readout.h"
#include "qt/view_history.h"
#include "qt_fixture.h"

namespace vorel::qttest {

// 22 December 2026, the day of the recorded stores.
constexpr double kDay = 46378.0;
// Mode 1 on an eight-hour shift from 06:00 to 14:00: 28800 seconds.
constexpr double kShiftSeconds = 28800.0;

class ToolsFixture : public QtFixture {
 protected:
  void SetUp() override {
    registerComponents();
    widget = std::make_unique<TrendWidget>();
    configure(*widget);
    widget->show();
    tools = new ChartTools(widget.get());
    Trend& t = widget->trend();
    // Started without a reload: the samples below are all the store holds.
    t.Eigenschaften.Start = kTrue;
    t.SchichtBeginn(1) = kDay + 6.0 / 24.0;
    t.SchichtEnde(1) = kDay + 14.0 / 24.0;
  }
  void TearDown() override { widget.reset(); }

  // Appends a sample of trend n at a position (seconds from the shift's start, also its cycles).
  void add(int n, std::int32_t seconds, double value, std::int16_t status = 0) {
    addTo(widget->trend(), n, seconds, value, status);
  }
  static void addTo(Trend& t, int n, std::int32_t seconds, double value, std::int16_t status = 0) {
    const std::int32_t e = t.Zeiger(n);
    while (e + 1 > t.Daten.Kapazitaet()) t.Daten.grow();
    Datensatz d;
    d.Zeitpunkt = t.SchichtBeginn(1) + seconds / 86400.0;
    d.Zaehler = 1000 + seconds;
    d.Wert = value;
    d.Sekunden = seconds;
    d.Takte = seconds;
    d.Status = status;
    t.Daten.put(n, e, d);
    t.Zeiger(n) = e + 1;
  }

  // Shows a window through the control's redraw sequence.
  void show(double windowStart, double windowWidth) {
    widget->setScalaXAnfang(windowStart);
    widget->setScalaXBreite(windowWidth);
    widget->BildZeigen(true);
  }

  ChartAxis axis() const {
    const std::optional<ChartAxis> a = ChartAxis::of(widget->trend());
    EXPECT_TRUE(a.has_value());
    return a.value_or(ChartAxis());
  }
  // The Grafik pixel at which a position lies in the current window.
  double pixelOf(double position) const {
    const ChartAxis a = axis();
    return a.pixelAt(a.percentOf(position));
  }
  // A point of the widget at Grafik pixel x, some way down the chart.
  QPointF at(double x, double down = 0.5) const {
    const QRect g = widget->grafikRect();
    return QPointF(g.left() + x, g.top() + down * g.height());
  }
  int grafikWidth() const { return widget->grafikRect().width(); }

  void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent e(type, pos, widget->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(widget.get(), &e);
  }
  void hover(QPointF pos) { mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }
  // A drag with one button from a to b in a few steps, released at b.
  void drag(QPointF a, QPointF b, Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonPress, a, button, button);
    for (int i = 1; i <= 4; ++i) mouse(QEvent::MouseMove, a + (b - a) * (i / 4.0), Qt::NoButton, button);
    mouse(QEvent::MouseButtonRelease, b, button, Qt::NoButton);
    settle();
  }
  void click(QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonPress, pos, button, button);
    mouse(QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
    settle();
  }
  void wheel(QPointF pos, int angle) {
    QWheelEvent e(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget.get(), &e);
  }
  void key(int k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(widget.get(), &e);
    settle();
  }
  // Runs what the tools merged and queued.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Touch points at widget positions; an empty `down` list ends the touch.
  static const QPointingDevice* touchScreen() {
    static const QPointingDevice device(
        QStringLiteral("test touch screen"), 4711, QInputDevice::DeviceType::TouchScreen,
        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 5, 0);
    return &device;
  }
  void touch(QEvent::Type type, const std::vector<QPointF>& points) {
    QList<QEventPoint> list;
    const QEventPoint::State state = type == QEvent::TouchBegin ? QEventPoint::State::Pressed
                                     : type == QEvent::TouchEnd ? QEventPoint::State::Released
                                                                : QEventPoint::State::Updated;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const QPointF global = widget->mapToGlobal(points[i]);
      list.append(QEventPoint(static_cast<int>(i), state, points[i], global));
    }
    QTouchEvent e(type, touchScreen(), Qt::NoModifier, list);
    QApplication::sendEvent(widget.get(), &e);
  }

  std::pair<double, double> window() const { return {widget->scalaXAnfang(), widget->scalaXBreite()}; }

  std::unique_ptr<TrendWidget> widget;
  ChartTools* tools = nullptr;
};

// The percent of a seconds count of the shift.
inline double percent(double seconds) {
  return seconds / kShiftSeconds * 100.0;
}

}  // namespace vorel::qttest

// Box, wheel, drag, pinch and keys on the chart; the control's own click unchanged; the history.
#include "qt/image_io.h"
#include "tools_fixture.h"

namespace vorel::qttest {
namespace {

class DirectZoomTest : public ToolsFixture {
 protected:
  void SetUp() override {
    ToolsFixture::SetUp();
    seed(widget->trend());
    show(0, 100);
  }
  static void seed(Trend& t) {
    for (std::int32_t s = 0; s <= 28800; s += 60) addTo(t, 1, s, 50 + 40 * std::sin(s / 900.0));
  }
  // The window in percent that a span of Grafik pixels covers now.
  std::pair<double, double> windowOfPixels(double x1, double x2) const {
    const ChartAxis a = axis();
    return {a.percentAt(x1), a.percentAt(x2) - a.percentAt(x1)};
  }
  void expectWindow(std::pair<double, double> expected, double tolerance = 1e-9) const {
    EXPECT_NEAR(widget->scalaXAnfang(), expected.first, tolerance);
    EXPECT_NEAR(widget->scalaXBreite(), expected.second, tolerance);
  }
  // The window is one the redraw's clamping leaves alone, and the buttons follow it.
  void expectWithinLimits() const {
    const double a = widget->scalaXAnfang(), b = widget->scalaXBreite();
    EXPECT_GE(a, 0.0);
    EXPECT_LE(a + b, 100.0 + 1e-9);
    EXPECT_GE(b * kShiftSeconds / 100.0, 22.0 - 1e-9);
    EXPECT_EQ(widget->trend().ZoomMinus.enabled() != 0, b < 100.0);
  }
  double narrowest() const { return percent(22.0); }
};

TEST_F(DirectZoomTest, BoxZoomShowsTheBoxWithinTheLimits) {
  const double w = grafikWidth();
  struct Case {
    const char* what;
    std::pair<double, double> window;  // before
    double x1, x2;
    std::function<std::pair<double, double>()> expected;
  };
  const Case cases[] = {
      {"left to right",
       {0, 100},
       100,
       300,
       [&] {
         return std::pair{100 / w * 100, 200 / w * 100};
       }},
      {"right to left",
       {0, 100},
       300,
       100,
       [&] {
         return std::pair{100 / w * 100, 200 / w * 100};
       }},
      {"inside a zoomed window",
       {25, 50},
       0,
       w / 2,
       [&] {
         return std::pair{25.0, 25.0};
       }},
      // Narrower than 22 seconds: the narrowest window, around the box's centre.
      {"below the deepest zoom",
       {50, 0.5},
       100,
       120,
       [&] {
         const double centre = 50 + 110 / w * 0.5;
         return std::pair{centre - narrowest() / 2, narrowest()};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.window.first, c.window.second);
    const auto expected = c.expected();
    drag(at(c.x1), at(c.x2));
    expectWindow(expected, 1e-6);
    expectWithinLimits();
    EXPECT_FALSE(tools->readout()->band().has_value());
  }
}

TEST_F(DirectZoomTest, WheelZoomsAboutThePointer) {
  const double w = grafikWidth();
  struct Case {
    double x;
    std::pair<double, double> expected;
  };
  // One step in is 100 / 1.25 = 80 percent; the position under the pointer stays put, unless
  // the window would leave the span.
  const Case cases[] = {{w / 2, {10, 80}}, {0, {0, 80}}, {w - 1, {(w - 1) / w * 20, 80}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    show(0, 100);
    const double under = axis().percentAt(c.x);
    wheel(at(c.x), 120);
    settle();
    EXPECT_NEAR(widget->scalaXBreite(), 80.0, 1e-9);
    if (c.x == w / 2) {
      EXPECT_NEAR(axis().percentAt(c.x), under, 1e-9);
    }
    if (c.x != w / 2) expectWindow(c.expected, 1e-6);
    expectWithinLimits();
  }
  // And one step out returns to the whole span, clamped to the data.
  wheel(at(5), -120);
  settle();
  expectWindow({0, 100});
}

TEST_F(DirectZoomTest, WheelStormStaysWithinTheLimitsAndTheChartKeepsWorking) {
  for (int i = 0; i < 500; ++i) wheel(at(37), 120);
  settle();
  EXPECT_NEAR(widget->scalaXBreite(), narrowest(), 1e-9);
  expectWithinLimits();
  EXPECT_EQ(widget->trend().ZoomPlus.enabled(), kTrue);  // exactly 22 seconds still allow it
  for (int i = 0; i < 500; ++i) wheel(at(600), i % 3 ? -120 : 120);
  settle();
  expectWindow({0, 100});
  // The buttons still work.
  widget->buttonWidget(ButtonId::ZoomPlus)->click();
  click(at(grafikWidth() / 2.0));
  EXPECT_NEAR(widget->scalaXBreite(), 50.0, 1e-9);
}

TEST_F(DirectZoomTest, PressAndReleaseWithoutADragIsTheControlsOwnClick) {
  // The same clicks on a widget without tools and on one with them end in the same state.
  TrendWidget plain;
  configure(plain);
  plain.show();
  plain.trend().Eigenschaften.Start = kTrue;
  plain.trend().SchichtBeginn(1) = widget->trend().SchichtBeginn(1);
  plain.trend().SchichtEnde(1) = widget->trend().SchichtEnde(1);
  seed(plain.trend());
  plain.setScalaXAnfang(0);
  plain.setScalaXBreite(100);
  plain.BildZeigen(true);
  ASSERT_EQ(plain.grafikRect(), widget->grafikRect());

  auto sameClick = [&](QPointF pos, Qt::MouseButton button, QPointF releaseAt) {
    for (TrendWidget* w : {&plain, widget.get()}) {
      QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), button, button, Qt::NoModifier);
      QApplication::sendEvent(w, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, releaseAt, w->mapToGlobal(releaseAt), button,
                          Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(w, &release);
    }
    settle();
    EXPECT_EQ(widget->scalaXAnfang(), plain.scalaXAnfang());
    EXPECT_EQ(widget->scalaXBreite(), plain.scalaXBreite());
    EXPECT_EQ(widget->trend().ZoomPlusAktiv, plain.trend().ZoomPlusAktiv);
    EXPECT_EQ(surfaceToImage(widget->trend().Grafik.surface()),
              surfaceToImage(plain.trend().Grafik.surface()));
  };
  sameClick(at(300), Qt::LeftButton, at(300));  // no zoom mode: nothing happens
  EXPECT_EQ(window(), (std::pair{0.0, 100.0}));
  for (TrendWidget* w : {&plain, widget.get()}) w->buttonWidget(ButtonId::ZoomPlus)->click();
  sameClick(at(300), Qt::LeftButton, at(302));  // a jitter below the drag distance is no drag
  EXPECT_NEAR(widget->scalaXBreite(), 50.0, 1e-9);
  sameClick(at(120), Qt::RightButton, at(120));  // any button's release zooms
  EXPECT_NEAR(widget->scalaXBreite(), 25.0, 1e-9);
  for (TrendWidget* w : {&plain, widget.get()}) w->buttonWidget(ButtonId::ZoomMinus)->click();
  sameClick(at(10), Qt::LeftButton, at(10));
  EXPECT_NEAR(widget->scalaXBreite(), 50.0, 1e-9);
}

TEST_F(DirectZoomTest, DragsEndWithoutTheControlsClick) {
  // With the zoom-in mode selected, a release that ended a drag must not zoom again.
  widget->buttonWidget(ButtonId::ZoomPlus)->click();
  ASSERT_EQ(widget->trend().ZoomPlusAktiv, kTrue);
  const auto box = windowOfPixels(200, 400);
  drag(at(200), at(400));
  expectWindow(box, 1e-6);

  // A right drag pans: the content follows the pointer.
  const auto before = window();
  drag(at(300), at(360), Qt::RightButton);
  expectWindow({before.first - 60.0 / grafikWidth() * before.second, before.second}, 1e-6);
  // Panning past the start stops at it.
  drag(at(10), at(grafikWidth() - 1.0), Qt::RightButton);
  drag(at(10), at(grafikWidth() - 1.0), Qt::RightButton);
  expectWindow({0, before.second}, 1e-6);
  expectWithinLimits();
}

TEST_F(DirectZoomTest, BadDragsChangeNothingBeyondTheLimits) {
  show(20, 40);
  // A box without width (a vertical drag) zooms nowhere, and is no click either.
  widget->buttonWidget(ButtonId::ZoomPlus)->click();
  drag(at(250, 0.1), at(250, 0.9));
  expectWindow({20, 40});
  // A drag that leaves the widget ends at Grafik's edge.
  const auto toEdge = windowOfPixels(0, 300);
  drag(at(300), QPointF(-500, -400));
  expectWindow(toEdge, 1e-6);
  expectWithinLimits();
  // Released far right, outside the window: up to the right edge.
  show(20, 40);
  const auto toRight = windowOfPixels(100, grafikWidth() - 1);
  drag(at(100), QPointF(5000, 10));
  expectWindow(toRight, 1e-6);
  // Escape during a drag cancels it.
  show(20, 40);
  mouse(QEvent::MouseButtonPress, at(100), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, at(200), Qt::NoButton, Qt::LeftButton);
  key(Qt::Key_Escape);
  mouse(QEvent::MouseButtonRelease, at(200), Qt::LeftButton, Qt::NoButton);
  settle();
  EXPECT_FALSE(tools->readout()->band().has_value());
}

TEST_F(DirectZoomTest, NothingMovesWhileTheButtonsForbidIt) {
  // Not started: the control would not clamp, so the tools do nothing.
  widget->trend().Eigenschaften.Start = kFalse;
  drag(at(100), at(300));
  wheel(at(100), 480);
  key(Qt::Key_Plus);
  settle();
  expectWindow({0, 100});
  widget->trend().Eigenschaften.Start = kTrue;
  // At the deepest zoom the zoom-in button is disabled: no box or wheel zooms further.
  show(40, percent(15));
  ASSERT_EQ(widget->trend().ZoomPlus.enabled(), kFalse);
  drag(at(100), at(200));
  wheel(at(100), 120);
  settle();
  expectWindow({40, percent(15)});
  // Zooming out still works.
  wheel(at(100), -120);
  settle();
  EXPECT_NEAR(widget->scalaXBreite(), percent(15) * 1.25, 1e-9);
}

TEST_F(DirectZoomTest, KeysScrollZoomAndShowTheWholeSpan) {
  key(Qt::Key_Plus);
  expectWindow({25, 50});
  key(Qt::Key_Left);  // the Links button: half a window
  expectWindow({0, 50});
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  expectWindow({50, 50});
  key(Qt::Key_Minus);
  expectWindow({0, 100});
  key(Qt::Key_Plus);
  key(Qt::Key_Home);
  expectWindow({0, 100});
}

TEST_F(DirectZoomTest, HistoryGoesBackThroughEveryChangeOfTheWindow) {
  ViewHistory* h = tools->history();
  EXPECT_FALSE(h->canGoBack());
  drag(at(100), at(500));  // box
  const auto afterBox = window();
  wheel(at(200), 240);  // wheel
  settle();
  const auto afterWheel = window();
  widget->buttonWidget(ButtonId::Links)->click();  // button
  const auto afterLinks = window();
  ASSERT_NE(afterLinks, afterWheel);
  show(afterLinks.first, afterLinks.second);  // the same window again is no change
  widget->buttonWidget(ButtonId::ZoomPlus)->click();
  click(at(50));  // the control's zoom click
  const auto afterClick = window();
  widget->setScalaXAnfang(3);  // a property write alone draws nothing and is not recorded
  ASSERT_EQ(h->earlier().size(), 4u);

  key(Qt::Key_Backspace);
  expectWindow(afterLinks);
  tools->back();
  expectWindow(afterWheel);
  tools->back();
  expectWindow(afterBox);
  key(Qt::Key_Home);  // the whole span is recorded too
  expectWindow({0, 100});
  tools->back();
  expectWindow(afterBox);
  tools->back();
  expectWindow({0, 100});
  EXPECT_FALSE(h->canGoBack());
  EXPECT_FALSE(tools->back());
  expectWindow({0, 100});
  (void)afterClick;
}

TEST_F(DirectZoomTest, HistoryBackRestoresAWindowBelowTheDirectZoomsLimit) {
  // The zoom button may go below 22 seconds; going back returns there exactly.
  show(40, percent(15));
  show(0, 100);
  EXPECT_TRUE(tools->back());
  expectWindow({40, percent(15)});
}

TEST_F(DirectZoomTest, TouchTapIsTheClickAndHoldShowsTheReadout) {
  widget->buttonWidget(ButtonId::ZoomPlus)->click();
  touch(QEvent::TouchBegin, {at(300)});
  touch(QEvent::TouchEnd, {at(300)});
  settle();
  EXPECT_NEAR(widget->scalaXBreite(), 50.0, 1e-9);  // the tap zoomed as a click does
  widget->buttonWidget(ButtonId::ZoomPlus)->click();

  const auto shown = window();
  touch(QEvent::TouchBegin, {at(150)});
  wait(ChartInteraction::kHoldMs + 150);
  EXPECT_EQ(tools->readout()->rulerX(), 150.0);
  touch(QEvent::TouchUpdate, {at(180)});
  EXPECT_EQ(tools->readout()->rulerX(), 180.0);
  // A second finger while holding places the reference ruler.
  touch(QEvent::TouchUpdate, {at(180), at(90)});
  EXPECT_EQ(tools->readout()->referenceX(), 90.0);
  touch(QEvent::TouchEnd, {at(180), at(90)});
  settle();
  EXPECT_EQ(window(), shown);  // reading changes no window
}

TEST_F(DirectZoomTest, TwoFingersPanAndPinchZooms) {
  show(25, 50);
  // Spreading the fingers to twice their distance about a fixed centre halves the window there.
  const double c = 300;
  const double under = axis().percentAt(c);
  touch(QEvent::TouchBegin, {at(c - 50), at(c + 50)});
  touch(QEvent::TouchUpdate, {at(c - 50), at(c + 50)});
  touch(QEvent::TouchUpdate, {at(c - 100), at(c + 100)});
  touch(QEvent::TouchEnd, {at(c - 100), at(c + 100)});
  settle();
  EXPECT_NEAR(widget->scalaXBreite(), 25.0, 1e-9);
  EXPECT_NEAR(axis().percentAt(c), under, 1e-9);
  // Moving both fingers together pans.
  const auto before = window();
  touch(QEvent::TouchBegin, {at(200), at(300)});
  touch(QEvent::TouchUpdate, {at(200), at(300)});
  touch(QEvent::TouchUpdate, {at(240), at(340)});
  touch(QEvent::TouchEnd, {at(240), at(340)});
  settle();
  expectWindow({before.first - 40.0 / grafikWidth() * before.second, before.second}, 1e-6);
  // A pinch far together stops at the whole span.
  touch(QEvent::TouchBegin, {at(0), at(grafikWidth() - 1.0)});
  touch(QEvent::TouchUpdate, {at(0), at(grafikWidth() - 1.0)});
  touch(QEvent::TouchUpdate, {at(300), at(302)});
  touch(QEvent::TouchEnd, {at(300), at(302)});
  settle();
  expectWindow({0, 100});
}

}  // namespace
}  // namespace vorel::qttest

namespace vorel::qttest {
namespace {

TEST_F(DirectZoomTest, DetachedToolsLeaveThePlainControl) {
  TrendWidget plain;
  delete tools;
  tools = nullptr;
  EXPECT_FALSE(widget->hasMouseTracking());
  EXPECT_EQ(widget->focusPolicy(), plain.focusPolicy());
  EXPECT_FALSE(widget->testAttribute(Qt::WA_AcceptTouchEvents));
  EXPECT_TRUE(widget->findChildren<TrendReadout*>().isEmpty());
  wheel(at(100), 480);
  drag(at(100), at(300));
  settle();
  expectWindow({0, 100});
}

TEST_F(DirectZoomTest, TouchesOutsideTheChartAreLeftToTheButtons) {
  const QPushButton* links = widget->buttonWidget(ButtonId::Links);
  const QPointF onButton = links->geometry().center();
  QList<QEventPoint> points{
      QEventPoint(0, QEventPoint::State::Pressed, onButton, widget->mapToGlobal(onButton))};
  QTouchEvent e(QEvent::TouchBegin, touchScreen(), Qt::NoModifier, points);
  QApplication::sendEvent(widget.get(), &e);
  EXPECT_FALSE(e.isAccepted());
}

}  // namespace
}  // namespace vorel::qttest

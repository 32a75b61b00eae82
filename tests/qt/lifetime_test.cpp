// Loading a store through the widget, following its shift changes, and the widget's end while
// the control is still at work inside message processing.
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <ostream>
#include <string>

#include "qt_fixture.h"

namespace vorel::qttest {
namespace {

class LifetimeTest : public QtFixture {};

int countColor(const Surface& s, std::uint32_t bgr) {
  int n = 0;
  for (std::uint32_t p : s.pixels()) n += (p & 0xFFFFFF) == bgr;
  return n;
}

TEST_F(LifetimeTest, StartLoadsTheStoreAndDrawsTheCurves) {
  VOREL_REQUIRE_STORE(store);
  TrendWidget w;
  configure(w);
  w.show();
  EventLog log(&w);
  auto& events = log.besetzt;
  w.setStart(true);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0]);
  EXPECT_FALSE(events[1]);
  EXPECT_TRUE(w.host().messages().isEmpty()) << w.host().messages().join("; ").toStdString();
  EXPECT_GT(w.trend().Zeiger(1), 0);
  EXPECT_EQ(w.trend().Angemeldet, kTrue);
  // Trend 1 (0xC00000) appears in the chart raster, and the widget shows that raster.
  EXPECT_GT(countColor(w.trend().Grafik.surface(), 0xC00000), 0);
  EXPECT_TRUE(w.buttonWidget(ButtonId::Aktualisieren)->isEnabled());
  // Message processing ran during the reload, with the widget brought up to date before each round.
  EXPECT_GT(w.host().messageRounds(), 0);
}

TEST_F(LifetimeTest, AShiftChangeInTheStoreReloadsByItself) {
  VOREL_REQUIRE_STORE(store);
  TrendWidget w;
  configure(w);
  w.show();
  EventLog log(&w);
  auto& events = log.besetzt;
  w.setStart(true);
  ASSERT_EQ(events.size(), 2u);
  // The store's first notification after subscribing is ignored; let it pass.
  wait(1500);
  ASSERT_EQ(events.size(), 2u);
  // What a listener of the closing event sees on the screen.
  std::vector<bool> refreshEnabledAtEvent;
  QObject::connect(&w, &TrendWidget::NeuEinlesen, [&](bool besetzt) {
    if (!besetzt) refreshEnabledAtEvent.push_back(w.buttonWidget(ButtonId::Aktualisieren)->isEnabled());
  });
  changeShift(store);
  ASSERT_TRUE(waitFor([&] { return events.size() >= 4; }, 10000)) << events.size();
  EXPECT_TRUE(events[2]);
  EXPECT_FALSE(events[3]);
  ASSERT_EQ(refreshEnabledAtEvent.size(), 1u);
  EXPECT_TRUE(refreshEnabledAtEvent[0]);
  // The reload ran from the store's timer, not through the widget: its buttons follow anyway.
  QCoreApplication::processEvents();
  for (ButtonId id :
       {ButtonId::Aktualisieren, ButtonId::ZoomPlus, ButtonId::Links, ButtonId::Rechts, ButtonId::ZoomMinus})
    EXPECT_EQ(w.buttonWidget(id)->isEnabled(), w.trend().button(id).enabled() != 0)
        << w.trend().button(id).name();
  EXPECT_TRUE(w.buttonWidget(ButtonId::Aktualisieren)->isEnabled());
  EXPECT_TRUE(w.buttonWidget(ButtonId::ZoomPlus)->isEnabled());
}

// The ways a widget can go while its control is busy inside message processing. Each must leave
// no control behind (ASan builds check that nothing leaks or is used after release).
enum class Ending { DeleteInEvent, DeleteInMessages, DeleteParentInMessages, CloseWithDeleteOnClose };

class EndWhileBusy : public LifetimeTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndWhileBusy, TheControlLivesUntilTheOutermostCallReturns) {
  VOREL_REQUIRE_STORE(store);
  auto* parent = new QWidget;
  auto* w = new TrendWidget(parent);
  configure(*w);
  parent->show();
  QPointer<TrendWidget> guard(w);
  bool busyWhenEnded = false;
  auto end = [&] {
    busyWhenEnded = w->trend().busy();
    switch (GetParam()) {
      case Ending::DeleteInEvent:
      case Ending::DeleteInMessages:
        delete w;
        break;
      case Ending::DeleteParentInMessages:
        delete std::exchange(parent, nullptr);
        break;
      case Ending::CloseWithDeleteOnClose:
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->close();
        break;
    }
  };
  if (GetParam() == Ending::DeleteInEvent) {
    QObject::connect(w, &TrendWidget::NeuEinlesen, w, [&](bool besetzt) {
      if (besetzt) end();
    });
  } else {
    QTimer::singleShot(0, [&] { end(); });
  }
  w->setStart(true);  // the widget may be gone when this returns
  EXPECT_TRUE(busyWhenEnded);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(pendingReleases(), 0);
  // The control ended its subscription: no timer of the store is left running.
  EXPECT_EQ(QtTimers::instance().activeTimers(), 0);
  delete parent;
}

const char* endingName(Ending e) {
  switch (e) {
    case Ending::DeleteInEvent:
      return "DeleteInEvent";
    case Ending::DeleteInMessages:
      return "DeleteInMessages";
    case Ending::DeleteParentInMessages:
      return "DeleteParentInMessages";
    case Ending::CloseWithDeleteOnClose:
      return "CloseWithDeleteOnClose";
  }
  return "?";
}

void PrintTo(Ending e, std::ostream* os) {
  *os << endingName(e);
}

INSTANTIATE_TEST_SUITE_P(Endings, EndWhileBusy,
                         ::testing::Values(Ending::DeleteInEvent, Ending::DeleteInMessages,
                                           Ending::DeleteParentInMessages, Ending::CloseWithDeleteOnClose),
                         [](const ::testing::TestParamInfo<Ending>& i) {
                           return std::string(endingName(i.param));
                         });

TEST_F(LifetimeTest, AWidgetDeletedInsideAnotherWidgetsCallGoesAfterThatCall) {
  registerComponents();
  auto* a = new TrendWidget;
  auto* b = new TrendWidget;
  configure(*a);
  configure(*b);
  // b goes while a runs its background drawing (which processes messages once).
  QTimer::singleShot(0, [&] { delete b; });
  a->setBAnzeigen(true);
  EXPECT_EQ(pendingReleases(), 0);
  delete a;
}

TEST_F(LifetimeTest, TimersMayStopThemselvesAndFailWithoutHarm) {
  QtTimers& timers = QtTimers::instance();
  int ticks = 0;
  int self = 0;
  self = timers.startTimer(1, [&] {
    ++ticks;
    timers.stopTimer(self);
  });
  int failures = 0;
  int failing = 0;
  failing = timers.startTimer(1, [&] {
    ++failures;
    timers.stopTimer(failing);
    throw RuntimeError(440, "store gone");
  });
  wait(50);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(failures, 1);
  timers.stopTimer(12345);  // unknown ids are ignored
  EXPECT_EQ(timers.activeTimers(), 0);
}

}  // namespace
}  // namespace vorel::qttest

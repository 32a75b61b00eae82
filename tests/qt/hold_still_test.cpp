// Views that hold still: a zoomed window keeps its times while the span grows under it, a window
// at the newest end moves with it, and the history goes back to times, not to shares.
#include "tools_fixture.h"

namespace vorel::qttest {
namespace {

class HoldStillTest : public ToolsFixture {
 protected:
  void SetUp() override {
    ToolsFixture::SetUp();
    widget->setAufnahmeArt(3);
    widget->setVorgabeSekTakt(3600);
    widget->trend().Summe = 3600;
    for (int s = 0; s <= 3600; s += 60) add(1, s, s % 100);
    show(0, 100);
  }
  // The positions at the window's ends now.
  std::pair<double, double> times() const {
    const ChartAxis a = axis();
    return {a.positionAt(a.windowStart()), a.positionAt(a.windowStart() + a.windowWidth())};
  }
  // What live following does: rows arrive, the span grows, the chart is drawn again.
  void grow(std::int32_t seconds) {
    Trend& t = widget->trend();
    const std::int32_t from = t.Summe;
    t.Summe += seconds;
    for (std::int32_t s = from + 60; s <= t.Summe; s += 60) add(1, s, s % 100);
    widget->BildZeigen(true);
    settle();
  }
  static void expectTimes(std::pair<double, double> got, std::pair<double, double> want) {
    EXPECT_NEAR(got.first, want.first, 1e-6);
    EXPECT_NEAR(got.second, want.second, 1e-6);
  }
};

TEST_F(HoldStillTest, AZoomedWindowKeepsItsTimesAcrossUpdates) {
  tools->setViewsHoldStill(true);
  show(60, 20);
  const auto before = times();
  for (int update = 0; update < 2; ++update) {
    grow(600);
    expectTimes(times(), before);
  }
  // 1200 seconds later the window starts a third of the span further left.
  EXPECT_NEAR(widget->scalaXAnfang(), 60 - 100.0 / 3, 1e-9);
  EXPECT_NEAR(widget->scalaXBreite(), 20, 1e-9);
}

TEST_F(HoldStillTest, AWindowAtTheNewestEndMovesWithItAndTheWholeSpanStaysWhole) {
  tools->setViewsHoldStill(true);
  show(70, 30);
  const auto before = times();
  grow(600);
  expectTimes(times(), {before.first + 600, before.second + 600});
  EXPECT_EQ(window(), (std::pair<double, double>{70, 30}));
  show(0, 100);
  grow(600);
  EXPECT_EQ(window(), (std::pair<double, double>{0, 100}));
}

TEST_F(HoldStillTest, OffTheWindowStaysAShareOfTheSpan) {
  show(20, 30);
  const auto before = times();
  grow(600);
  EXPECT_EQ(window(), (std::pair<double, double>{20, 30}));
  expectTimes(times(), {before.first + 600, before.second + 600});
}

TEST_F(HoldStillTest, TheHistoryReturnsToTheTimesItShowed) {
  tools->setViewsHoldStill(true);
  show(60, 30);
  const auto first = times();
  show(70, 10);
  grow(600);
  grow(600);
  ASSERT_TRUE(tools->back());
  expectTimes(times(), first);
  // Adjusting a window onto its times is no new view: one step back is the whole span.
  ASSERT_TRUE(tools->back());
  EXPECT_EQ(window(), (std::pair<double, double>{0, 100}));
  EXPECT_FALSE(tools->history()->canGoBack());
}

TEST_F(HoldStillTest, ATimeThatLeftTheSpanStopsAtItsStart) {
  tools->setViewsHoldStill(true);
  show(0, 10);
  grow(1800);  // the window's times now lie before the span
  EXPECT_EQ(widget->scalaXAnfang(), 0.0);
  EXPECT_NEAR(widget->scalaXBreite(), 10.0, 1e-9);
}

}  // namespace
}  // namespace vorel::qttest

namespace vorel::qttest {
namespace {

// The same through live following of a recorder that goes on writing.
class HoldStillLiveTest : public QtFixture {};

TEST_F(HoldStillLiveTest, AZoomedWindowKeepsItsTimesWhileARecorderWrites) {
  VOREL_REQUIRE_STORE(store);
  TrendWidget w;
  configure(w);
  auto* tools = new ChartTools(&w);
  tools->setViewsHoldStill(true);
  w.setAufnahmeArt(3);
  w.setVorgabeSekTakt(1800);
  w.setMitlaufen(true);
  w.resize(800, 500);
  w.show();
  w.setStart(true);
  Trend& t = w.trend();
  ASSERT_TRUE(tools->navigator()->restoreWindow(60, 20));
  const auto timesNow = [&] {
    const std::optional<ChartAxis> a = ChartAxis::of(t);
    return a ? std::pair{a->positionAt(a->windowStart()), a->positionAt(a->windowStart() + a->windowWidth())}
             : std::pair{-1.0, -1.0};
  };
  const auto before = timesNow();
  const std::int32_t summe = t.Summe, zeiger = t.Zeiger(1);

  QProcess recorder;
  recorder.start(recorderBinary(), {"live", "--store", store, "--network", "L1", "--speed", "30",
                                    "--duration", "20", "--errors", "0"});
  ASSERT_TRUE(recorder.waitForStarted(10000));
  const bool grown = waitFor([&] { return !t.busy() && t.Zeiger(1) > zeiger + 5 && t.Summe > summe; }, 30000);
  recorder.kill();
  recorder.waitForFinished();
  ASSERT_TRUE(grown) << "no update after 30 s";
  QCoreApplication::processEvents();
  const auto after = timesNow();
  EXPECT_NEAR(after.first, before.first, 1e-6);
  EXPECT_NEAR(after.second, before.second, 1e-6);
  EXPECT_LT(w.scalaXAnfang(), 60.0) << "the window moved back onto its times";
}

}  // namespace
}  // namespace vorel::qttest

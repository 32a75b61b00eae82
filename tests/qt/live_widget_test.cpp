// A widget that follows a recorder writing live shows the new samples without any click.
#include <QProcess>

#include "qt_fixture.h"

namespace vorel::qttest {
namespace {

class LiveWidgetTest : public QtFixture {};

TEST_F(LiveWidgetTest, FollowsALiveRecorderWithoutAClick) {
  VOREL_REQUIRE_STORE(store);
  TrendWidget w;
  configure(w);
  w.setMitlaufen(true);
  w.resize(800, 500);
  w.show();
  w.setStart(true);
  Trend& t = w.trend();
  const std::int32_t zeigerBefore = t.Zeiger(1);
  const std::uint64_t pictureGeneration = t.Grafik.surface().generation();
  ASSERT_GT(zeigerBefore, 0);

  // The recorder goes on from where the store ends, a minute of recording per second.
  QProcess recorder;
  recorder.start(recorderBinary(), {"live", "--store", store, "--network", "L1", "--speed", "60",
                                    "--duration", "20", "--errors", "0"});
  ASSERT_TRUE(recorder.waitForStarted(10000));
  const bool followed = waitFor([&] { return t.Zeiger(1) > zeigerBefore + 2; }, 30000);
  recorder.kill();
  recorder.waitForFinished();
  ASSERT_TRUE(followed) << "no new samples after 30 s; Zeiger(1) = " << t.Zeiger(1);
  EXPECT_NE(t.Grafik.surface().generation(), pictureGeneration);
  const std::vector<std::string> reports = reportedProcedures();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "Mitlaufen"), 0);
}

}  // namespace
}  // namespace vorel::qttest

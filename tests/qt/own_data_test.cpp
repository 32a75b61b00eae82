// A program's own samples in a store of their own, shown by the widget.
#include <algorithm>
#include <cmath>

#include "platform/error.h"
#include "qt/own_data_store.h"
#include "qt_fixture.h"

namespace vorel::qttest {
namespace {

class OwnDataTest : public QtFixture {
 protected:
  static std::array<OwnDataStore::TrendInfo, 5> trends() {
    return {{{"A", "%"}, {"B", "%"}, {"C", "%"}, {"D", "%"}, {"E", "%"}}};
  }
  static QDateTime at(int minute) {
    return QDateTime(QDate(2026, 12, 22), QTime(10, 0)).addSecs(60 * minute);
  }
  // Trend 1 at `value`, the others elsewhere: curves at one height would hide each other.
  static void fill(OwnDataStore& s, int from, int to, double value) {
    for (int m = from; m <= to; ++m) s.add(at(m), {value, 50, 50, 50, 50});
    s.commit();
  }
};

// The curve of trend 1 (the fixture's dark blue) in the upper or the lower half of the chart.
int curveIn(TrendWidget& w, bool upper) {
  const QRect g = w.grafikRect();
  const QRect half(g.left(), upper ? g.top() : g.center().y(), g.width(), g.height() / 2);
  return countPixels(w.grab().toImage(), half, QColor(0, 0, 192));
}

TEST_F(OwnDataTest, TheWidgetShowsTheSamplesAndFollowsANewShift) {
  registerComponents();
  OwnDataStore samples(trends());
  fill(samples, 0, 30, 80);
  TrendWidget w;
  configure(w);
  samples.showIn(w);
  w.setMessageMode(MessageMode::Record);
  w.show();
  EventLog log(&w);
  w.setStart(true);
  ASSERT_EQ(log.besetzt, (std::vector<bool>{true, false}));
  EXPECT_EQ(w.trendName(1), "A");
  EXPECT_GT(curveIn(w, true), 50);
  EXPECT_EQ(curveIn(w, false), 0);

  // A new shift is a shift change in the store: the widget reloads by itself and shows it.
  samples.beginShift(at(40));
  fill(samples, 40, 70, 20);
  EXPECT_TRUE(waitFor([&] { return log.besetzt.size() >= 4; }, 10000));
  EXPECT_EQ(log.besetzt, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(curveIn(w, true), 0);
  EXPECT_GT(curveIn(w, false), 50);
}

// Live following of a widget's own store: its watch is created inside the widget's reload and its
// notifications read the same store, with no store registered for the thread.
TEST_F(OwnDataTest, AFollowingWidgetShowsEachCommitWithoutAReload) {
  registerComponents();
  OwnDataStore samples(trends());
  fill(samples, 0, 30, 80);
  TrendWidget w;
  configure(w);
  samples.showIn(w);
  w.setMessageMode(MessageMode::Record);
  w.setMitlaufen(true);
  w.show();
  EventLog log(&w);
  w.setStart(true);
  Trend& t = w.trend();
  const std::int32_t held = t.Zeiger(1);
  ASSERT_GT(held, 0);
  fill(samples, 31, 40, 80);
  EXPECT_TRUE(waitFor([&] { return t.Zeiger(1) >= held + 10; }, 10000)) << t.Zeiger(1);
  EXPECT_EQ(log.besetzt, (std::vector<bool>{true, false}));  // followed, not reloaded
  const std::vector<std::string> reports = reportedProcedures();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "Mitlaufen"), 0);
}

TEST_F(OwnDataTest, SamplesThatCannotBeStoredAreRefusedAndNothingCommittedIsLost) {
  registerComponents();
  OwnDataStore samples(trends());
  fill(samples, 0, 30, 80);
  const struct {
    const char* name;
    QDateTime when;
  } cases[] = {{"no time", QDateTime()}, {"before the last sample", at(10)}, {"before the shift", at(-5)}};
  for (const auto& c : cases) EXPECT_THROW(samples.add(c.when, {1, 1, 1, 1, 1}), RuntimeError) << c.name;
  // A NaN leaves its trend out.
  const double gap = std::nan("");
  samples.add(at(31), {gap, 50, 50, 50, 50});
  samples.commit();
  TrendWidget w;
  configure(w);
  samples.showIn(w);
  w.setMessageMode(MessageMode::Record);
  EventLog log(&w);
  w.setStart(true);
  EXPECT_EQ(log.besetzt, (std::vector<bool>{true, false}));
  EXPECT_GT(curveIn(w, true), 50);
  EXPECT_TRUE(reportedProcedures().empty());
}

}  // namespace
}  // namespace vorel::qttest

// The value readout: what the rulers read against the samples held, and that they leave the
// chart's raster alone.
#include "chart/geometry.h"
#include "qt/image_io.h"
#include "qt/trend_samples.h"
#include "services/module_state.h"
#include "tools_fixture.h"

namespace vorel::qttest {
namespace {

class ReadoutTest : public ToolsFixture {
 protected:
  void SetUp() override {
    ToolsFixture::SetUp();
    // Trend 1 opens with its shift start, has three samples within one column (48 seconds a
    // pixel here), an error mark, and ends at 7200 s. Trend 2 begins later.
    add(1, 0, 0, 68);
    add(1, 600, 10);
    add(1, 1200, 20);
    add(1, 1210, 25);
    add(1, 1220, 30);
    add(1, 3000, 0, 57);
    add(1, 3600, 40);
    add(1, 7200, 50);
    add(2, 1800, 5.5);
    add(2, 5400, -2.25);
    show(0, 100);
  }
  TrendReadout* readout() const { return tools->readout(); }
};

TEST_F(ReadoutTest, RulerReadsTheSampleInForceAtItsPosition) {
  ASSERT_GT(kShiftSeconds / grafikWidth(), 30.0) << "the merged column needs several samples per pixel";
  struct Case {
    const char* where;
    double position;
    std::optional<double> trend1;  // empty: no value carried
    QString trend1Line;
    std::optional<double> trend2;
  };
  const Case cases[] = {
      {"at the shift start", 0, std::nullopt, "Trend 1: Schichtbeginn", std::nullopt},
      {"before trend 2's first sample", 300, std::nullopt, "Trend 1: Schichtbeginn", std::nullopt},
      {"on a sample", 600, 10, "Trend 1: 10", std::nullopt},
      {"between samples", 900, 10, "Trend 1: 10", std::nullopt},
      {"in a merged column, not its last sample", 1215, 25, "Trend 1: 25", std::nullopt},
      {"on the error mark", 3000, std::nullopt, "Trend 1: Fehler 57", 5.5},
      {"while the error mark is in force", 3300, std::nullopt, "Trend 1: Fehler 57", 5.5},
      {"after the error", 3600, 40, "Trend 1: 40", 5.5},
      {"after the last sample", 20000, 50, "Trend 1: 50", -2.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    readout()->showRuler(pixelOf(c.position));
    const auto r = readout()->reading();
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->position, c.position, 1e-6);
    ASSERT_EQ(r->values.size(), 5u);
    const TrendReadout::TrendValue& v1 = r->values[0];
    EXPECT_TRUE(v1.found);
    if (c.trend1) {
      EXPECT_TRUE(carriesValue(v1.status));
      EXPECT_EQ(v1.value, *c.trend1);
    } else {
      EXPECT_FALSE(carriesValue(v1.status));
    }
    EXPECT_EQ(r->values[1].found, c.trend2.has_value());
    if (c.trend2) {
      EXPECT_EQ(r->values[1].value, *c.trend2);
    }
    const QStringList lines = readout()->lines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[1], c.trend1Line);
    if (!c.trend2) {
      EXPECT_EQ(lines[2], QStringLiteral("Trend 2: \u2013"));
    }
  }
}

TEST_F(ReadoutTest, TimeIsWrittenAsTheLabelsWriteItAndAReferenceShowsDifferences) {
  widget->setTrendName(1, "Temperatur");
  widget->setTrendEinheit(1, QString::fromUtf8("°C"));
  readout()->showRuler(pixelOf(3600));
  EXPECT_EQ(readout()->reading()->time, "07:00:00");
  readout()->setReference(pixelOf(600));
  const QStringList lines = readout()->lines();
  EXPECT_EQ(lines[0], QString::fromUtf8("07:00:00   Δ 0:50:00"));
  EXPECT_EQ(lines[1], QString::fromUtf8("Temperatur: 40 °C   Δ 30"));
  // The labels' own texts at the window's ends agree with the readout there.
  readout()->showRuler(0);
  EXPECT_EQ(readout()->reading()->time, QString::fromStdString(widget->trend().ScalaUnten(0).text()));
}

TEST_F(ReadoutTest, RulerAndPlotMapPositionsToTheSamePixels) {
  // In every view and window, the readout's pixel for a position is where the plot puts it.
  struct Case {
    std::int16_t mode;
    double windowStart, windowWidth;
    std::int32_t summe;
  };
  const Case cases[] = {{1, 0, 100, 0},    {1, 25, 50, 0},    {1, 61.3, 0.7, 0},
                        {3, 0, 100, 4500}, {3, 10, 30, 4500}, {4, 5, 50, 3600}};
  Trend& t = widget->trend();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " window " << c.windowStart << ","
                                    << c.windowWidth);
    t.Eigenschaften.AufnahmeArt = c.mode;
    t.Eigenschaften.VorgabeSekTakt = 3600;
    t.Summe = c.summe;
    show(c.windowStart, c.windowWidth);
    chart::PlotGeometry g;
    ASSERT_TRUE(chart::chooseView(c.mode, g));
    g.BreitePixel = chart::breitePixel(t);
    g.ZeitBreite = chart::zeitBreite(t, 1);
    if (g.rolling) g.Ueberlauf = chart::ueberlauf(t);
    g.StartPixel = chart::startPixel(t, g);
    for (std::int32_t pos : {0, 600, 1215, 3000, 4500})
      EXPECT_NEAR(pixelOf(pos), chart::lage(g, pos), 1e-6) << pos;
  }
}

TEST_F(ReadoutTest, HoverFollowsThePointerAndLeavesTheChartsRasterAlone) {
  const Surface& grafik = widget->trend().Grafik.surface();
  const std::uint64_t generation = grafik.generation();
  const QImage chartBefore = surfaceToImage(grafik);
  const QImage shotBefore = widget->grab().toImage();

  for (int x = 0; x < grafikWidth(); x += 7) hover(at(x));
  readout()->setReference(40);
  hover(at(200));
  settle();
  EXPECT_EQ(readout()->rulerX(), 200.0);
  EXPECT_TRUE(readout()->isVisible());
  EXPECT_EQ(readout()->geometry(), widget->grafikRect());
  // The rulers are painted over the chart: the widget shows them ...
  EXPECT_NE(widget->grab().toImage(), shotBefore);
  // ... but the chart's raster is untouched and nothing was redrawn.
  EXPECT_EQ(grafik.generation(), generation);
  EXPECT_EQ(surfaceToImage(grafik), chartBefore);

  // Leaving the chart takes the rulers away, and the widget looks as before.
  hover(QPointF(2, 2));
  EXPECT_FALSE(readout()->rulerX().has_value());
  EXPECT_FALSE(readout()->isVisible());
  EXPECT_EQ(widget->grab().toImage(), shotBefore);
}

TEST_F(ReadoutTest, NothingToReadWithoutAPlottedChart) {
  widget->trend().Eigenschaften.Start = kFalse;
  readout()->showRuler(100);
  EXPECT_FALSE(readout()->reading().has_value());
  EXPECT_TRUE(readout()->lines().isEmpty());
  widget->trend().Eigenschaften.Start = kTrue;
  widget->trend().Eigenschaften.AufnahmeArt = 0;
  EXPECT_FALSE(readout()->reading().has_value());
}

// The recorder's store, with its error rows: the readout agrees with a plain scan of the store.
class RecordedReadoutTest : public QtFixture {};

TEST_F(RecordedReadoutTest, ReadoutAgreesWithAScanOfTheSamplesHeld) {
  if (!QFile::exists(recorderBinary())) GTEST_SKIP() << "trendrecorder is not built";
  const QString store = recordStore(dir.path(), {"--errors", "0.05", "--seed", "3"});
  ASSERT_FALSE(store.isEmpty());
  registerComponents(store);
  TrendWidget w;
  configure(w);
  w.show();
  auto* tools = new ChartTools(&w);
  w.setStart(true);
  Trend& t = w.trend();
  ASSERT_GT(t.Zeiger(1), 10);
  const auto axis = ChartAxis::of(t);
  ASSERT_TRUE(axis.has_value());
  for (double x : {0.0, 13.0, 101.5, 250.0, 399.0, static_cast<double>(w.grafikRect().width() - 1)}) {
    tools->readout()->showRuler(x);
    const auto r = tools->readout()->reading();
    ASSERT_TRUE(r.has_value());
    for (const TrendReadout::TrendValue& v : r->values) {
      // The greatest position at or before the ruler; the later entry of equal positions.
      std::optional<std::int32_t> expected;
      std::int32_t best = 0;
      for (std::int32_t e = 0; e <= t.Zeiger(v.nummer); ++e) {
        const Datensatz d = t.Daten.get(v.nummer, e);
        if (d.Zeitpunkt == 0 && d.Status == 0) continue;
        if (d.Sekunden <= r->position + 1e-6 && (!expected || d.Sekunden >= best)) {
          expected = e;
          best = d.Sekunden;
        }
      }
      ASSERT_EQ(v.found, expected.has_value()) << "x " << x << " trend " << v.nummer;
      if (expected) {
        EXPECT_EQ(v.entry, *expected) << "x " << x << " trend " << v.nummer;
      }
    }
  }
}

}  // namespace
}  // namespace vorel::qttest

// What the readout, the legend and the labels over the chart say about the explained marks, and
// how they cope with names from outside.
#include <QLabel>

#include "qt/chart_marks.h"
#include "qt/composite_render.h"
#include "qt/trend_legend.h"
#include "tools_fixture.h"

namespace vorel::qttest {
namespace {

class MarksReadoutTest : public ToolsFixture {
 protected:
  void SetUp() override {
    ToolsFixture::SetUp();
    Trend& t = widget->trend();
    // The shift's header names it in C6.
    auto header = std::make_shared<CellArray>(6, 12);
    header->at(2, 5) = Variant(std::string("Frühschicht"));
    t.Kopfdaten(1) = Variant(header);
    add(1, 0, 0, 68);
    add(1, 600, 10);
    add(1, 1200, 20);
    add(1, 3000, 0, 57);
    add(1, 3600, 40);
    add(1, 0, 0, 66);  // an error row, recorded after 3600 and stored at the shift's start
    add(1, 4200, 45);
    add(2, 1800, 5.5);
    for (int n = 3; n <= 5; ++n) widget->setTrendAktiv(n, false);
    widget->setMarkenStil(1);
    show(0, 100);
  }
  QString trendLine(double position, int line = 1) {
    tools->readout()->showRuler(pixelOf(position));
    const QStringList lines = tools->readout()->lines();
    return lines.size() > line ? lines[line] : QString();
  }
};

TEST_F(MarksReadoutTest, TheReadoutNamesTheMarkTheRulerStandsOn) {
  struct Case {
    double position;
    QString trend1, trend2;
  };
  const Case cases[] = {
      {300, QString::fromUtf8("Trend 1: Schichtbeginn Frühschicht 22.12."), "Trend 2: keine Daten"},
      {900, "Trend 1: 10", "Trend 2: keine Daten"},
      {3300, "Trend 1: Wertfehler 57", "Trend 2: 5.5"},
      {3900, "Trend 1: Zeilenfehler 66", "Trend 2: 5.5"},
      {4500, "Trend 1: 45", "Trend 2: 5.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(trendLine(c.position, 1), c.trend1);
    EXPECT_EQ(trendLine(c.position, 2), c.trend2);
  }
  // On the shift start's line the time line says whose shift begins there.
  tools->readout()->showRuler(0);
  EXPECT_EQ(tools->readout()->lines().value(0),
            QString::fromUtf8("06:00:00   Schichtbeginn Frühschicht 22.12."));

  // The control's own marks: the readout's words as before.
  widget->setMarkenStil(0);
  EXPECT_EQ(trendLine(3300), "Trend 1: Fehler 57");
  EXPECT_EQ(trendLine(300, 2), QString::fromUtf8("Trend 2: \u2013"));
}

TEST_F(MarksReadoutTest, WithDatesTheReadoutShowsDateAndTime) {
  widget->setZeitachseDatum(true);
  EXPECT_EQ(trendLine(3600, 0), "22.12.2026 07:00:00");
  // Over cycles: the time of the first sample read that carries a value.
  widget->setAufnahmeArt(2);
  widget->trend().TaktStand(1, 1) = {0, 28800};
  EXPECT_EQ(trendLine(1500, 0), "1500   22.12.2026 06:20:00");
}

TEST_F(MarksReadoutTest, TheLegendCarriesAKeyOfTheMarksAndChoosesTheScale) {
  TrendLegend legend(widget.get());
  ASSERT_NE(legend.markKey(), nullptr);
  EXPECT_TRUE(legend.markKey()->isVisibleTo(&legend));
  QStringList words;
  for (const QLabel* l : legend.markKey()->findChildren<QLabel*>())
    if (!l->text().isEmpty()) words << l->text();
  EXPECT_EQ(words, (QStringList{"Wertfehler (57)", "Zeilenfehler (66)", "Schichtbeginn", "keine Daten"}));
  widget->setMarkenStil(0);
  legend.refresh();
  EXPECT_FALSE(legend.markKey()->isVisibleTo(&legend));

  // A click on a swatch gives the value axis to that trend at once; a second click gives it back.
  widget->setScalaMax(2, 250);
  widget->setTrendEinheit(2, "mm");
  legend.chooseScale(2);
  EXPECT_EQ(widget->skalaTrend(), 2);
  EXPECT_EQ(widget->trend().ScalaLinks(0).text(), "250");
  EXPECT_EQ(widget->trend().ScalaLinks(4).text(), "0 mm");
  EXPECT_TRUE(legend.nameText(2).endsWith(QString::fromUtf8(" \u25C0")));
  legend.chooseScale(2);
  EXPECT_EQ(widget->skalaTrend(), 0);
  EXPECT_EQ(widget->trend().ScalaLinks(0).text(), "100");
}

TEST_F(MarksReadoutTest, TheShiftStartsLabelStandsAtTheTopOfTheChart) {
  const auto inkIn = [&](const QImage& image) {
    const QRect g = widget->grafikRect();
    return countPixels(image, QRect(g.left() + 3, g.top() + 2, 80, 14), Qt::black);
  };
  widget->setFarbeScala(Qt::black);
  show(0, 100);
  EXPECT_GT(inkIn(renderComposite(widget->trend())), 20);
  EXPECT_GT(inkIn(widget->grab().toImage()), 20);
  widget->setMarkenStil(0);
  show(0, 100);
  EXPECT_EQ(inkIn(renderComposite(widget->trend())), 0);
}

TEST(ShiftLabelTest, OutsideTextsFallBackCutWholeAndStayOnOneLine) {
  EXPECT_EQ(oneLine(QStringLiteral("Lage\tmm\nx\x01y"), 40), QStringLiteral("Lage mm x y"));
  const QString longName = QString(1000, QChar(0x00E9));
  const QString cut = oneLine(longName, 40);
  EXPECT_EQ(cut.size(), 41);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
  // Characters beyond the basic plane are never split.
  QString faces;
  for (int i = 0; i < 1000; ++i) faces += QString::fromUcs4(U"\U0001F600");
  const QString cutFaces = oneLine(faces, 40);
  EXPECT_EQ(cutFaces.size(), 81);
  EXPECT_EQ(cutFaces.left(80), faces.left(80));
  EXPECT_EQ(oneLine(QString(QChar(0xD800)) + "x", 40), "x");  // a lone half is dropped
}

TEST_F(MarksReadoutTest, ShiftLabelsSayWhatIsKnown) {
  Trend& t = widget->trend();
  const double begin = t.SchichtBeginn(1);
  EXPECT_EQ(shiftLabel(t, begin), QString::fromUtf8("Frühschicht 22.12."));
  t.Kopfdaten(1) = Variant();  // no header
  EXPECT_EQ(shiftLabel(t, begin), "Schicht 22.12. 06:00");
  auto header = std::make_shared<CellArray>(6, 12);
  header->at(2, 5) = Variant(std::string(1000, 'N') + "\x07");
  t.Kopfdaten(1) = Variant(header);
  const QString named = shiftLabel(t, begin);
  EXPECT_EQ(named, QString(40, QChar('N')) + QChar(0x2026) + " 22.12.");
  t.SchichtBeginn(1) = 0;  // a header without a date
  EXPECT_EQ(shiftLabel(t, 0), QString(40, QChar('N')) + QChar(0x2026));
  t.Kopfdaten(1) = Variant();
  EXPECT_EQ(shiftLabel(t, 0), "Schicht");
  // Names of trends: a long one is cut, an empty one falls back.
  widget->setTrendName(1, QString(1000, QChar('x')) + "\r\n");
  widget->setTrendName(2, " \t ");
  EXPECT_EQ(trendLabel(*widget, 1), QString(40, QChar('x')) + QChar(0x2026));
  EXPECT_EQ(trendLabel(*widget, 2), "Trend 2");
}

}  // namespace
}  // namespace vorel::qttest

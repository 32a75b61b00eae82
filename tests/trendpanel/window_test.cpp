// The panel's window driven as an operator would: names from the store, the side panel's
// pending state, the legend and the trend boxes, following and shift changes.
#include <QCheckBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QPushButton>

#include "panel_fixture.h"
#include "shift_list.h"

namespace vorel::qttest {
namespace {

using PanelWindowTest = PanelFixture;

TEST_F(PanelWindowTest, NamesUnitsAndShiftsComeFromTheStore) {
  PanelWindow& w = open();
  // The recorder's d-sheet: "Drehzahl %" … "Lage mm"; the panel has no names of its own.
  EXPECT_EQ(w.trend()->trendName(1), QString::fromUtf8("Drehzahl"));
  EXPECT_EQ(w.trend()->trendEinheit(1), "%");
  EXPECT_EQ(w.trend()->trendName(5), "Lage");
  EXPECT_EQ(w.legend()->nameText(5), "Lage [mm]");
  EXPECT_EQ(child<QCheckBox>("TrendBox5")->text(), "Lage [mm]");
  auto* picker = child<QComboBox>("ShiftPicker");
  ASSERT_EQ(picker->count(), 2);  // the completed shift and the running one
  // The store's shifts by name, date and times, never by number alone.
  EXPECT_TRUE(picker->itemText(0).contains("(running)")) << picker->itemText(0).toStdString();
  EXPECT_TRUE(picker->itemText(1).contains("2026-12-22"))
      << picker->itemText(1).toStdString() << picker->itemText(0).toStdString();
  EXPECT_TRUE(w.windowTitle().contains("2026-12-22")) << w.windowTitle().toStdString();
  const QString csv = QString::fromUtf8(visibleSamplesCsv(*w.trend()).split('\r').value(0));
  EXPECT_TRUE(csv.contains("Lage [mm]")) << csv.toStdString();
}

TEST_F(PanelWindowTest, ChangesWaitForApplyAndSaySo) {
  PanelWindow& w = open();
  auto* pending = child<QLabel>("PendingNote");
  auto* mode = child<QComboBox>("ModeBox");
  EXPECT_FALSE(w.settingsPanel()->pending());
  mode->setCurrentIndex(2);  // the last hours
  EXPECT_TRUE(w.settingsPanel()->pending());
  EXPECT_FALSE(pending->isHidden());
  EXPECT_EQ(w.trend()->aufnahmeArt(), 1);  // nothing reloaded yet
  EXPECT_TRUE(child<QWidget>("SpanBox")->isVisibleTo(&w));
  EXPECT_FALSE(child<QWidget>("ShiftPicker")->isVisibleTo(&w));
  child<QPushButton>("ApplyButton")->click();
  ASSERT_TRUE(waitFor([&] { return !w.trend()->busy(); }, 20000));
  EXPECT_EQ(w.trend()->aufnahmeArt(), 3);
  EXPECT_EQ(w.trend()->vorgabeSekTakt(), 12 * 3600);
  EXPECT_FALSE(w.settingsPanel()->pending());
  EXPECT_TRUE(pending->isHidden());
  // The advanced settings stay folded until asked for.
  EXPECT_FALSE(child<QWidget>("AdvancedGroup")->isVisibleTo(&w));
}

TEST_F(PanelWindowTest, LegendAndTrendBoxesStayInStep) {
  PanelWindow& w = open();
  auto* box = child<QCheckBox>("TrendBox2");
  w.legend()->toggle(2);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.trend()->trendAktiv(2));
  EXPECT_FALSE(box->isChecked());
  // And the other way: the box switches the curve at once, without Apply.
  box->setChecked(true);
  EXPECT_TRUE(w.trend()->trendAktiv(2));
  EXPECT_FALSE(w.settingsPanel()->pending());
  box->setChecked(false);
  EXPECT_FALSE(w.trend()->trendAktiv(2));
}

TEST_F(PanelWindowTest, ARangeTheWrongWayRoundIsHeldBack) {
  PanelWindow& w = open();
  const auto spins = w.settingsPanel()->findChildren<QDoubleSpinBox*>();
  ASSERT_GE(spins.size(), 2);
  const double max = w.trend()->scalaMax(1);
  spins[0]->setValue(max + 10);  // trend 1's "From" above its "To"
  EXPECT_LT(w.trend()->scalaMin(1), max);
  EXPECT_TRUE(w.statusText().contains("trend 1")) << w.statusText().toStdString();
  spins[1]->setValue(max + 20);
  EXPECT_EQ(w.trend()->scalaMin(1), max + 10);
  EXPECT_EQ(w.trend()->scalaMax(1), max + 20);
}

TEST_F(PanelWindowTest, TheBadgeSaysLivePausedAndWhenNothingRecords) {
  PanelSetup setup;
  setup.quietAfterMs = 0;
  PanelWindow& w = open(setup);
  EXPECT_EQ(badge(), "Live");
  auto* follow = child<QCheckBox>("MitlaufenBox");
  auto* note = child<QLabel>("FollowNote");
  // The store does not grow: after the first look nothing has recorded since.
  w.watchStore();
  w.watchStore();
  EXPECT_EQ(badge(), QString::fromUtf8("Live – no new data"));
  EXPECT_TRUE(note->isVisibleTo(&w));
  EXPECT_TRUE(note->text().startsWith("Nothing has been recorded")) << note->text().toStdString();
  follow->setChecked(false);
  EXPECT_EQ(badge(), "Paused");
  EXPECT_FALSE(w.trend()->mitlaufen());
  EXPECT_FALSE(note->isVisibleTo(&w));
}

TEST_F(PanelWindowTest, AnOlderShiftStaysShownAcrossAShiftChange) {
  PanelSetup setup;
  setup.view.shift = 2;
  PanelWindow& w = open(setup);
  ASSERT_EQ(w.trend()->schichtNummer(), 2);
  const QString shown = w.windowTitle();
  w.watchStore();  // the running shift as it is now
  changeShift(store);
  w.watchStore();
  ASSERT_TRUE(waitFor([&] { return !w.trend()->busy(); }, 20000));
  // The same shift, now one further back; the operator is told.
  EXPECT_EQ(w.trend()->schichtNummer(), 3);
  EXPECT_EQ(w.windowTitle(), shown);
  EXPECT_TRUE(w.statusText().contains("still shows")) << w.statusText().toStdString();
  EXPECT_TRUE(child<QComboBox>("ShiftPicker")->currentText().contains("2026-12-22"));
  EXPECT_EQ(child<QComboBox>("ShiftPicker")->count(), 3);
}

TEST_F(PanelWindowTest, TheRunningShiftMovesOnAtAShiftChange) {
  PanelWindow& w = open();
  w.watchStore();
  changeShift(store);
  w.watchStore();
  ASSERT_TRUE(waitFor([&] { return !w.trend()->busy(); }, 20000));
  EXPECT_EQ(w.trend()->schichtNummer(), 1);
  EXPECT_TRUE(w.statusText().contains("new running shift")) << w.statusText().toStdString();
}

TEST_F(PanelWindowTest, ExportsAreConfirmedWithTheirFileName) {
  PanelWindow& w = open();
  const QString png = dir.filePath("chart.png");
  ASSERT_TRUE(w.tools()->exportPng(png).ok);
  EXPECT_EQ(w.statusText(), "Saved " + png);
  const vorel::ExportTexts texts = exportTexts(*w.trend());
  EXPECT_TRUE(texts.heading[0].contains("VT-L1-01")) << texts.heading[0].toStdString();
  EXPECT_TRUE(texts.heading[1].contains("2026-12-22")) << texts.heading[1].toStdString();
  // A folder that cannot exist: the message names the file, the panel keeps its chart.
  const QString bad = dir.filePath("chart.png/below.pdf");
  EXPECT_FALSE(w.tools()->exportPdf(bad).ok);
  EXPECT_TRUE(w.statusText().contains(bad)) << w.statusText().toStdString();
  EXPECT_FALSE(w.loadFailed());
}

TEST_F(PanelWindowTest, TheSmallScreenFoldsTheDrawerAway) {
  PanelSetup setup;
  setup.resolution = 800;
  PanelWindow& w = open(setup);
  EXPECT_FALSE(w.drawer()->isVisible());
  EXPECT_LE(w.width(), 800);
  EXPECT_LE(w.height(), 600);
  w.findChild<QAction*>("SettingsToggle")->trigger();
  EXPECT_TRUE(w.drawer()->isVisible());
}

TEST(ShiftLabelTest, SaysWhatTheHeaderKnows) {
  ShiftHeader full;
  full.number = 2;
  full.name = QString::fromUtf8("Frühschicht");
  full.date = QDate(2026, 5, 14);
  full.start = "06:00";
  full.end = "14:00";
  ShiftHeader noDate = full;
  noDate.date = QDate();
  ShiftHeader nothing;
  nothing.number = 4;
  const struct {
    ShiftHeader header;
    const char* label;
  } cases[] = {{full, "Frühschicht 2026-05-14 06:00-14:00"},
               {noDate, "Frühschicht 06:00-14:00"},
               {nothing, "Shift 4"}};
  for (const auto& c : cases) EXPECT_EQ(shiftLabel(c.header), QString::fromUtf8(c.label));
}

}  // namespace
}  // namespace vorel::qttest

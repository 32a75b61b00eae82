// Views saved and loaded again, and the keys that work as soon as the window has focus.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

#include "panel_fixture.h"
#include "qt/chart_navigator.h"
#include "qt/trend_readout.h"

namespace vorel::qttest {
namespace {

// Carries a panel's view out of one window and back into another, through a file or the settings,
// and checks what is restored, dropped or refused. A PanelView goes in with the setup passed to
// open() and comes out of currentView(); the read and write functions turn it into JSON and back,
// and report failures through an error text. Settings are redirected to the test's own folder
// before a test touches them. The last test sends keys to the window and to a number box to see
// which of them the chart answers.
class ViewTest : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    // setPath does not affect QSettings objects that already exist, so it must run before a test
    // creates one.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
  }
};

TEST_F(ViewTest, AViewKeepsWhatTheOperatorSetUp) {
  PanelSetup setup;
  setup.view.shift = 2;
  // The view counts trends from 0 while the chart's accessors count from 1: trends[2] here is
  // trendAktiv(3) below.
  setup.view.trends[2].active = false;
  setup.view.trends[3].color = QColor(10, 20, 30);
  // The name matches what the store calls its fifth trend, which lets these settings be applied
  // again; the next test shows a name that does not match.
  setup.view.trends[4] = TrendView{true, QColor(1, 2, 3), -5, 5, true, "Lage"};
  PanelWindow& w = open(setup);
  // Starts at 20 and is 30 wide, as the restored axis shows further down.
  ASSERT_TRUE(w.tools()->navigator()->showWindow(20, 30));
  const double width = w.trend()->grafikRect().width();
  w.tools()->readout()->showRuler(width / 2);
  w.tools()->readout()->setReference(width / 4);
  const PanelView saved = w.currentView();
  ASSERT_TRUE(saved.ruler && saved.reference);
  // The saved position is a percentage of the chart's width, not a pixel or a value on the axis:
  // half the width gives 50, though the axis reads 35 there.
  EXPECT_NEAR(*saved.ruler, 50, 1e-6);
  QString error;
  const QString file = dir.filePath("shift2.view");
  ASSERT_TRUE(writeViewFile(saved, file, &error)) << error.toStdString();
  const std::optional<PanelView> read = readViewFile(file, &error);
  ASSERT_TRUE(read.has_value()) << error.toStdString();
  // Comparing the JSON covers each field that is written, without listing them here.
  EXPECT_EQ(viewToJson(*read), viewToJson(saved));

  // A fresh window from the file shows the same shift, trends and window.
  window.reset();
  PanelSetup again;
  again.view = *read;
  PanelWindow& w2 = open(again);
  ASSERT_TRUE(waitFor([&] { return !w2.trend()->busy(); }, 20000));
  EXPECT_EQ(w2.trend()->schichtNummer(), 2);
  EXPECT_FALSE(w2.trend()->trendAktiv(3));
  EXPECT_EQ(w2.trend()->farbe(4), QColor(10, 20, 30));
  EXPECT_EQ(w2.trend()->scalaMin(5), -5);
  EXPECT_NEAR(w2.trend()->scalaXAnfang(), 20, 1e-6);
  EXPECT_NEAR(w2.trend()->scalaXBreite(), 30, 1e-6);
  // The operator's rulers come back where they stood on the chart.
  ASSERT_TRUE(w2.tools()->readout()->rulerX().has_value());
  // The position is worked out from the second window's own chart width, so it is compared to
  // within a pixel.
  EXPECT_NEAR(*w2.tools()->readout()->rulerX(), w2.trend()->grafikRect().width() / 2.0, 1);
  ASSERT_TRUE(w2.tools()->readout()->referenceX().has_value());
  EXPECT_NEAR(*w2.tools()->readout()->referenceX(), w2.trend()->grafikRect().width() / 4.0, 1);
  EXPECT_EQ(w2.statusText().contains("without"), false) << w2.statusText().toStdString();
}

TEST_F(ViewTest, WhatTheStoreNoLongerHasIsDroppedAndSaid) {
  PanelSetup setup;
  setup.view.trends[1] = TrendView{true, QColor(1, 2, 3), 0, 1, true, "Viskosität"};
  // Shift 2 exists in this store, but the identity matches none of its shifts. The number alone is
  // not trusted, and the panel shows shift 1.
  setup.view.shiftIdentity = "a shift long gone";
  setup.view.shift = 2;
  PanelWindow& w = open(setup);
  // Trend 2 is "Temperatur" in this store: its settings are not applied to another quantity.
  EXPECT_NE(w.trend()->farbe(2), QColor(1, 2, 3));
  EXPECT_EQ(w.trend()->schichtNummer(), 1);
  EXPECT_TRUE(w.statusText().contains(QString::fromUtf8("Viskosität"))) << w.statusText().toStdString();
  EXPECT_TRUE(w.statusText().contains("no longer holds")) << w.statusText().toStdString();
}

TEST_F(ViewTest, NamedViewsAndTheLastViewLiveInTheSettings) {
  QSettings settings;
  PanelView a;
  a.mode = 3;
  a.span = 7200;
  // QSettings takes a slash in a key as a group separator, so this name would be split if it were
  // used unescaped; the umlaut tests the encoding as well.
  storeNamedView(settings, QString::fromUtf8("Nacht/Öfen"), a);
  storeNamedView(settings, "Anfahren", PanelView{});
  // The names come back sorted, not in the order they were stored.
  EXPECT_EQ(viewNames(settings), (QStringList{"Anfahren", QString::fromUtf8("Nacht/Öfen")}));
  QString error;
  const auto back = namedView(settings, QString::fromUtf8("Nacht/Öfen"), &error);
  ASSERT_TRUE(back.has_value()) << error.toStdString();
  EXPECT_EQ(back->mode, 3);
  EXPECT_EQ(back->span, 7200);
  EXPECT_FALSE(namedView(settings, "nie gespeichert", &error).has_value());
  EXPECT_TRUE(error.contains("nie gespeichert"));

  // Closing the window keeps its view as the last one.
  PanelSetup setup;
  setup.keepLastView = true;
  PanelWindow& w = open(setup);
  child<QCheckBox>("TrendBox4")->setChecked(false);
  w.close();
  // Read through the object created at the start of the test: QSettings objects on the same file
  // in one process see each other's changes at once.
  const auto last = lastView(settings, &error);
  ASSERT_TRUE(last.has_value()) << error.toStdString();
  EXPECT_FALSE(last->trends[3].active);
  EXPECT_EQ(last->store, store);
  settings.setValue("lastView", QByteArray("{ broken"));
  EXPECT_FALSE(lastView(settings, &error).has_value());
  EXPECT_TRUE(error.contains("damaged")) << error.toStdString();
}

TEST(ViewJsonTest, DamagedAndForeignTextsAreRefusedWithAReason) {
  const struct {
    QByteArray json;
    const char* says;
  } cases[] = {
      {"", "damaged"},
      {"[1, 2]", "damaged"},
      {"{\"format\": \"voreltrend-view\", \"version\": 2}", "newer"},
      {"{\"format\": \"voreltrend-view\"}", "no valid version"},
      {"{\"version\": 1}", "not a trendpanel view"},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(viewFromJson(c.json, &error).has_value()) << c.json.toStdString();
    EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
  }
  // Out-of-range fields fall back to their defaults rather than reach the control.
  QString error;
  const auto v = viewFromJson(R"({"format": "voreltrend-view", "version": 1, "mode": 9, "shift": -3,
                                  "windowStart": 80, "windowWidth": 50, "ruler": 140, "reference": "x",
                                  "trends": [{"min": 5, "max": 1}]})",
                              &error);
  // Bad fields alone do not make the text invalid; format and version are right, so a view is
  // returned.
  ASSERT_TRUE(v.has_value()) << error.toStdString();
  EXPECT_EQ(v->mode, 1);
  EXPECT_EQ(v->shift, 1);
  // Start and width are each within range, but 80 + 50 runs past 100, so the full width is used.
  EXPECT_EQ(v->windowWidth, 100);
  // A minimum of 5 above a maximum of 1 is no range, so it counts as not set.
  EXPECT_FALSE(v->trends[0].rangeSet);
  // 140 lies beyond the 0 to 100 of the chart's width, and the reference is a text where a number
  // belongs; both end up unset.
  EXPECT_FALSE(v->ruler.has_value());
  EXPECT_FALSE(v->reference.has_value());
}

TEST_F(ViewTest, KeysWorkAsSoonAsTheWindowHasFocus) {
  PanelWindow& w = open();
  w.activateWindow();
  // activateWindow only asks the window system; this makes Qt itself treat the window as active,
  // which shortcuts depend on.
  QApplication::setActiveWindow(&w);
  const double whole = w.trend()->scalaXBreite();
  // Focus anywhere but the chart: the settings' Apply button.
  w.settingsPanel()->applyButton()->setFocus();
  // Sent to the window, not to the chart, while the button holds the focus. A smaller axis width
  // means the chart has zoomed in.
  QTest::keyClick(&w, Qt::Key_Plus);
  EXPECT_LT(w.trend()->scalaXBreite(), whole);
  QTest::keyClick(&w, Qt::Key_Backspace);
  EXPECT_NEAR(w.trend()->scalaXBreite(), whole, 1e-9);
  QTest::keyClick(&w, Qt::Key_Minus);
  // A number box keeps its own keys.
  auto* from = w.findChild<QDoubleSpinBox*>();
  ASSERT_NE(from, nullptr);
  from->setFocus();
  // Taken after the Minus sent to the window, so only the key sent to the number box could still
  // change it.
  const double before = w.trend()->scalaXBreite();
  QTest::keyClick(from, Qt::Key_Minus);
  EXPECT_NEAR(w.trend()->scalaXBreite(), before, 1e-9);
}

}  // namespace
}  // namespace vorel::qttest

/*
 * Drives the control in memory against a fake host and checks how its buttons move and scale the
 * visible window of the time axis. Scroll buttons act at once, whereas a zoom button only selects
 * a mode that the next mouse release on the chart applies. The new window is then clamped, the
 * redraw is prepared, and the buttons are enabled again according to window and recording mode.
 * Tests write the property fields directly to set up a state, so the buttons are stale until a
 * redraw judges them. Errors are read from the journal, as the handlers report them and carry on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "services/error_reporting.h"
#include "support/fake_datenquelle.h"
#include "support/fake_host.h"

namespace vorel::testing {
namespace {

constexpr std::uint32_t kGrey = 0xC0C0C0;
constexpr std::uint32_t kGreen = 0x00FF00;

// Both values are percentages of the whole time span: {0, 100} shows all of it and {50, 50} its
// right half. The right edge is start plus width and may not pass 100 once the window is clamped.
struct Window {
  double start, width;
};

// Enabled state of Links, Rechts, ZoomMinus, ZoomPlus, Aktualisieren.
struct Buttons {
  // The order matters, because the expectations are written as bare lists of five values.
  bool left, right, minus, plus, refresh;
  friend bool operator==(const Buttons&, const Buttons&) = default;
  // Lets a failed comparison print the buttons by name; without it the message would show only raw
  // bytes.
  friend std::ostream& operator<<(std::ostream& o, const Buttons& t) {
    return o << "Links " << t.left << " Rechts " << t.right << " ZoomMinus " << t.minus << " ZoomPlus "
             << t.plus << " Aktualisieren " << t.refresh;
  }
};

// A started control in recording mode 1 with a loaded shift of eight hours.
class NavigationTest : public ::testing::Test, public ControlFixtureBase {
 protected:
  // The host belongs to a base class and is therefore constructed before the member that is bound
  // to it.
  NavigationTest() : t(host) {
    // Written to the field, not through put_Start, so that no load runs and the shift below stays
    // as set.
    t.Eigenschaften.Start = kTrue;
    t.Eigenschaften.AufnahmeArt = 1;
    // Times are days with a fraction: .25 is six in the morning, and 8 / 24 of a day makes a shift
    // of 28800 seconds.
    t.SchichtBeginn(1) = 45000.25;
    t.SchichtEnde(1) = 45000.25 + 8.0 / 24;
    setWindow({0, 100});
  }
  // Both fields are written before the redraw, because the buttons depend on the pair and not on
  // either value alone.
  void setWindow(Window f) {
    t.Eigenschaften.ScalaXAnfang = f.start;
    t.Eigenschaften.ScalaXBreite = f.width;
    t.put_BildZeigen(kTrue);  // buttons as the rules give them for this window
  }
  Window window() const { return {t.Eigenschaften.ScalaXAnfang, t.Eigenschaften.ScalaXBreite}; }
  Buttons buttons() const {
    // Booleans of the control are -1 or 0; the comparison makes a bool of them, which the braces
    // would not accept by narrowing.
    return {t.Links.enabled() != 0, t.Rechts.enabled() != 0, t.ZoomMinus.enabled() != 0,
            t.ZoomPlus.enabled() != 0, t.Aktualisieren.enabled() != 0};
  }
  // The fraction is turned into a position on the chart, so 0 is its left edge and 1 its right. A
  // chart of width 0 gives position 0 for any fraction.
  void releaseAt(double fraction) {
    t.Grafik_MouseUp(1, 0, static_cast<float>(t.Grafik.width() * fraction), 100);
  }
  // Reports of the procedures of navigation; the chart's own are not under test here.
  std::vector<ErrorReport> navigationReports() const {
    std::vector<ErrorReport> mine;
    for (const ErrorReport& r : reports())
      if (r.procedure.starts_with("Tasten") || r.procedure.ends_with("_Click") ||
          r.procedure == "Grafik_MouseUp" || r.procedure == "DatenZeigen")
        mine.push_back(r);
    return mine;
  }
  Trend t;
};

// Allows for rounding in the last places. A NaN equals nothing, so it fails here.
void expectWindow(Window actual, Window expected, const std::string& what) {
  EXPECT_DOUBLE_EQ(actual.start, expected.start) << what;
  EXPECT_DOUBLE_EQ(actual.width, expected.width) << what;
}

// The released point becomes the centre of the new window. From {20, 40} at 0.75 the point is 20 +
// 0.75 * 40 = 50, the width halves to 20, and the start is 50 - 10 = 40. Near an edge the clamping
// moves the result: {70, 20} zoomed out at 0.75 is centred on 85 and would start at 65, but with a
// width of 40 it may start no later than 60.
TEST_F(NavigationTest, ZoomAroundTheReleasedPoint) {
  struct Case {
    const char* name;
    Window before;
    bool zoomIn;
    double x;  // fraction of the width of Grafik
    Window after;
  };
  const Case cases[] = {
      {"in at the middle", {0, 100}, true, 0.5, {25, 50}},
      {"in at the left edge, clamped", {0, 100}, true, 0, {0, 50}},
      {"in at the right edge, clamped", {0, 100}, true, 1, {50, 50}},
      {"in at three quarters of a window", {20, 40}, true, 0.75, {40, 20}},
      {"out at the right edge, clamped", {25, 50}, false, 1, {0, 100}},
      {"out from (20, 60) at the middle", {20, 60}, false, 0.5, {0, 100}},
      {"out at a quarter", {40, 20}, false, 0.25, {25, 40}},
      {"out near the right end", {70, 20}, false, 0.75, {60, 40}},
  };
  for (const Case& c : cases) {
    // A click toggles its mode, so one left on by the previous case would be switched off by the
    // click below.
    t.ZoomPlusAktiv = t.ZoomMinusAktiv = kFalse;
    setWindow(c.before);
    c.zoomIn ? t.ZoomPlus_Click() : t.ZoomMinus_Click();
    releaseAt(c.x);
    expectWindow(window(), c.after, c.name);
    // The mode stays selected until the limit clears it.
    EXPECT_EQ(c.zoomIn ? t.ZoomPlusAktiv : t.ZoomMinusAktiv, c.after.width < 100 ? kTrue : kFalse) << c.name;
  }
  EXPECT_TRUE(navigationReports().empty());
}

// One release has to do four things here: reach the full width, clear the mode, disable the button
// and turn it grey.
TEST_F(NavigationTest, ZoomingOutToTheWholeSpanClearsTheMode) {
  setWindow({25, 50});
  t.ZoomMinus_Click();
  EXPECT_EQ(t.ZoomMinus.backColor(), kGreen);
  releaseAt(1);
  expectWindow(window(), {0, 100}, "whole span");
  EXPECT_EQ(t.ZoomMinusAktiv, kFalse);
  EXPECT_EQ(t.ZoomMinus.enabled(), kFalse);
  EXPECT_EQ(t.ZoomMinus.backColor(), kGrey);
  // Without a mode a release changes nothing.
  releaseAt(0.3);
  expectWindow(window(), {0, 100}, "no mode");
}

// Ten halvings leave 100 / 1024 percent of 28800 seconds, which is 28.125, and zooming is still
// allowed. The eleventh leaves about 14 seconds, which is below the limit, so the button is
// disabled and the mode ends.
TEST_F(NavigationTest, TenZoomInsOfAnEightHourShiftAndNoMore) {
  t.ZoomPlus_Click();
  for (int i = 1; i <= 10; ++i) {
    releaseAt(0.5);
    ASSERT_EQ(t.ZoomPlus.enabled(), kTrue) << "zoom " << i;
    ASSERT_EQ(t.ZoomPlus.backColor(), kGreen) << "zoom " << i;
  }
  EXPECT_DOUBLE_EQ(window().width * 28800 / 100, 28.125);
  releaseAt(0.5);
  EXPECT_EQ(t.ZoomPlus.enabled(), kFalse);
  EXPECT_EQ(t.ZoomPlus.backColor(), kGrey);
  EXPECT_EQ(t.ZoomPlusAktiv, kFalse);
  // A disabled ZoomPlus ignores further releases even with the mode selected again.
  t.ZoomPlus_Click();
  Window before = window();
  releaseAt(0.5);
  expectWindow(window(), before, "disabled");
  EXPECT_EQ(t.ZoomPlus.backColor(), kGrey) << "a disabled button does not turn green";
}

// A click moves the start by half the width. From {10, 50} that gives 10 - 25 = -15, clamped to 0;
// from {40, 50} it gives 65, clamped to 50, where the window ends at 100.
TEST_F(NavigationTest, ScrollingByHalfAWindow) {
  setWindow({10, 50});
  t.Links_Click();
  expectWindow(window(), {0, 50}, "Links clamped");
  // The button towards the edge just reached is disabled, while the opposite one stays usable.
  EXPECT_EQ(buttons(), (Buttons{false, true, true, true, true}));
  setWindow({40, 50});
  t.Rechts_Click();
  expectWindow(window(), {50, 50}, "Rechts clamped");
  EXPECT_EQ(buttons(), (Buttons{true, false, true, true, true}));
  t.Links_Click();
  expectWindow(window(), {25, 50}, "Links");
  EXPECT_EQ(buttons(), (Buttons{true, true, true, true, true}));
  EXPECT_TRUE(navigationReports().empty());
}

// The width has to be limited before the right edge is judged. (30, 120) becomes (30, 100), whose
// end at 130 pulls the start back to 0. (90, 20) ends at 110 and moves to 80.
TEST_F(NavigationTest, ClampingKeepsItsOrder) {
  const std::pair<Window, Window> cases[] = {
      {{-10, 120}, {0, 100}},  // another order would leave (-20, 100)
      {{90, 20}, {80, 20}},   {{-5, 50}, {0, 50}},
      {{30, 120}, {0, 100}},  {{10, 0}, {10, 0}},  // no lower limit for the width
  };
  for (const auto& [before, after] : cases) {
    // Written raw and followed by TastenBerechnen alone, so that the clamping meets the window
    // exactly as given.
    t.Eigenschaften.ScalaXAnfang = before.start;
    t.Eigenschaften.ScalaXBreite = before.width;
    t.TastenBerechnen();
    expectWindow(window(), after, std::to_string(before.start) + ", " + std::to_string(before.width));
  }
}

TEST_F(NavigationTest, RedrawPlotsEverythingStoredFromTheStart) {
  // Zeiger is taken as the index of the last stored point. The end of the range to plot is one
  // more, so 7 gives 8 and 499 gives 500, but 0 stays 0 and plots nothing.
  const std::int32_t zeigerValues[] = {0, 7, 1, 0, 499};
  for (int i = 1; i <= 5; ++i) {
    t.Zeiger(i) = zeigerValues[i - 1];
    // Leftovers of an earlier drawing: a range that starts late, a last point and an error start,
    // so that the resets can be seen.
    t.ZeichenBereich.Von(i) = 3;
    t.LetzterPunkt(i) = Punkt{12, 34, 1, 2, 3};
    t.Fehlerbeginn(i) = 77;
  }
  t.TastenBerechnen();
  const std::int32_t expectedBis[] = {0, 8, 2, 0, 500};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(t.ZeichenBereich.Von(i), 0);
    EXPECT_EQ(t.ZeichenBereich.Bis(i), expectedBis[i - 1]) << i;
    EXPECT_EQ(t.LetzterPunkt(i).X, -9999);
    EXPECT_EQ(t.LetzterPunkt(i).Y, 34) << "only X marks the missing point";
    EXPECT_EQ(t.LetzterPunkt(i).Status, 3);
  }
  t.DatenZeigen();
  // Cleared by DatenZeigen, which is why this is checked only after that call.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(t.Fehlerbeginn(i), 0);
}

// Links still moves the start, 10 - 25 = -15, but clamping, plot ranges and error starts are left
// alone. With Zeiger at 7 a redraw would have set the range end to 8 instead of keeping 1.
TEST_F(NavigationTest, NotStartedChangesNothingButTheButtons) {
  // Only kTrue, which is -1, counts as started; a 1 is not zero and still does not.
  for (Boolean start : {kFalse, Boolean{1}}) {
    t.Eigenschaften.Start = start;
    t.Eigenschaften.ScalaXAnfang = 10;
    t.Eigenschaften.ScalaXBreite = 50;
    t.Zeiger(2) = 7;
    t.ZeichenBereich.Bis(2) = 1;
    t.Fehlerbeginn(1) = 5;
    t.Links_Click();
    // The window stays out of range, and the buttons judge it as it is.
    expectWindow(window(), {-15, 50}, "unclamped");
    // Links is off because the start lies below 0. The right edge is at 35, so Rechts stays on.
    EXPECT_EQ(buttons(), (Buttons{false, true, true, true, true}));
    EXPECT_EQ(t.ZeichenBereich.Bis(2), 1);
    EXPECT_EQ(t.Fehlerbeginn(1), 5);
  }
  EXPECT_TRUE(navigationReports().empty());
}

// ZoomPlus depends on the length shown: the width in percent of the shift, of the counter span or
// of VorgabeSekTakt, depending on the mode. In mode 2 a span of 1000 gives 20 cycles at 2 percent,
// too few, and 22 at 2.2 percent, just enough. In modes 3 and 4 a span of 3600 gives 18 and 36.
// Modes 0 and 5 have no such limit.
TEST_F(NavigationTest, ButtonRulesPerRecordingMode) {
  struct Case {
    const char* name;
    std::int16_t mode;
    Window window;
    std::int32_t vorgabeSekTakt;
    std::int16_t vorgabeReferenzTakt;
    // Stored for trend 2, so only rows with reference trend 2 use it. In the overflow row,
    // INT32_MAX minus -10 does not fit 32 bits and is reported as 6; ZoomPlus then stays disabled.
    CounterPair taktStand;
    Buttons expected;
    std::int32_t expectedReport;  // expected report of TastenErlauben, 0 for none
  };
  const Case cases[] = {
      {"mode 1 whole span", 1, {0, 100}, 0, 1, {}, {false, false, false, true, true}, 0},
      {"mode 1 right half", 1, {50, 50}, 0, 1, {}, {true, false, true, true, true}, 0},
      {"mode 1 middle", 1, {25, 50}, 0, 1, {}, {true, true, true, true, true}, 0},
      {"mode 2 equal counters", 2, {0, 100}, 0, 2, {500, 500}, {false, false, false, false, true}, 0},
      {"mode 2 just below 22 cycles", 2, {0, 2}, 0, 2, {0, 1000}, {false, true, true, false, true}, 0},
      {"mode 2 exactly 22 cycles", 2, {0, 2.2}, 0, 2, {0, 1000}, {false, true, true, true, true}, 0},
      {"mode 2 reference trend 0", 2, {0, 100}, 0, 0, {0, 1000}, {false, false, false, false, true}, 9},
      {"mode 2 reference trend 6", 2, {0, 100}, 0, 6, {0, 1000}, {false, false, false, false, true}, 9},
      {"mode 2 counter overflow", 2, {0, 100}, 0, 2, {-10, INT32_MAX}, {false, false, false, false, true}, 6},
      {"mode 3 18 seconds", 3, {0, 0.5}, 3600, 1, {}, {false, true, true, false, true}, 0},
      {"mode 4 36 cycles", 4, {0, 1}, 3600, 1, {}, {false, true, true, true, true}, 0},
      {"mode 0 any window", 0, {0, 1e-9}, 0, 1, {}, {false, true, true, true, true}, 0},
      {"mode 5 any window", 5, {0, 1e-9}, 0, 1, {}, {false, true, true, true, true}, 0},
  };
  for (const Case& c : cases) {
    // A new journal and a reset reporting state per case, so that a report found afterwards
    // belongs to this case.
    journal = std::make_shared<ErrorJournal>();
    journal->setQuiet(true);
    registerErrorJournal(journal);
    errorReporting() = ErrorReportingState{};
    t.Eigenschaften.AufnahmeArt = c.mode;
    t.Eigenschaften.VorgabeSekTakt = c.vorgabeSekTakt;
    t.Eigenschaften.VorgabeReferenzTakt = c.vorgabeReferenzTakt;
    t.TaktStand(2, 1) = c.taktStand;
    t.Eigenschaften.ScalaXAnfang = c.window.start;
    t.Eigenschaften.ScalaXBreite = c.window.width;
    // Selected beforehand so that both outcomes show: a forbidden zoom clears the mode, an allowed
    // one keeps it and turns the button green.
    t.ZoomPlusAktiv = kTrue;
    // Starts from all buttons disabled, so one that is enabled afterwards was enabled by
    // TastenErlauben.
    t.TastenSperren();
    t.TastenErlauben();
    EXPECT_EQ(buttons(), c.expected) << c.name;
    EXPECT_EQ(t.ZoomPlusAktiv, c.expected.plus ? kTrue : kFalse) << c.name;
    EXPECT_EQ(t.ZoomPlus.backColor(), c.expected.plus ? kGreen : kGrey) << c.name;
    auto r = navigationReports();
    if (c.expectedReport == 0) {
      EXPECT_TRUE(r.empty()) << c.name;
    } else {
      ASSERT_EQ(r.size(), 1u) << c.name;
      EXPECT_EQ(r[0].number, c.expectedReport) << c.name;
      EXPECT_EQ(r[0].procedure, "TastenErlauben") << c.name;
    }
  }
}

TEST_F(NavigationTest, SperrenGreysEverythingAndKeepsTheModes) {
  t.ZoomMinusAktiv = kTrue;
  t.ZoomMinus.setBackColor(kGreen);
  // A colour used nowhere else, to prove that locking repaints a button that has no mode of its
  // own.
  t.Links.setBackColor(0x123456);
  t.TastenSperren();
  EXPECT_EQ(buttons(), (Buttons{false, false, false, false, false}));
  for (CommandButton* b : {&t.Links, &t.Rechts, &t.ZoomMinus, &t.ZoomPlus, &t.Aktualisieren})
    EXPECT_EQ(b->backColor(), kGrey) << b->name();
  // Locking is temporary: the mode has to survive it, or enabling could not restore the green.
  EXPECT_EQ(t.ZoomMinusAktiv, kTrue);
  // Enabling recolours only the selected zoom button.
  t.Eigenschaften.ScalaXBreite = 50;
  // Painted again after the locking, to show that enabling leaves the colour of a scroll button
  // alone.
  t.Links.setBackColor(0x123456);
  t.TastenErlauben();
  EXPECT_EQ(t.ZoomMinus.backColor(), kGreen);
  EXPECT_EQ(t.Links.backColor(), 0x123456u);
}

TEST_F(NavigationTest, ZoomModeSelection) {
  // A window in the middle leaves both zoom buttons enabled, so colours follow the selection
  // alone.
  setWindow({25, 50});
  t.ZoomPlus_Click();
  EXPECT_EQ(t.ZoomPlusAktiv, kTrue);
  EXPECT_EQ(t.ZoomPlus.backColor(), kGreen);
  t.ZoomPlus_Click();
  EXPECT_EQ(t.ZoomPlusAktiv, kFalse);
  EXPECT_EQ(t.ZoomPlus.backColor(), kGrey);

  // Selecting one zoom mode has to drop the other: at most one may be on when the mouse is
  // released.
  t.ZoomMinus_Click();
  t.ZoomPlus_Click();
  EXPECT_EQ(t.ZoomPlusAktiv, kTrue);
  EXPECT_EQ(t.ZoomMinusAktiv, kFalse);
  EXPECT_EQ(t.ZoomPlus.backColor(), kGreen);
  EXPECT_EQ(t.ZoomMinus.backColor(), kGrey);

  // Selected while disabled: the mode is set, the button stays grey until it is enabled.
  t.TastenSperren();
  // Cleared by hand because the click toggles; with the mode still on, it would deselect it.
  t.ZoomPlusAktiv = kFalse;
  t.ZoomPlus_Click();
  EXPECT_EQ(t.ZoomPlusAktiv, kTrue);
  EXPECT_EQ(t.ZoomPlus.backColor(), kGrey);
  t.TastenErlauben();
  EXPECT_EQ(t.ZoomPlus.backColor(), kGreen);
}

TEST_F(NavigationTest, BadGeometryAndWindowsAreReportedNotFatal) {
  setWindow({0, 100});
  t.ZoomPlus_Click();
  // The release then divides position 0 by width 0, which is reported as error 6 and not as a
  // division by zero.
  t.Grafik.setWidth(0);
  releaseAt(0.5);
  auto r = navigationReports();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].procedure, "Grafik_MouseUp");
  EXPECT_EQ(r[0].number, 6) << "0 / 0";
  // The failed step is skipped; the width still halves and the redraw runs.
  expectWindow(window(), {0, 50}, "after the failure");
  EXPECT_EQ(t.Aktualisieren.enabled(), kTrue);

  // Start plus width exceeds the largest double, about 1.8e308, yet the clamping still arrives at
  // the whole span.
  t.Eigenschaften.ScalaXAnfang = 1e308;
  t.Eigenschaften.ScalaXBreite = 1e308;
  t.Rechts_Click();
  expectWindow(window(), {0, 100}, "overflowing window");
  // Comparisons with NaN are false, so no particular window is expected here, only that the
  // refresh button is usable again.
  t.Eigenschaften.ScalaXAnfang = std::nan("");
  t.Eigenschaften.ScalaXBreite = std::nan("");
  t.Links_Click();
  // The chart gets a real width again, so the NaN window is the only bad input of this release.
  t.Grafik.setWidth(1000);
  // Set by hand, since the release zooms only with an enabled button and a selected mode.
  t.ZoomPlus.setEnabled(kTrue);
  t.ZoomPlusAktiv = kTrue;
  releaseAt(0.5);
  EXPECT_EQ(t.Aktualisieren.enabled(), kTrue);
}

TEST_F(NavigationTest, AktualisierenWhileNotStartedDoesNothing) {
  for (Boolean start : {kFalse, Boolean{1}}) {
    t.Eigenschaften.Start = start;
    setWindow({20, 30});
    Buttons before = buttons();
    // Set beforehand so that its clearing shows: the click drops the request although no reload
    // follows.
    t.AktualisierenGedrueckt = kTrue;
    t.Aktualisieren_Click();
    EXPECT_EQ(t.AktualisierenGedrueckt, kFalse);
    EXPECT_EQ(buttons(), before) << "nothing was disabled";
    EXPECT_TRUE(host.events.empty()) << "no reload";
    expectWindow(window(), {20, 30}, "kept");
  }
}

// A control whose every read fails, started from its interface.
class RefreshTest : public ::testing::Test, public ControlFixtureBase {
 protected:
  // The source is registered before a test creates its control, and the member is already
  // initialised when this body runs.
  RefreshTest() { registerFakeSource(source); }
  std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
};

// Both paths reload, and both fail to read. They differ in the window: Aktualisieren keeps 20 and
// 30, while writing True to Start goes back to the whole span. The first start goes through the
// interface because the reload is wanted here.
TEST_F(RefreshTest, AktualisierenKeepsTheWindowStartResetsIt) {
  Trend t(host);
  t.put_AufnahmeArt(0);
  t.put_Start(kTrue);
  t.Eigenschaften.ScalaXAnfang = 20;
  t.Eigenschaften.ScalaXBreite = 30;
  t.Aktualisieren_Click();
  EXPECT_EQ(t.Eigenschaften.ScalaXAnfang, 20);
  EXPECT_EQ(t.Eigenschaften.ScalaXBreite, 30);
  EXPECT_EQ(t.AktualisierenGedrueckt, kFalse) << "the reload took the request";
  // Even a reload that read nothing has to leave the button usable, or the user could not try
  // again.
  EXPECT_EQ(t.Aktualisieren.enabled(), kTrue);
  t.put_Start(kTrue);
  EXPECT_EQ(t.Eigenschaften.ScalaXAnfang, 0);
  EXPECT_EQ(t.Eigenschaften.ScalaXBreite, 100);
}

}  // namespace
}  // namespace vorel::testing

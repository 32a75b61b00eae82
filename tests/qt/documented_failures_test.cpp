// Each failure the embedding guide describes, run as it describes it: what the program receives
// through the widget's signals, what reaches the error journal, and what the chart shows.
#include <new>
#include <stdexcept>

#include "qt/call_failures.h"
#include "qt_fixture.h"

namespace vorel::qttest {
namespace {

// Runs TrendWidget through loads that fail or draw with bad settings, then tests WidgetCall, which
// turns exceptions and reports into failures for the program. The table test starts a fresh widget
// per case, records the signals in the order they arrive, and afterwards reads the fixture's
// journal and counts curve pixels in a grab of the widget. The WidgetCall tests need no widget:
// the address of an int serves as its identity. There, calls nest by scope, errors go in through
// ended or offer, and take hands them out.
class DocumentedFailuresTest : public QtFixture {};

// What one case produced; a new one is made for each case, so nothing carries over. The signals
// share one list, which lets the test check their order across different signals.
struct Seen {
  std::vector<std::string> events;  // "busy", "done", "failed", "message"
  QStringList reasons;
  // The key is the procedure, one blank and the number. A procedure that itself ends in a blank
  // therefore gives two, as in "DatenAnzeigen #  11".
  std::map<std::string, int> reports;  // "procedure number" (procedures keep their trailing blanks)
  int curvePixels = 0;
};

TEST_F(DocumentedFailuresTest, EachFailureReachesTheProgramAsTheGuideSays) {
  VOREL_REQUIRE_STORE(store);
  const QString missing = dir.filePath("absent/store.sqlite");
  const struct {
    const char* name;
    bool registerStore;
    std::function<void(TrendWidget&)> setup;
    std::vector<std::string> events;
    // Parts that the one failure reason must contain. An empty list skips the check of the reasons
    // altogether; the events list then shows that no failure was signalled.
    QStringList reasonHas;
    std::vector<std::string> reported;  // "procedure number", each at least once
    bool curves;
  } cases[] = {
      {"no store at all",
       false,
       [](TrendWidget&) {},
       {"busy", "message", "failed"},
       {"no store: none is registered"},
       {},
       false},
      {"a store that cannot be opened",
       true,
       [&](TrendWidget& w) { w.setStore(missing); },
       {"busy", "message", "failed"},
       {missing, "cannot be opened"},
       {},
       false},
      {"a network the store does not hold",
       true,
       [](TrendWidget& w) { w.setNetzwerkBezeichnung("NOSUCHLINE"); },
       {"busy", "message", "failed"},
       {store, "reading NOSUCHLINE_1t!A1-F12 failed"},
       {},
       false},
      {"shift 0",
       true,
       [](TrendWidget& w) { w.setSchichtNummer(0); },
       {"busy", "message", "failed"},
       {store, "reading L1_0t!A1-F12 failed"},
       {},
       false},
      {"no network",
       true,
       [](TrendWidget& w) { w.setNetzwerkBezeichnung(""); },
       {"busy", "message", "failed"},
       {store},
       {"NeuEinlesen  5"},
       false},
      {"no reference trend over clock time",
       true,
       [](TrendWidget& w) { w.setVorgabeReferenzTakt(0); },
       {"busy", "done"},
       {},
       {"BildAnzeigen 9"},
       true},
      {"no reference trend over cycles",
       true,
       [](TrendWidget& w) {
         // The load still ends in "done", but no curve is expected, unlike in the clock-time case
         // above.
         w.setAufnahmeArt(2);
         w.setVorgabeReferenzTakt(0);
       },
       {"busy", "done"},
       {},
       {"BildAnzeigen 9", "DatenAnzeigen #  9"},
       false},
      {"an empty value range",
       true,
       [](TrendWidget& w) {
         // Minimum and maximum are equal, so the range is 0 and the expected report is number 11,
         // division by zero. The curve in the counted colour must still be drawn.
         w.setScalaMin(2, 5);
         w.setScalaMax(2, 5);
       },
       {"busy", "done"},
       {},
       {"DatenAnzeigen #  11"},
       true},
      {"no time-axis divisor",
       true,
       [](TrendWidget& w) { w.setScalaXAnzeigeFaktor(0); },
       {"busy", "done"},
       {},
       {"DatenAnzeigen #  11"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The registry outlives a case, so it is emptied first; otherwise the store of an earlier case
    // could serve the next one.
    ComponentRegistry::current().clear();
    registerComponents(c.registerStore ? store : QString());
    TrendWidget w;
    configure(w);
    w.setMessageMode(MessageMode::Record);
    // Runs after configure so that the case's one bad setting overrides the good defaults. The
    // signals are connected later still, so only what the start causes is recorded.
    c.setup(w);
    Seen seen;
    // A load that fails is expected to send true but no closing false: its events are "busy",
    // "message", "failed", without "done".
    QObject::connect(&w, &TrendWidget::NeuEinlesen,
                     [&](bool b) { seen.events.push_back(b ? "busy" : "done"); });
    QObject::connect(&w, &TrendWidget::controlMessage,
                     [&](const QString&) { seen.events.push_back("message"); });
    QObject::connect(&w, &TrendWidget::loadFailed, [&](const QString& reason) {
      seen.events.push_back("failed");
      seen.reasons << reason;
    });
    w.show();
    // No event loop is run before the checks, so they rely on the load having ended, well or
    // badly, when this returns.
    w.setStart(true);
    for (const auto& run : journal->runs())
      seen.reports[run.report.procedure + " " + std::to_string(static_cast<int>(run.report.number))] += 1;
    seen.curvePixels = countPixels(w.grab().toImage(), w.grafikRect(), QColor(0, 0, 192));

    EXPECT_EQ(seen.events, c.events);
    for (const QString& part : c.reasonHas) {
      // Guards the index below. As an ASSERT it leaves the whole test, so the cases after this one
      // do not run.
      ASSERT_EQ(seen.reasons.size(), 1);
      EXPECT_TRUE(seen.reasons[0].contains(part)) << seen.reasons[0].toStdString();
    }
    // Only presence is checked: further reports, or the same one several times, do not fail the
    // case.
    for (const std::string& r : c.reported) EXPECT_TRUE(seen.reports.count(r)) << r;
    // Checks both directions: a curve must be there when expected and missing when not. Exactly 50
    // pixels still count as no curve.
    EXPECT_EQ(seen.curvePixels > 50, c.curves) << seen.curvePixels;
  }
}

}  // namespace
}  // namespace vorel::qttest

namespace vorel::qttest {
namespace {

// Whatever a call into the control ends with, the program receives a number and words for it.
TEST(WidgetCallTest, EveryErrorACallEndsWithHasANumber) {
  const struct {
    std::exception_ptr error;
    int number;
    const char* descriptionHas;
  } cases[] = {
      {std::make_exception_ptr(RuntimeError(9, "Subscript out of range")), 9, "Subscript out of range"},
      {std::make_exception_ptr(std::bad_alloc()), err::kOutOfMemory, "memory"},
      {std::make_exception_ptr(std::logic_error("broken invariant")), err::kInternal, "broken invariant"},
      {std::make_exception_ptr(42), err::kInternal, ""},
  };
  int widget = 0;
  for (const auto& c : cases) {
    WidgetCall call(&widget, "Start");
    call.ended(c.error);
    const std::vector<CallFailure> failures = call.take();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].number, c.number);
    // For the thrown int the expected text is empty, and find returns 0 for that, so this line
    // passes for any description. The check for a non-empty description is the one that matters
    // there.
    EXPECT_NE(failures[0].description.find(c.descriptionHas), std::string::npos) << failures[0].description;
    EXPECT_FALSE(failures[0].description.empty());
  }
}

// A report belongs to the innermost call, and only to a call of the widget whose control made it
// under the called member's name.
TEST(WidgetCallTest, AReportIsAFailureOfTheInnermostCallOfItsWidgetOnly) {
  int a = 0, b = 0;
  const ErrorReport trendAktiv{9, "Subscript out of range", "VorelTrend", "TrendAktiv", kTrue};
  const ErrorReport inner{11, "Division by zero", "VorelTrend", "DatenAnzeigen # ", kTrue};
  WidgetCall outer(&a, "TrendAktiv");
  {
    // While this object lives it is the innermost call; when the block ends, the outer call takes
    // that place again.
    WidgetCall nested(&b, "TrendAktiv");
    WidgetCall::offer(&a, trendAktiv);  // widget a's control, while b's call is innermost
    // The widget matches but the procedure is not the called member, so this offer must be dropped
    // as well.
    WidgetCall::offer(&b, inner);       // a procedure the call runs
    EXPECT_TRUE(nested.take().empty());
    WidgetCall::offer(&b, trendAktiv);
    EXPECT_EQ(nested.take().size(), 1u);
  }
  WidgetCall::offer(&a, trendAktiv);
  // One failure, not two: the report offered for widget a while b's call was innermost was
  // dropped, not kept for the outer call.
  EXPECT_EQ(outer.take().size(), 1u);
}

}  // namespace
}  // namespace vorel::qttest

/*
 * Follows an error from a failing step, through a Handler or a direct ErrMessage call, to the
 * reporting component and on to a journal. The component is created by a ComponentRegistry factory
 * when a report first needs it and is then held in errorReporting().ErrObjekt, next to the running
 * count ErrZaehler. Tests therefore register their factory or set that shared state before the
 * first report, and read the outcome from the journal or from reports().
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "services/error_reporting.h"
#include "services/handler.h"
#include "support/fake_host.h"

namespace vorel {
namespace {

class ErrorReportingTest : public ::testing::Test, public testing::ControlFixtureBase {};

// A component whose every call fails, to show that a failure inside the reporting reaches the caller.
class FailingComponent : public ErrorMessageComponent {
 public:
  // Raises a different number from the overflow used in the test steps, so a test can tell which
  // of the two failures arrived.
  void ErrMessage(double&, std::string&, std::string&, std::string&, Boolean) override {
    raiseError(err::kObjectNotSet);
  }
  void CloseMe() override {}
};

TEST_F(ErrorReportingTest, FirstReportCreatesTheComponentAndCarriesTheFirstFlag) {
  int created = 0;
  // Must be registered before the first report, because that report triggers the creation. The
  // counter then shows that three reports share one component.
  ComponentRegistry::current().registerFactory<ErrorMessageComponent>(kErrorMessageClass, [&] {
    ++created;
    return std::make_shared<JournalErrorComponent>(journal);
  });
  ErrMessage(9, "Subscript out of range", "VorelTrend", "Farbe");
  ErrMessage(6, "Overflow", "VorelTrend", "NeuEinlesen ");
  ErrMessage(6, "Overflow", "VorelTrend", "NeuEinlesen ");
  auto all = reports();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(all[0].first, kTrue);
  EXPECT_EQ(all[1].first, kFalse);
  EXPECT_EQ(all[2].first, kFalse);
  EXPECT_EQ(all[0].procedure, "Farbe");
  EXPECT_EQ(all[1].procedure, "NeuEinlesen ");
  EXPECT_EQ(errorReporting().ErrZaehler, 3);
  // The journal keeps the two identical reports as one run with a count.
  EXPECT_EQ(journal->runs().size(), 2u);
  // Run 0 is the "Farbe" report; the two equal overflow reports fold into run 1.
  EXPECT_EQ(journal->runs()[1].count, 2u);
}

TEST_F(ErrorReportingTest, ReportAfterTerminationCreatesAFreshComponent) {
  int created = 0;
  ComponentRegistry::current().registerFactory<ErrorMessageComponent>(kErrorMessageClass, [&] {
    ++created;
    return std::make_shared<JournalErrorComponent>(journal);
  });
  ErrMessage(5, "Invalid procedure call or argument", "VorelTrend", "Rahmen");
  // Drops the held component, so the next report has to ask the factory again and created goes
  // from 1 to 2.
  closeErrorComponentSilently();
  EXPECT_EQ(errorReporting().ErrObjekt, nullptr);
  EXPECT_EQ(errorReporting().ErrZaehler, 1);  // the count survives the termination
  EXPECT_NO_THROW(ErrMessage(5, "Invalid procedure call or argument", "VorelTrend", "Rahmen"));
  EXPECT_EQ(created, 2);
  EXPECT_EQ(reports().size(), 2u);
}

TEST_F(ErrorReportingTest, CountStopsAtItsLimitInsteadOfOverflowing) {
  // Starts one below the limit: the first of the five reports reaches INT16_MAX and the other four
  // leave it there.
  errorReporting().ErrZaehler = INT16_MAX - 1;
  errorReporting().ErrObjekt = std::make_shared<JournalErrorComponent>(journal);
  for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(ErrMessage(6, "Overflow", "VorelTrend", "DatenAnzeigen # "));
  EXPECT_EQ(errorReporting().ErrZaehler, INT16_MAX);
  EXPECT_EQ(journal->total(), 5u);  // every report still reaches the component
}

TEST_F(ErrorReportingTest, FailureInsideTheReportingPassesToTheCaller) {
  ComponentRegistry::current().clear();  // no component can be created
  Handler h("Start");
  // A Handler normally absorbs the error of a step by reporting it. Here the report itself fails,
  // and that second failure escapes.
  EXPECT_THROW(h([] { raiseError(err::kOverflow); }), RuntimeError);
  ComponentRegistry::current().registerFactory<ErrorMessageComponent>(
      kErrorMessageClass, [] { return std::make_shared<FailingComponent>(); });
  try {
    h([] { raiseError(err::kOverflow); });
    FAIL() << "the failing report must reach the caller";
  } catch (const RuntimeError& e) {
    // The failure of the report replaces the overflow that the step raised.
    EXPECT_EQ(e.number(), err::kObjectNotSet);
  }
}

TEST_F(ErrorReportingTest, HandlerReportsAFailingStepOnceAndGoesOn) {
  Handler h("UserControl_Resize");
  std::vector<int> ran;
  h([&] { ran.push_back(1); });
  h([&] {
    ran.push_back(2);
    raiseError(err::kInvalidPropertyValue, "Invalid property value");
    // Not reached: raiseError leaves the lambda by exception, so the rest of this step is lost
    // while the next h call still runs.
    ran.push_back(99);
  });
  h([&] { ran.push_back(3); });
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  auto all = reports();
  ASSERT_EQ(all.size(), 1u);
  // Number and description come from the raised error, the procedure from the name given to the
  // Handler.
  EXPECT_EQ(all[0].number, 380);
  EXPECT_EQ(all[0].description, "Invalid property value");
  EXPECT_EQ(all[0].source, "VorelTrend");
  EXPECT_EQ(all[0].procedure, "UserControl_Resize");
}

TEST_F(ErrorReportingTest, FailingConditionTakesTheBranchItGuards) {
  Handler h("TastenErlauben");
  // The return type is spelled out because the body has no return statement and would otherwise
  // deduce void. A condition that raises counts as true.
  bool taken = h.when([]() -> bool { raiseError(err::kSubscriptOutOfRange); });
  EXPECT_TRUE(taken);
  // A condition that does not raise keeps its own value and adds no report, so the count below
  // stays at one.
  EXPECT_FALSE(h.when([] { return false; }));
  EXPECT_EQ(reports().size(), 1u);
}

TEST_F(ErrorReportingTest, JournalWritesOneLinePerRunWithARepeatCount) {
  std::string path = ::testing::TempDir() + "journal_test.log";
  // A file left by an earlier run could add lines to the count checked below.
  std::remove(path.c_str());
  auto fileJournal = std::make_shared<ErrorJournal>(path);
  registerErrorJournal(fileJournal);
  for (int i = 0; i < 4; ++i) ErrMessage(11, "Division by zero", "VorelTrend", "DatenAnzeigen # ");
  ErrMessage(9, "Subscript out of range", "VorelTrend", "Farbe");
  errorReporting().ErrObjekt->CloseMe();
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> lines;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) lines.emplace_back(buf);
  std::fclose(f);
  // Five reports give three lines: the first division error, one line for its three repeats, and
  // the "Farbe" error.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("error 11 \"Division by zero\" source \"VorelTrend\" in \"DatenAnzeigen # \""),
            std::string::npos);
  EXPECT_NE(lines[1].find("repeated 3 times"), std::string::npos);
  EXPECT_NE(lines[2].find("\"Farbe\""), std::string::npos);
  EXPECT_EQ(fileJournal->total(), 5u);
}

}  // namespace
}  // namespace vorel

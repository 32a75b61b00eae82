/*
 * Calls HoleDaten directly and checks its two attempts at one item. The source is told how many
 * reads or creations to fail; the outcome shows in the returned value, in AnfrageFehler and in the
 * recorded calls. Abfrage must be released afterwards, whether or not an answer came, even when a
 * second request runs inside the wait of the first.
 */
#include <gtest/gtest.h>

#include "acquisition/acquisition_fixture.h"

namespace vorel::testing {
namespace {

class ItemRequestTest : public AcquisitionTest {
 protected:
  ItemRequestTest() {
    auto a = cells(1, 1);
    a->at(0, 0) = "answer";
    source->items["X"] = a;
    source->items["text"] = Variant("no array");
  }
};

TEST_F(ItemRequestTest, SecondAttemptIsSilent) {
  struct Case {
    const char* name;
    int failReads, failCreations;
    // A failed creation leaves no entry here, as there is no instance to read from.
    std::vector<SourceCall> calls;
    bool answered;
    std::size_t reported;
  };
  const Case cases[] = {
      {"first succeeds", 0, 0, {{"Lesen", "X", true}}, true, 0},
      {"first fails", 1, 0, {{"Lesen", "X", false}, {"Lesen", "X", true}}, true, 0},
      {"both fail", 2, 0, {{"Lesen", "X", false}, {"Lesen", "X", false}}, false, 0},
      // The first instance cannot be made: that is reported, and the second attempt gets one.
      {"first creation fails", 0, 1, {{"Lesen", "X", true}}, true, 1},
      {"both creations fail", 0, 2, {}, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    journal = std::make_shared<ErrorJournal>();
    journal->setQuiet(true);
    registerErrorJournal(journal);
    resetModuleState();
    source->calls.clear();
    source->failNextReads = c.failReads;
    source->failNextCreations = c.failCreations;
    // Set beforehand, so that kFalse after an answered request proves that HoleDaten cleared it.
    trend->AnfrageFehler = kTrue;
    Variant v = trend->HoleDaten("X", 2000);
    EXPECT_EQ(source->calls, c.calls);
    EXPECT_EQ(trend->Abfrage, nullptr);
    if (c.answered) {
      EXPECT_EQ(trend->AnfrageFehler, kFalse);
      EXPECT_EQ(v.array().at(0, 0).toString(), "answer");
    } else {
      EXPECT_NE(trend->AnfrageFehler, kFalse);
      EXPECT_TRUE(v.isEmpty());
    }
    auto r = acquisitionReports();
    // When both creations fail there is still one report: only the first attempt may report.
    ASSERT_EQ(r.size(), c.reported);
    if (!r.empty()) {
      EXPECT_EQ(r[0].procedure, "HoleDaten");
      EXPECT_EQ(r[0].number, err::kCannotCreateComponent);
    }
  }
}

TEST_F(ItemRequestTest, AnswerWithoutArrayIsAccepted) {
  Variant v = trend->HoleDaten("text", 2000);
  EXPECT_EQ(v, Variant("no array"));
  // One read shows that a plain value counts as an answer and causes no retry.
  EXPECT_EQ(source->count("Lesen"), 1u);
  EXPECT_EQ(trend->AnfrageFehler, kFalse);
}

TEST_F(ItemRequestTest, RequestNestedInTheWaitDoesNotBreakTheOuterOne) {
  int nested = 0;
  host.everyRound.push_back([&] {
    // The counter rises before the inner call, so rounds run by the nested wait do not nest
    // further.
    if (nested++ == 0) trend->HoleDaten("X", 2000);  // releases Abfrage under the outer request
  });
  Variant v = trend->HoleDaten("X", 2000);
  // The outer first attempt found Abfrage released and failed; its retry answered.
  EXPECT_EQ(v.array().at(0, 0).toString(), "answer");
  EXPECT_EQ(trend->AnfrageFehler, kFalse);
  EXPECT_EQ(trend->Abfrage, nullptr);
  EXPECT_TRUE(acquisitionReports().empty());
}

}  // namespace
}  // namespace vorel::testing

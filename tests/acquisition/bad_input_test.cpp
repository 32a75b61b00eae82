/*
 * Runs reloads on malformed shift data and checks that they end after a bounded number of reads,
 * with the closing event and with errors reported instead of shown. The fixture's fallback answers
 * unnamed ranges with empty cells, so reading past the data yields empty blocks. Each test
 * prepares a shift, alters one part of it, calls NeuEinlesen and then looks at events, reports and
 * Zeiger.
 */
#include <gtest/gtest.h>

#include "acquisition/acquisition_fixture.h"

namespace vorel::testing {
namespace {

// A component that answers every range of a shift, as the store does: cells it does not hold are
// empty. Only the items the test names hold data.
class BadInputTest : public AcquisitionTest {
 protected:
  BadInputTest() {
    source->fallback = [](const std::string& item) -> std::optional<Variant> {
      if (item.find("t!A") == std::string::npos) return std::nullopt;
      bool block = item.find("-E") != std::string::npos;
      // The first size is columns, the second rows: A13-E512 is 5 by 500, A14-D14 is 4 by 1.
      return Variant(cells(block ? 5 : 4, block ? 500 : 1));
    };
  }
  // Puts `b9` in the sheet in place of the number that would match the rows, so the claimed and
  // the real end can differ.
  void shiftWithB9(Variant b9, int rows = 3) {
    ShiftSheet sheet;
    sheet.rows = samples(1, rows);
    sheet.b9 = std::move(b9);
    addShift(*source, "L1", 1, sheet);
  }
  std::vector<double> reportNumbers() const {
    std::vector<double> n;
    for (const auto& r : acquisitionReports()) n.push_back(r.number);
    return n;
  }
};

TEST_F(BadInputTest, LastRowNumberOfAnyKindNeverRunsAway) {
  struct Case {
    const char* name;
    Variant b9;
    std::int16_t art;
    // An upper bound on all reads of the reload, header included; the other expectations are
    // exact.
    std::size_t maxReads;
    std::int32_t zeiger1;
    std::vector<double> reported;
  };
  const Case cases[] = {
      // Rows end after the first block, while B9 claims two billion: the first empty block ends it.
      {"huge text", Variant("2000000000"), 1, 7, 3, {}},
      {"huge number", Variant(2e9), 3, 7, 3, {}},
      // Beyond 32 bits the loop bound overflows: reported, no block.
      {"beyond 32 bits", Variant("3e9"), 1, 5, 0, {6}},
      {"negative", Variant(-5), 1, 5, 0, {}},
      {"negative", Variant("-5"), 3, 5, 0, {}},
      {"text", Variant("abc"), 1, 4, 0, {}},
      {"empty", Variant(), 3, 5, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(c.art));
    // The cases share one trend and one source, so journal, module state, calls and events start
    // afresh; otherwise reads and reports of earlier cases would be counted again.
    journal = std::make_shared<ErrorJournal>();
    journal->setQuiet(true);
    registerErrorJournal(journal);
    resetModuleState();
    source->items.clear();
    source->calls.clear();
    host.events.clear();
    shiftWithB9(c.b9);
    P().AufnahmeArt = c.art;
    // 28800 seconds are one 8-hour shift, so mode 3 stays with a single shift.
    P().VorgabeSekTakt = 28800;
    P().MaxSchichten = 1;
    trend->NeuEinlesen();
    EXPECT_LE(source->reads().size(), c.maxReads);
    // The closing kFalse shows the normal end; the failure exit would leave kTrue alone and a
    // message.
    EXPECT_EQ(host.events, (std::vector<Boolean>{kTrue, kFalse}));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(trend->Zeiger(1), c.zeiger1);
    EXPECT_EQ(reportNumbers(), c.reported);
  }
}

TEST_F(BadInputTest, LastRowNumberWithinReachIsTrustedAsItStands) {
  shiftWithB9(Variant(5000));  // rows end early, but B9 is plausible: every block is requested
  trend->NeuEinlesen();
  std::size_t blocks = 0;
  // Adds 1 for each block request, recognised by its last column E.
  for (const auto& item : source->reads()) blocks += item.find("-E") != std::string::npos;
  EXPECT_EQ(blocks, 10u);  // 13, 513, ..., 4513
  EXPECT_EQ(trend->Zeiger(1), 3);
}

TEST_F(BadInputTest, HeaderOfTheWrongShapeIsReported) {
  struct Case {
    const char* item;
    Variant answer;
  };
  const Case cases[] = {
      {"L1_1t!A1-F12", Variant("kein Feld")},
      {"L1_1t!A1-F12", Variant(cells(2, 2))},
      {"L1_1d!h7-l16", Variant(42)},
      {"L1_1d!b19", Variant(cells(0, 0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    source->items.clear();
    host.events.clear();
    host.messages.clear();
    shiftWithB9(Variant(15));
    // Replaces one answer after the shift is complete, so the other items keep their proper shape.
    source->items[c.item] = c.answer;
    trend->NeuEinlesen();
    EXPECT_EQ(host.events, (std::vector<Boolean>{kTrue, kFalse}));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(acquisitionReports().empty());
    for (const auto& r : acquisitionReports()) EXPECT_EQ(r.procedure, "NeuEinlesen ");
  }
}

TEST_F(BadInputTest, CountersThatDoNotFitAreReported) {
  ShiftSheet sheet;
  sheet.rows = samples(1, 2);
  sheet.startCounters[0] = 0;
  addShift(*source, "L1", 1, sheet);
  // Columns h to l belong to trends 1 to 5. Row 0 holds the start counter and row 8 the end
  // counter, so this is the start of trend 2 and the next line the end of trend 3.
  source->items["L1_1d!h7-l16"].array().at(1, 0) = "1e12";
  source->items["L1_1d!h7-l16"].array().at(2, 8) = "Zaehler";
  trend->NeuEinlesen();
  auto r = acquisitionReports();
  // Only the number beyond 32 bits is reported; the text counter becomes 0 silently. Both samples
  // are loaded all the same.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].number, err::kOverflow);
  EXPECT_EQ(trend->TaktStand(2, 1).Anfang, 0);
  EXPECT_EQ(trend->TaktStand(3, 1).Ende, 0);
  EXPECT_EQ(trend->Zeiger(1), 2);
}

TEST_F(BadInputTest, AbsurdShiftNumbersEndCollection) {
  P().AufnahmeArt = 3;
  P().SchichtNummer = 32767;
  P().MaxSchichten = 32767;
  // 1073741824 seconds exceed even 32767 shifts of 28800 seconds (943689600), so the span cannot
  // be what ends the collection.
  P().VorgabeSekTakt = 1 << 30;
  trend->NeuEinlesen();  // the header of 32767 is requested once; the next number does not exist
  EXPECT_EQ(host.events, (std::vector<Boolean>{kTrue, kFalse}));
  EXPECT_LE(source->reads().size(), 4u);
}

}  // namespace
}  // namespace vorel::testing

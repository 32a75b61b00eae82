/*
 * Drives NeuEinlesen against a fake source of named items and checks what a reload requests,
 * stores, reports and raises. A test puts shifts into the source, sets the recording mode and
 * target in the properties, runs the reload, then compares the recorded calls, the entries per
 * trend and the host's events. The hooks afterRead and onRead act in the middle of a reload, which
 * is how shift changes, stops and failing reads are timed. A kTrue event opens a reload and kFalse
 * closes it; the failure exit leaves the kFalse out and sends a message instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "acquisition/acquisition_fixture.h"
#include "platform/date.h"

namespace vorel::testing {
namespace {

using Strings = std::vector<std::string>;

const double kBeginn = DateSerial(2024, 3, 1) + 0.25;  // 01.03.2024 06:00:00

class ReloadTest : public AcquisitionTest {};

struct ModeCase {
  std::int16_t art;
  // The amount to collect: seconds in mode 3, cycles of the reference trend in mode 4. Modes 1 and
  // 2 read one shift, so their cases leave it at 0.
  std::int32_t vorgabe;
  // Headers are requested from the running shift backwards, but the sample blocks from the oldest
  // shift forwards, so that entries are stored in time order.
  Strings reads;
};

TEST_F(ReloadTest, ItemsAreRequestedInOrderForEachMode) {
  const ModeCase cases[] = {
      {1, 0, {"L1_3t!A1-F12", "L1_3d!h7-l16", "L1_3t!A14-D14", "L1_3t!A13-E512"}},
      {2, 0, {"L1_3t!A1-F12", "L1_3d!h7-l16", "L1_3t!A14-D14", "L1_3t!A13-E512"}},
      // Two 8-hour shifts make 57600 seconds; the d! range always names SchichtNummer.
      {3,
       57600,
       {"L1_3t!A1-F12", "L1_3d!h7-l16", "L1_3t!A14-D14", "L1_4t!A1-F12", "L1_3d!h7-l16", "L1_4t!A14-D14",
        "L1_4t!A13-E512", "L1_3t!A13-E512"}},
      // Two shifts of 100 cycles of the reference trend.
      {4,
       200,
       {"L1_3t!A1-F12", "L1_3d!h7-l16", "L1_3t!A14-D14", "L1_4t!A1-F12", "L1_3d!h7-l16", "L1_4t!A14-D14",
        "L1_4t!A13-E512", "L1_3t!A13-E512"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.art);
    // The trend lives on through all four cases; only the source starts empty each time.
    source->items.clear();
    source->calls.clear();
    ShiftSheet sheet;
    // Samples start at row 13, so two of them end at row 14. That is where the request for
    // A14-D14, the last row, comes from.
    sheet.rows = samples(1, 2);
    addShift(*source, "L1", 3, sheet);
    addShift(*source, "L1", 4, sheet);
    P().SchichtNummer = 3;
    P().AufnahmeArt = c.art;
    P().VorgabeSekTakt = c.vorgabe;
    P().VorgabeReferenzTakt = 1;
    trend->NeuEinlesen();
    ASSERT_FALSE(source->calls.empty());
    // Searched for instead of taken from the front, because from the second case on the reload may
    // first release the subscription of the case before.
    auto firstSubscription = std::find_if(source->calls.begin(), source->calls.end(),
                                          [](const SourceCall& call) { return call.op == "Anmelden"; });
    ASSERT_NE(firstSubscription, source->calls.end());
    EXPECT_EQ(firstSubscription->item, "L1_3t!B6-C8");
    EXPECT_EQ(source->reads(), c.reads);
    EXPECT_EQ(trend->ItemPraefix, "L1_3t!");
  }
  EXPECT_TRUE(acquisitionReports().empty());
}

TEST_F(ReloadTest, SingleShiftFillsStoreFromShiftStart) {
  ShiftSheet sheet;
  sheet.rows = samples(1, 3);
  // Trend 2's rows follow those of trend 1 in the same sheet, so this also checks that rows are
  // sorted into the right trend.
  for (const auto& r : samples(2, 2, 10, 7)) sheet.rows.push_back(r);
  addShift(*source, "L1", 1, sheet);
  Variant headerBefore = snapshot("L1_1t!A1-F12");

  trend->NeuEinlesen();

  EXPECT_EQ(host.events, (std::vector<Boolean>{kTrue, kFalse}));
  EXPECT_TRUE(acquisitionReports().empty());
  // Zeiger is the index of the last entry, not a count. Entry 0 opens the shift, so three samples
  // give 3, and a trend without samples stays at 0.
  EXPECT_EQ(zeiger(), (std::vector<std::int32_t>{3, 2, 0, 0, 0}));
  EXPECT_EQ(trend->Daten.Kapazitaet(), 1000);
  EXPECT_DOUBLE_EQ(trend->SchichtBeginn(1), kBeginn);
  EXPECT_DOUBLE_EQ(trend->SchichtEnde(1), kBeginn + 8.0 / 24);  // from d!b19 of the running shift
  EXPECT_EQ(trend->TaktStand(2, 1).Anfang, 2000);
  EXPECT_EQ(trend->TaktStand(2, 1).Ende, 2100);
  for (int t = 1; t <= 5; ++t) {
    Datensatz start = entry(t, 0);
    // Each trend gets this opening entry with status 68 and its own counter start, even trends 3
    // to 5, which have no samples.
    EXPECT_EQ(start.Status, 68);
    EXPECT_DOUBLE_EQ(start.Zeitpunkt, kBeginn);
    EXPECT_EQ(start.Zaehler, 1000 * t);
    EXPECT_EQ(start.Sekunden, 0);
    EXPECT_EQ(start.Takte, 0);
  }
  Datensatz first = entry(1, 1);
  EXPECT_DOUBLE_EQ(first.Zeitpunkt, kBeginn);
  EXPECT_EQ(first.Zaehler, 1000);
  EXPECT_DOUBLE_EQ(first.Wert, 0.5);
  EXPECT_EQ(first.Status, 0);
  Datensatz last = entry(1, 3);
  EXPECT_EQ(last.Sekunden, 2);
  EXPECT_EQ(last.Zaehler, 1002);
  // Takte is the counter reading less the reading at the shift's start: 1002 - 1000 = 2.
  EXPECT_EQ(last.Takte, 2);
  EXPECT_DOUBLE_EQ(last.Wert, 2.5);
  Datensatz second = entry(2, 2);
  EXPECT_EQ(second.Sekunden, 10);
  // The sample's counter reads 8 while trend 2 starts at 2000, so the difference is -1992. It is
  // stored negative, neither clamped nor dropped.
  EXPECT_EQ(second.Takte, 8 - 2000);
  // The reload wrote the counters into its own copy of the header, never into the component's.
  EXPECT_EQ(trend->Kopfdaten(1).array().at(4, 5).toInt32(), 1000);
  EXPECT_EQ(source->items["L1_1t!A1-F12"], headerBefore);
  EXPECT_TRUE(source->items["L1_1t!A1-F12"].array().at(4, 5).isEmpty());
}

TEST_F(ReloadTest, FailedHeaderRequestTakesTheFailureExit) {
  // No shift was added, so the very first header request finds nothing.
  trend->NeuEinlesen();
  EXPECT_EQ(host.messages, Strings{"fehler "});
  // The closing kFalse is missing here, unlike after a stop or a shift change. A host that waits
  // for it must also listen for the message.
  EXPECT_EQ(host.events, std::vector<Boolean>{kTrue});
  // One silent retry, nothing reported.
  EXPECT_EQ(source->reads(), (Strings{"L1_1t!A1-F12", "L1_1t!A1-F12"}));
  EXPECT_TRUE(acquisitionReports().empty());
  EXPECT_NE(trend->AnfrageFehler, kFalse);
}

TEST_F(ReloadTest, FailedBlockRequestLeavesZeigerOnePastTheLastEntry) {
  ShiftSheet sheet;
  sheet.rows = samples(1, 588);  // B9 = 600: blocks at 13 and 513
  addShift(*source, "L1", 1, sheet);
  // With the item gone, the retry fails as well, and the reload ends after the first block.
  source->items.erase("L1_1t!A513-E1012");
  trend->NeuEinlesen();
  EXPECT_EQ(host.messages, Strings{"fehler "});
  EXPECT_EQ(host.events, std::vector<Boolean>{kTrue});
  // The first block holds rows 13 to 512, which are entries 1 to 500, so the next free index is
  // 501. The other trends have just their entry 0 and stand at 1. A completed reload would step
  // each back by one to the last entry.
  EXPECT_EQ(zeiger(), (std::vector<std::int32_t>{501, 1, 1, 1, 1}));
}

TEST_F(ReloadTest, BlockReadThatSucceedsOnRetryCompletesTheReload) {
  ShiftSheet sheet;
  sheet.rows = samples(1, 4);
  addShift(*source, "L1", 1, sheet);
  source->afterRead = [this](const std::string& item) {
    // b19 is the last item read before the blocks, so the single failure hits the first attempt at
    // A13-E512.
    if (item == "L1_1d!b19") source->failNextReads = 1;
  };
  trend->NeuEinlesen();
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.events, (std::vector<Boolean>{kTrue, kFalse}));
  EXPECT_EQ(trend->Zeiger(1), 4);
  EXPECT_TRUE(acquisitionReports().empty());
}

TEST_F(ReloadTest, ShiftChangeDuringReloadStopsItAndReloadsOnceAfterwards) {
  ShiftSheet sheet;
  sheet.rows = samples(1, 1200);  // blocks at 13, 513, 1013
  addShift(*source, "L1", 1, sheet);
  onRead("L1_1t!A13-E512", [this] {
    notify();  // the first after subscribing is swallowed
    notify();
    notify();  // still one new reload
  });

  trend->NeuEinlesen();

  // The stopped reload still raises its closing kFalse before the new one opens, so the events
  // stay paired.
  EXPECT_EQ(host.events, (std::vector<Boolean>{kTrue, kFalse, kTrue, kFalse}));
  Strings reads = source->reads();
  // The first five reads belong to the stopped reload, which gives up after the block in progress.
  // The other seven are the complete second one, starting again at the header.
  Strings expected = {"L1_1t!A1-F12",   "L1_1d!h7-l16",   "L1_1t!A1212-D1212", "L1_1d!b19",
                      "L1_1t!A13-E512", "L1_1t!A1-F12",   "L1_1d!h7-l16",      "L1_1t!A1212-D1212",
                      "L1_1d!b19",      "L1_1t!A13-E512", "L1_1t!A513-E1012",  "L1_1t!A1013-E1512"};
  EXPECT_EQ(reads, expected);
  // 1200 and not 1700: the second reload fills the store from the start and does not append to the
  // 500 entries of the first.
  EXPECT_EQ(trend->Zeiger(1), 1200);
  EXPECT_EQ(trend->Abbruch, kFalse);
  EXPECT_EQ(source->count("Anmelden"), 2u);
  EXPECT_EQ(source->count("Abmelden"), 1u);
  EXPECT_FALSE(trend->busy());
}

TEST_F(ReloadTest, ShiftChangeWithoutRunningReloadReloadsAtOnce) {
  ShiftSheet sheet;
  sheet.rows = samples(1, 3);
  addShift(*source, "L1", 1, sheet);
  trend->NeuEinlesen();
  ASSERT_EQ(host.events.size(), 2u);

  notify();  // swallowed: the first after subscribing
  EXPECT_EQ(trend->EreignisIgnorieren, kFalse);
  EXPECT_EQ(host.events.size(), 2u);

  // With no reload running there is nothing to stop, so the handler reloads within this call and
  // Abbruch ends up cleared.
  notify();
  EXPECT_EQ(host.events, (std::vector<Boolean>{kTrue, kFalse, kTrue, kFalse}));
  EXPECT_EQ(trend->Abbruch, kFalse);
  EXPECT_NE(trend->EreignisIgnorieren, kFalse);  // the new subscription swallows its first again
  EXPECT_EQ(trend->Zeiger(1), 3);
}

TEST_F(ReloadTest, ReleasedSubscriptionNoLongerCallsBack) {
  addShift(*source, "L1", 1, ShiftSheet{});
  trend->NeuEinlesen();
  // Holding this pointer keeps the released subscription alive, so it can still be made to notify
  // after the trend has let go of it.
  auto old = std::dynamic_pointer_cast<FakeDatenquelle>(trend->DCSSchichtwechsel);
  ASSERT_NE(old, nullptr);
  trend->NeuEinlesen();
  EXPECT_NE(old, trend->DCSSchichtwechsel);
  old->notify();
  // A second notification is needed because a single one could be swallowed, and the test would
  // pass even with the callback still connected.
  old->notify();
  EXPECT_EQ(host.events.size(), 4u);
  // Still set, so the old object did not even use up the swallowed first event of the new
  // subscription.
  EXPECT_NE(trend->EreignisIgnorieren, kFalse);
  const Strings subscriptions = {"Anmelden", "Abmelden", "Anmelden"};
  Strings ops;
  // Reads are left out, leaving the order of subscribing: the old subscription is released before
  // the new one is made.
  for (const auto& c : source->calls)
    if (c.op != "Lesen") ops.push_back(c.op);
  EXPECT_EQ(ops, subscriptions);
}

TEST_F(ReloadTest, ShiftChangeFromOutsideLeavesSubscriptionAlone) {
  addShift(*source, "L1", 1, ShiftSheet{});
  P().SchichtwechselVonAussen = kTrue;
  trend->Abbruch = kTrue;  // cleared only at the end
  trend->NeuEinlesen();
  EXPECT_EQ(source->count("Anmelden"), 0u);
  EXPECT_EQ(trend->DCSSchichtwechsel, nullptr);
  EXPECT_EQ(trend->Angemeldet, kFalse);
  EXPECT_EQ(trend->Abbruch, kFalse);
  // With Abbruch set, the block was fetched but not parsed.
  EXPECT_EQ(zeiger(), (std::vector<std::int32_t>{0, 0, 0, 0, 0}));
  // Two calls, since one alone might count as the swallowed first event. Neither starts a reload
  // nor sets Abbruch.
  trend->DCSSchichtwechsel_OnNewData();
  trend->DCSSchichtwechsel_OnNewData();
  EXPECT_EQ(host.events.size(), 2u);
  EXPECT_EQ(trend->Abbruch, kFalse);
}

TEST_F(ReloadTest, BeendenStopsLoadingAtTheNextCheck) {
  ShiftSheet sheet;
  sheet.rows = samples(1, 1200);
  addShift(*source, "L1", 1, sheet);
  // Ends the control while the first of three blocks is being read. Blocks 513 and 1013 are then
  // no longer requested.
  onRead("L1_1t!A13-E512", [this] { trend->put_Start(kFalse); });
  trend->NeuEinlesen();
  EXPECT_NE(P().Beenden, kFalse);
  EXPECT_EQ(source->reads().back(), "L1_1t!A13-E512");
  // Stopping counts as a regular end: the closing event comes and no failure message does.
  EXPECT_EQ(host.events, (std::vector<Boolean>{kTrue, kFalse}));
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(ReloadTest, OtherRecordingModesLoadNothing) {
  addShift(*source, "L1", 1, ShiftSheet{});
  for (std::int16_t art : {std::int16_t{0}, std::int16_t{5}, std::int16_t{-1}}) {
    P().AufnahmeArt = art;
    trend->NeuEinlesen();
  }
  EXPECT_TRUE(source->reads().empty());
  EXPECT_EQ(source->count("Anmelden"), 3u);
  // Modes outside 1 to 4 still subscribe and raise both events, so three reloads give six. Only
  // the reading and the allocation of the store are skipped.
  EXPECT_EQ(host.events.size(), 6u);
  EXPECT_EQ(trend->Daten.Kapazitaet(), 0);
}

// The plotting calls of a reload pass over inactive trends; one whose scale span overflows still
// reports once per call, and everything else the reload reports and raises stays as it was.
TEST_F(ReloadTest, InactiveTrendsArePassedOverButAnOverflowingSpanStillReports) {
  ShiftSheet sheet;
  sheet.rows = samples(1, 3);
  addShift(*source, "L1", 1, sheet);
  trend->UserControl_Initialize();
  trend->setSize(11835, 7260);
  // The precondition of the test: any report about trend 4 below comes from a trend that is not
  // drawn.
  for (int t = 1; t <= 5; ++t) EXPECT_EQ(P().TrendAktiv(t), kFalse);
  using Seen = std::vector<std::pair<std::string, double>>;
  // The report list grows through the whole test, so a reload's own reports are those from a given
  // position on.
  const auto seenFrom = [&](std::size_t from) {
    Seen s;
    const auto all = reports();
    for (std::size_t i = from; i < all.size(); ++i) s.emplace_back(all[i].procedure, all[i].number);
    return s;
  };
  const std::size_t before = reports().size();
  trend->NeuEinlesen();
  // The baseline, taken before the scale is changed; the second reload must repeat it exactly.
  const Seen plain = seenFrom(before);
  const auto events = host.events;

  // The infinite maximum leaves trend 4 without a usable span.
  trend->Vorgabe(4).ScalaMax = std::numeric_limits<double>::infinity();
  host.events.clear();
  trend->NeuEinlesen();
  Seen overflowing = seenFrom(before + plain.size());
  const Seen overflow(2, {"DatenAnzeigen # ", err::kOverflow});  // the block's call and the closing one
  Seen others;
  Seen overflows;
  // Sorted into two lists so that the test does not depend on where the overflow reports fall
  // among the others.
  for (const auto& r : overflowing) (r == overflow[0] ? overflows : others).push_back(r);
  EXPECT_EQ(overflows, overflow);
  EXPECT_EQ(others, plain);
  EXPECT_EQ(host.events, events);
  EXPECT_EQ(zeiger(), (std::vector<std::int32_t>{3, 0, 0, 0, 0}));
}

TEST_F(ReloadTest, RefreshButtonKeepsTheVisibleWindow) {
  // Mode 0 loads nothing, which leaves the handling of the window as the only thing under test.
  P().AufnahmeArt = 0;
  P().ScalaXAnfang = 20;
  P().ScalaXBreite = 50;
  trend->AktualisierenGedrueckt = kTrue;
  trend->NeuEinlesen();
  EXPECT_EQ(P().ScalaXAnfang, 20);
  EXPECT_EQ(P().ScalaXBreite, 50);
  // The flag holds for one reload. The next one finds it cleared and returns to the full window, 0
  // and 100.
  EXPECT_EQ(trend->AktualisierenGedrueckt, kFalse);
  trend->NeuEinlesen();
  EXPECT_EQ(P().ScalaXAnfang, 0);
  EXPECT_EQ(P().ScalaXBreite, 100);
}

// ---- Several shifts.

class ShiftSpanTest : public AcquisitionTest {
 protected:
  // Shift 1 is the running one and higher numbers lie further back. With one sample each, a shift
  // takes two entries, so n shifts end at index 2n - 1.
  void addShifts(int count, int rowsEach = 1) {
    for (int n = 1; n <= count; ++n) {
      ShiftSheet sheet;
      sheet.rows = samples(1, rowsEach);
      addShift(*source, "L1", n, sheet);
    }
  }
};

TEST_F(ShiftSpanTest, SpanOfOneShiftStopsCollectionAfterIt) {
  addShifts(3);
  P().AufnahmeArt = 3;
  // Exactly one shift of 8 hours. Reaching the target is enough to stop; it need not be exceeded.
  P().VorgabeSekTakt = 28800;
  trend->NeuEinlesen();
  EXPECT_EQ(trend->Summe, 28800);
  EXPECT_EQ(trend->SchichtenZurueck, 0);
  Strings reads = source->reads();
  EXPECT_EQ(std::count(reads.begin(), reads.end(), "L1_2t!A1-F12"), 0);
  EXPECT_EQ(entry(1, 0).Sekunden, 0);
  EXPECT_EQ(entry(1, 0).Status, 68);
  EXPECT_EQ(trend->Zeiger(1), 1);
}

TEST_F(ShiftSpanTest, ShortfallOfTheSpanStartsBothAxes) {
  addShifts(3);
  P().AufnahmeArt = 3;
  P().VorgabeSekTakt = 100000;
  // The limit ends the collection at two shifts although a third is there and the target is not
  // reached.
  P().MaxSchichten = 2;
  trend->NeuEinlesen();
  // 2 x 28800 = 57600, which leaves 100000 - 57600 = 42400 seconds uncovered at the left of the
  // axis.
  EXPECT_EQ(trend->Summe, 57600);
  EXPECT_EQ(trend->SchichtenZurueck, 1);
  // The older shift comes first, at the shortfall.
  Datensatz older = entry(1, 0);
  EXPECT_EQ(older.Status, 68);
  EXPECT_EQ(older.Sekunden, 42400);
  EXPECT_EQ(older.Takte, 42400);
  EXPECT_EQ(entry(1, 1).Sekunden, 42400);
  // The running shift follows one span later; its cycles one count span plus one later.
  Datensatz recent = entry(1, 2);
  EXPECT_EQ(recent.Status, 68);
  // 42400 + 28800 = 71200 seconds. On the cycle axis it is 42400 + 100 + 1 = 42501.
  EXPECT_EQ(recent.Sekunden, 42400 + 28800);
  EXPECT_EQ(recent.Takte, 42400 + 100 + 1);
  EXPECT_EQ(trend->Zeiger(1), 3);
  EXPECT_TRUE(acquisitionReports().empty());
}

TEST_F(ShiftSpanTest, FailedHeaderEndsCollectionWithoutFailureExit) {
  addShifts(1);
  // Shift 2 does not exist, so its header fails. That is fatal only for the running shift; here
  // the reload goes on with what it has.
  P().AufnahmeArt = 3;
  P().VorgabeSekTakt = 100000;
  trend->NeuEinlesen();
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.events, (std::vector<Boolean>{kTrue, kFalse}));
  EXPECT_EQ(trend->SchichtenZurueck, 1);  // shift 2 was attempted
  EXPECT_EQ(trend->SchichtBeginn(2), 0);
  EXPECT_EQ(trend->Summe, 28800);
  // The shortfall counts the one shift that was read: 100000 - 28800 = 71200.
  EXPECT_EQ(entry(1, 0).Sekunden, 100000 - 28800);
}

TEST_F(ShiftSpanTest, MoreShiftsThanEntriesAreReportedNotFatal) {
  addShifts(30);
  P().AufnahmeArt = 3;
  P().MaxSchichten = 30;
  // One second more than thirty shifts can give, so the target cannot end the collection before
  // MaxSchichten does.
  P().VorgabeSekTakt = 30 * 28800 + 1;
  trend->NeuEinlesen();
  EXPECT_EQ(host.events, (std::vector<Boolean>{kTrue, kFalse}));
  auto reports = acquisitionReports();
  ASSERT_FALSE(reports.empty());
  for (const auto& r : reports) {
    EXPECT_EQ(r.number, 9);
    EXPECT_EQ(r.procedure, "NeuEinlesen ");
  }
  EXPECT_EQ(trend->SchichtenZurueck, 29);
  // The last two of the thirty shifts add nothing to the sum, yet SchichtenZurueck has moved on to
  // 29.
  EXPECT_EQ(trend->Summe, 28 * 28800);
  EXPECT_EQ(trend->Zeiger(1), 28 * 2 - 1);  // 28 shifts of one start entry and one sample
}

TEST_F(ShiftSpanTest, ReferenceTrendOutOfRangeRunsUpToMaxSchichten) {
  addShifts(4);
  P().AufnahmeArt = 4;
  P().MaxSchichten = 4;
  P().VorgabeSekTakt = 1000;
  // Trends count from 1, so no span can be looked up. The sum stays 0, the target of 1000 is not
  // met, and MaxSchichten is what ends the loop.
  P().VorgabeReferenzTakt = 0;
  trend->NeuEinlesen();
  EXPECT_EQ(trend->Summe, 0);
  EXPECT_EQ(trend->SchichtenZurueck, 3);
  EXPECT_EQ(acquisitionReports().size(), 4u);  // one per span step
  // The shifts are loaded all the same: four of two entries each, so the last index is 7.
  EXPECT_EQ(trend->Zeiger(1), 4 * 2 - 1);
}

}  // namespace
}  // namespace vorel::testing

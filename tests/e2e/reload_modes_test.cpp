// Whole reloads through trendhost against stores written here: the items requested, the events,
// the samples stored, in every recording mode.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace vorel::e2e {
namespace {

struct ExpectedEntry {
  int seconds;
  std::int64_t counter;
  int cycles;
  double value;
  int status;
};

void expectEntries(const json& daten, int trend, const std::vector<ExpectedEntry>& expected) {
  SCOPED_TRACE("trend " + std::to_string(trend));
  const json& d = daten[trend - 1];
  ASSERT_EQ(d.size(), expected.size()) << d;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(d[i]["Sekunden"], expected[i].seconds);
    EXPECT_EQ(d[i]["Zaehler"], expected[i].counter);
    EXPECT_EQ(d[i]["Takte"], expected[i].cycles);
    EXPECT_EQ(d[i]["Wert"], expected[i].value);
    EXPECT_EQ(d[i]["Status"], expected[i].status);
  }
}

// The running shift with every kind of row: samples, a value error, a row error, a row of no
// trend, a long time stamp, and data behind an empty column A that must not be read.
RecordedShift runningShift() {
  RecordedShift s;
  s.rows = {
      dataRow("06:00:10", 1005, 1, 1.5),
      dataRow("06:00:20", 2010, 2, 2.5),
      dataRow("06:01:00", 1010, 1, 3.0),
      {std::string("06:02:00"), std::int64_t{3020}, std::int64_t{3}, std::string("read ERROR 3"),
       std::int64_t{57}},
      {std::string("06:03:00"), std::string("ERROR"), std::int64_t{66}},
      dataRow("06:04:00", 5050, 0, 9.0),
      dataRow("01.03.2024 06:05:00", 4040, 4, 4.5),
      {std::monostate{}, std::int64_t{5060}, std::int64_t{5}, 1.0},
      dataRow("06:07:00", 5070, 5, 2.0),
  };
  return s;
}

TEST(E2eSingleShift, ModesOneAndTwoLoadTheShiftInItemOrderAndStoreEveryKindOfRow) {
  Scratch s;
  s.shifts({runningShift()});
  const std::string before = fileBytes(s.store());
  for (int mode : {1, 2}) {
    SCOPED_TRACE("AufnahmeArt " + std::to_string(mode));
    ReloadSettings e;
    e.aufnahmeArt = mode;
    HostRun r = s.run(startScript(e) + "set Start True\n");
    E2E_ASSERT_RAN(r);
    const json& st = r.state;

    std::vector<json> expected = {
        {{"op", "Anmelden"}, {"item", "L1_1t!B6-C8"}, {"ok", true}},
        {{"op", "Lesen"}, {"item", "L1_1t!A1-F12"}, {"ok", true}},
        {{"op", "Lesen"}, {"item", "L1_1d!h7-l16"}, {"ok", true}},
        {{"op", "Lesen"}, {"item", "L1_1t!A21-D21"}, {"ok", true}},
        {{"op", "Lesen"}, {"item", "L1_1d!b19"}, {"ok", true}},
        {{"op", "Lesen"}, {"item", "L1_1t!A13-E512"}, {"ok", true}},
    };
    EXPECT_EQ(st["requests"], json(expected));
    EXPECT_EQ(besetztOfEvents(st), (std::vector<int>{-1, 0}));
    EXPECT_TRUE(st["messages"].empty()) << st["messages"];
    EXPECT_TRUE(st["reports"].empty()) << st["reports"];

    const json& daten = st["daten"];
    // Takte: counter minus the trend's counter at the shift start (d!h7-l7).
    expectEntries(daten, 1,
                  {{0, 1000, 0, 0, 68}, {10, 1005, 5, 1.5, 0}, {60, 1010, 10, 3.0, 0}, {0, 1000, 0, 0, 66}});
    expectEntries(daten, 2, {{0, 2000, 0, 0, 68}, {20, 2010, 10, 2.5, 0}, {0, 2000, 0, 0, 66}});
    expectEntries(daten, 3, {{0, 3000, 0, 0, 68}, {120, 3020, 20, 0, 57}, {0, 3000, 0, 0, 66}});
    expectEntries(daten, 4, {{0, 4000, 0, 0, 68}, {0, 4000, 0, 0, 66}, {300, 4040, 40, 4.5, 0}});
    expectEntries(daten, 5, {{0, 5000, 0, 0, 68}, {0, 5000, 0, 0, 66}});
    const double startTime = oleDate(2024, 3, 1, 6, 0, 0);
    EXPECT_NEAR(daten[0][0]["Zeitpunkt"].get<double>(), startTime, 1e-9);
    EXPECT_NEAR(daten[0][1]["Zeitpunkt"].get<double>(), oleDate(2024, 3, 1, 6, 0, 10), 1e-9);
    EXPECT_NEAR(daten[3][2]["Zeitpunkt"].get<double>(), oleDate(2024, 3, 1, 6, 5, 0), 1e-9);
    EXPECT_NEAR(daten[4][1]["Zeitpunkt"].get<double>(), startTime, 1e-9);

    const json& state = st["state"];
    EXPECT_EQ(state["Zeiger"], json::array({3, 2, 2, 2, 1}));  // the last entry of each trend
    EXPECT_EQ(state["ItemPraefix"], "L1_1t!");
    EXPECT_EQ(state["Angemeldet"], -1);
    EXPECT_EQ(state["EreignisIgnorieren"], -1);  // no notification has come yet
    EXPECT_EQ(state["Abbruch"], 0);
    EXPECT_NEAR(state["SchichtBeginn"][0].get<double>(), startTime, 1e-9);
    // The running shift ends at the d!b19 time on its date.
    EXPECT_NEAR(state["SchichtEnde"][0].get<double>(), oleDate(2024, 3, 1, 14, 0, 0), 1e-9);
    EXPECT_EQ(state["TaktStand"][1][0], json({{"Anfang", 2000}, {"Ende", 2200}}));
    EXPECT_EQ(state["ScalaXAnfang"], 0);
    EXPECT_EQ(state["ScalaXBreite"], 100);
    EXPECT_EQ(st["controls"]["Aktualisieren"]["enabled"], -1);
  }
  // Readers never write the store.
  EXPECT_EQ(fileBytes(s.store()), before);
}

TEST(E2eSingleShift, AnOlderShiftOverMidnightEndsNextDayAndFetchesNoRunningShiftTime) {
  Scratch s;
  RecordedShift older;
  older.number = 3;
  older.date = "29.02.24";
  older.format = "dd.mm.yy";
  older.startTime = "22:00:00";
  older.endTime = "06:00:00";
  older.rows = {dataRow("23:59:59", 1001, 1, 1.0), dataRow("00:30:00", 1002, 1, 2.0)};
  s.shifts({runningShift(), older});
  ReloadSettings e;
  e.schichtNummer = 3;
  HostRun r = s.run(startScript(e) + "set Start True\n");
  E2E_ASSERT_RAN(r);
  EXPECT_EQ(r.state["requests"][0]["item"], "L1_3t!B6-C8");
  // Counters always come from the d range of SchichtNummer: here shift 3's own.
  EXPECT_EQ(itemsRead(r.state),
            (std::vector<std::string>{"L1_3t!A1-F12", "L1_3d!h7-l16", "L1_3t!A14-D14", "L1_3t!A13-E512"}));
  const json& state = r.state["state"];
  EXPECT_NEAR(state["SchichtBeginn"][0].get<double>(), oleDate(2024, 2, 29, 22, 0, 0), 1e-9);
  EXPECT_NEAR(state["SchichtEnde"][0].get<double>(), oleDate(2024, 3, 1, 6, 0, 0), 1e-9);
  expectEntries(r.state["daten"], 1, {{0, 1000, 0, 0, 68}, {7199, 1001, 1, 1.0, 0}, {9000, 1002, 2, 2.0, 0}});
  EXPECT_NEAR(r.state["daten"][0][2]["Zeitpunkt"].get<double>(), oleDate(2024, 3, 1, 0, 30, 0), 1e-9);
  EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
  EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
}

// The row bound: B9 + 1 in modes 1 and 2, B9 itself in modes 3 and 4.
TEST(E2eRowBlocks, BlocksStartEveryFiveHundredRowsUpToTheBoundOfTheMode) {
  struct Case {
    int mode;
    std::int64_t b9;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {1, 512, {"L1_1t!A13-E512", "L1_1t!A513-E1012"}},
      {3, 512, {"L1_1t!A13-E512"}},
      {1, 511, {"L1_1t!A13-E512"}},
      {3, 513, {"L1_1t!A13-E512", "L1_1t!A513-E1012"}},
      {1, 1200, {"L1_1t!A13-E512", "L1_1t!A513-E1012", "L1_1t!A1013-E1512"}},
      {1, 0, {}},
      {4, 12, {}},
  };
  Scratch s;
  for (const Case& c : cases) {
    SCOPED_TRACE("AufnahmeArt " + std::to_string(c.mode) + ", B9 " + std::to_string(c.b9));
    RecordedShift shift = runningShift();
    shift.b9 = c.b9;
    s.shifts({shift});
    HostRun r = s.run(startScript({.aufnahmeArt = c.mode}) + "set Start True\n");
    E2E_ASSERT_RAN(r);
    std::vector<std::string> blocks;
    for (const std::string& item : itemsRead(r.state))
      if (item.find("-E") != std::string::npos) blocks.push_back(item);
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
    // Every block that was read is parsed: the same rows, whatever the bound.
    if (!c.blocks.empty()) {
      EXPECT_EQ(r.state["state"]["Zeiger"][0], 3);
    }
  }
}

// Three 8-hour shifts going back in time: shift 1 (running), 2 (over midnight), 3.
std::vector<RecordedShift> threeShifts() {
  RecordedShift s1 = runningShift();
  RecordedShift s2;
  s2.number = 2;
  s2.date = "29.02.2024";
  s2.startTime = "22:00:00";
  s2.endTime = "06:00:00";
  s2.startCounters = {900, 1900, 2900, 3900, 4900};
  s2.endCounters = {999, 1999, 2999, 3999, 4999};
  s2.rows = {dataRow("22:00:30", 1001, 1, 7.0), dataRow("01:00:00", 1003, 1, 8.0)};
  RecordedShift s3;
  s3.number = 3;
  s3.date = "29.02.2024";
  s3.startTime = "14:00:00";
  s3.endTime = "22:00:00";
  s3.rows = {dataRow("14:00:05", 1002, 2, 5.0)};
  return {s1, s2, s3};
}

std::vector<int> secondsOf(const json& trend) {
  std::vector<int> v;
  for (const json& e : trend) v.push_back(e["Sekunden"]);
  return v;
}

TEST(E2eShiftSpan, ModeThreeCollectsUntilTheSpanIsReachedAndParsesTheOldestFirst) {
  struct Case {
    std::string label;
    std::int64_t span;
    int maxSchichten;
    int schichtenZurueck;
    int expectedSumme;
    int expectedVersatz;
    std::vector<int> secondsOfTrend1;
  };
  const Case cases[] = {
      // One shift fills the span: no offset.
      {"one shift", 28800, 5, 0, 28800, 28800, {0, 10, 60, 0}},
      // Two shifts short of the span: both axes start at the shortfall 100000 - 57600.
      {"shortfall", 100000, 2, 1, 57600, 100000, {42400, 42430, 53200, 71200, 71210, 71260, 71200}},
      // Collection stops once the span is reached, not at MaxSchichten.
      {"span reached", 50000, 5, 1, 57600, 57600, {0, 30, 10800, 28800, 28810, 28860, 28800}},
      // A shift missing from the store ends the collection; it is skipped, no failure exit.
      {"store runs out",
       1000000,
       9,
       3,
       86400,
       1000000,
       {913600, 942400, 942430, 953200, 971200, 971210, 971260, 971200}},
  };
  Scratch s;
  s.shifts(threeShifts());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HostRun r =
        s.run(startScript({.aufnahmeArt = 3, .vorgabeSekTakt = c.span, .maxSchichten = c.maxSchichten}) +
              "set Start True\n");
    E2E_ASSERT_RAN(r);
    const json& state = r.state["state"];
    EXPECT_EQ(state["SchichtenZurueck"], c.schichtenZurueck);
    EXPECT_EQ(state["Summe"], c.expectedSumme);
    EXPECT_EQ(state["SekundenVersatz"], c.expectedVersatz);
    EXPECT_EQ(secondsOf(r.state["daten"][0]), c.secondsOfTrend1);
    EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
    EXPECT_TRUE(r.state["messages"].empty()) << r.state["messages"];
  }
}

TEST(E2eShiftSpan, ModeThreeFetchesAllHeadersNewestFirstThenTheBlocksOldestFirst) {
  Scratch s;
  s.shifts(threeShifts());
  HostRun r = s.run(startScript({.aufnahmeArt = 3, .vorgabeSekTakt = 100000, .maxSchichten = 2}) +
                    "set Start True\n");
  E2E_ASSERT_RAN(r);
  EXPECT_EQ(itemsRead(r.state),
            (std::vector<std::string>{"L1_1t!A1-F12", "L1_1d!h7-l16", "L1_1t!A21-D21", "L1_1d!b19",  //
                                      "L1_2t!A1-F12", "L1_1d!h7-l16", "L1_2t!A14-D14",               //
                                      "L1_2t!A13-E512", "L1_1t!A13-E512"}));
  EXPECT_EQ(r.state["requests"][0], json({{"op", "Anmelden"}, {"item", "L1_1t!B6-C8"}, {"ok", true}}));
  const json& d1 = r.state["daten"][0];
  // Shift 2 first: its start entry, its rows (01:00 lies after midnight), then shift 1's entries.
  ASSERT_EQ(d1.size(), 7u) << d1;
  EXPECT_EQ(d1[0]["Status"], 68);
  EXPECT_NEAR(d1[0]["Zeitpunkt"].get<double>(), oleDate(2024, 2, 29, 22, 0, 0), 1e-9);
  EXPECT_NEAR(d1[2]["Zeitpunkt"].get<double>(), oleDate(2024, 3, 1, 1, 0, 0), 1e-9);
  EXPECT_EQ(d1[3]["Status"], 68);
  EXPECT_NEAR(d1[3]["Zeitpunkt"].get<double>(), oleDate(2024, 3, 1, 6, 0, 0), 1e-9);
  // Shift 2's counters are those of the d range of SchichtNummer: Takte from 1000, offset 42400;
  // the next shift's cycle axis starts 1100 - 1000 + 1 further on.
  EXPECT_EQ(d1[1]["Takte"], 42400 + 1);
  EXPECT_EQ(d1[3]["Takte"], 42400 + 101);
  EXPECT_EQ(d1[4]["Takte"], 42400 + 101 + 5);
  EXPECT_EQ(r.state["state"]["TaktVersatz"],
            json::array({42400 + 202, 42400 + 402, 42400 + 602, 42400 + 802, 42400 + 1002}));
  EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
}

TEST(E2eShiftSpan, ModeFourSpansCyclesOfTheReferenceTrend) {
  struct Case {
    int reference;
    std::int64_t span;
    int schichtenZurueck;
    int expectedSumme;
  };
  // Every shift counts the reference trend's cycles of SchichtNummer's d range: 100 * trend.
  const Case cases[] = {{2, 300, 1, 400}, {2, 200, 0, 200}, {5, 1000, 1, 1000}, {1, 250, 2, 300}};
  Scratch s;
  s.shifts(threeShifts());
  for (const Case& c : cases) {
    SCOPED_TRACE("reference " + std::to_string(c.reference) + ", span " + std::to_string(c.span));
    HostRun r = s.run(startScript({.aufnahmeArt = 4,
                                   .vorgabeSekTakt = c.span,
                                   .maxSchichten = 3,
                                   .vorgabeReferenzTakt = c.reference}) +
                      "set Start True\n");
    E2E_ASSERT_RAN(r);
    EXPECT_EQ(r.state["state"]["SchichtenZurueck"], c.schichtenZurueck);
    EXPECT_EQ(r.state["state"]["Summe"], c.expectedSumme);
    EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
    EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
  }
}

// Entries above 28 do not exist: every step on them fails with error 9, and the reload goes on.
TEST(E2eShiftSpan, MoreShiftsThanEntriesAreReportedAndTheReloadEnds) {
  Scratch s;
  std::vector<RecordedShift> recorded;
  for (int n = 1; n <= 31; ++n) {
    RecordedShift shift;
    shift.number = n;
    shift.rows = {dataRow("06:00:10", 1005, 1, 1.0)};
    recorded.push_back(shift);
  }
  s.shifts(recorded);
  struct Case {
    int mode;
    int reference;
    int expectedSumme;
  };
  // Mode 4 with reference trend 0: the span step itself is out of range every time.
  const Case cases[] = {{3, 1, 28 * 28800}, {4, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("AufnahmeArt " + std::to_string(c.mode));
    HostRun r = s.run(startScript({.aufnahmeArt = c.mode,
                                   .vorgabeSekTakt = 100000000,
                                   .maxSchichten = 30,
                                   .vorgabeReferenzTakt = c.reference}) +
                      "set Start True\n");
    E2E_ASSERT_RAN(r);
    const json& state = r.state["state"];
    EXPECT_EQ(state["SchichtenZurueck"], 29);
    EXPECT_EQ(state["Summe"], c.expectedSumme);
    int range = 0;
    for (const json& report : r.state["reports"])
      if (report["number"] == 9) ++range;
    EXPECT_GT(range, 0) << r.state["reports"];
    // Headers of all 30 shifts were asked for; the shifts within 28 entries were parsed.
    int headers = 0;
    for (const std::string& item : itemsRead(r.state))
      if (item.ends_with("t!A1-F12")) ++headers;
    EXPECT_EQ(headers, 30);
    EXPECT_EQ(r.state["daten"][0].size(), 56u);
    EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
  }
}

}  // namespace
}  // namespace vorel::e2e

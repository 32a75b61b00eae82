// Live following end to end: trendhost follows a store that the script appends to, and the result
// is compared with a fresh control that reloads the final store.
#include <ostream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace vorel::e2e {
namespace {

// Rows of trends 1 and 2, each in a value band of its own so that their strokes never share pixels.
std::vector<std::vector<StoredValue>> bandRows(int from, int lastRound, int firstMinute = 0) {
  std::vector<std::vector<StoredValue>> z;
  for (int i = from; i < lastRound; ++i) {
    const int minute = firstMinute + i * 7;
    const std::string clock = clockText((6 * 60 + minute) * 60 + (i * 13) % 60);
    z.push_back(dataRow(clock, 1000 + 3 * i, 1, 10 + (i * 37) % 20));
    z.push_back(dataRow(clock, 2000 + 5 * i, 2, 50 + (i * 23) % 20));
  }
  return z;
}

std::string text(const StoredValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  return "\"\"";
}

// Script lines that write rows from sheet row `firstRow` of shift 1 and then its B9.
std::string appendRows(const std::vector<std::vector<StoredValue>>& rows, int firstRow, bool b9 = true) {
  std::string s;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int row = firstRow + static_cast<int>(r);
    s += "store write \"L1_1t!A" + std::to_string(row) + "-" + static_cast<char>('A' + rows[r].size() - 1) +
         std::to_string(row) + "\"";
    for (const StoredValue& v : rows[r]) s += " " + text(v);
    s += "\n";
  }
  if (b9) s += "store write \"L1_1t!B9\" " + std::to_string(firstRow + rows.size() - 1) + "\n";
  return s;
}

std::string startLines(const ReloadSettings& e, bool follow) {
  std::string s = startScript(e);
  s +=
      "set Farbe(1) 255\nset Farbe(2) 65280\nset FarbeFehler 16711680\nset FarbeGrafikHintergrund 16777215\n";
  for (int t = 3; t <= 5; ++t) s += "set TrendAktiv(" + std::to_string(t) + ") False\n";
  if (follow) s += "set Mitlaufen True\n";
  return s + "set Start True\n";
}

struct PictureRun {
  HostRun run;
  std::string picture;
};

PictureRun runWithPicture(const Scratch& s, const std::string& script, const std::string& png) {
  PictureRun l;
  l.run = s.run(script, {"--store", s.store(), "--grafik-png", s.path(png)});
  l.picture = fileBytes(s.path(png));
  return l;
}

// The store's earlier shifts, completed, and the running shift 1 with its first rows.
std::vector<RecordedShift> storeShifts(int olderShifts, int firstRows, const std::string& b19 = "14:00:00") {
  std::vector<RecordedShift> recorded;
  for (int n = olderShifts + 1; n >= 2; --n) {
    RecordedShift a;
    a.number = n;
    a.date = "0" + std::to_string(n) + ".02.2024";
    a.b19 = std::string("14:00:00");
    a.rows = bandRows(0, 20);
    recorded.push_back(a);
  }
  RecordedShift running;
  running.b19 = b19;
  running.rows = bandRows(0, firstRows);
  recorded.push_back(running);
  return recorded;
}

void expectAsReloaded(const PictureRun& live, const PictureRun& reloaded) {
  E2E_ASSERT_RAN(live.run);
  E2E_ASSERT_RAN(reloaded.run);
  ASSERT_EQ(live.run.state["daten"].size(), reloaded.run.state["daten"].size());
  for (std::size_t t = 0; t < reloaded.run.state["daten"].size(); ++t) {
    const json& a = live.run.state["daten"][t];
    const json& b = reloaded.run.state["daten"][t];
    ASSERT_EQ(a.size(), b.size()) << "trend " << t + 1;
    for (std::size_t e = 0; e < b.size(); ++e) EXPECT_EQ(a[e], b[e]) << "trend " << t + 1 << " entry " << e;
  }
  for (const char* k : {"Zeiger", "Summe", "SchichtenZurueck", "ScalaXAnfang", "ScalaXBreite"})
    EXPECT_EQ(live.run.state["state"][k], reloaded.run.state["state"][k]) << k;
  // The shifts loaded; the others keep what an earlier reload left in them.
  const int loadedShifts = reloaded.run.state["state"]["SchichtenZurueck"].get<int>() + 1;
  for (int n = 0; n < loadedShifts; ++n) {
    EXPECT_EQ(live.run.state["state"]["SchichtBeginn"][n], reloaded.run.state["state"]["SchichtBeginn"][n])
        << n;
    EXPECT_EQ(live.run.state["state"]["SchichtEnde"][n], reloaded.run.state["state"]["SchichtEnde"][n]) << n;
    for (int t = 0; t < 5; ++t)
      EXPECT_EQ(live.run.state["state"]["TaktStand"][t][n], reloaded.run.state["state"]["TaktStand"][t][n])
          << n;
  }
  EXPECT_EQ(live.run.state["controls"], reloaded.run.state["controls"]);
  EXPECT_TRUE(live.picture == reloaded.picture) << "the followed picture differs from a reload's";
}

struct FollowCase {
  const char* name;
  ReloadSettings e;
  int olderShifts;
  std::string windowLines;  // script lines that set a window, then a refresh keeps it
  bool endMoves;            // b19 and the end counters move on with the rows: the axes move
};

// Test output names a case, not its bytes.
void PrintTo(const FollowCase& c, std::ostream* os) {
  *os << c.name;
}

class LiveFollow : public ::testing::TestWithParam<FollowCase> {};

// Rows appended in three updates appear as a reload stores them, and the picture is a reload's.
TEST_P(LiveFollow, UpdatesGiveWhatAReloadOfTheFinalStoreGives) {
  const FollowCase& f = GetParam();
  Scratch s;
  s.shifts(storeShifts(f.olderShifts, 10, f.endMoves ? "10:00:00" : "14:00:00"));
  const std::string setup = startLines(f.e, true) + f.windowLines;
  std::string script = setup + "wait 1000\n";
  int firstRow = 13 + 20;
  for (int k = 0; k < 3; ++k) {
    script += appendRows(bandRows(10 + 3 * k, 13 + 3 * k), firstRow);
    if (f.endMoves) {
      script += "store write \"L1_1d!b19\" \"1" + std::to_string(1 + k) + ":00:00\"\n";
      script +=
          "store write \"L1_1d!h15-i15\" " + std::to_string(1200 + k) + " " + std::to_string(2300 + k) + "\n";
    }
    script += "wait 1000\n";
    firstRow += 6;
  }
  const PictureRun live = runWithPicture(s, script, "live.png");
  const PictureRun reloaded = runWithPicture(s, startLines(f.e, false) + f.windowLines, "reloaded.png");
  expectAsReloaded(live, reloaded);

  EXPECT_TRUE(live.run.state["reports"].empty()) << live.run.state["reports"];
  // Cycle spans that grow take in fewer shifts: that update reloads instead.
  if (f.e.aufnahmeArt == 4) return;
  // After the reload's own requests, each update reads the header and then only the new rows.
  const std::vector<std::string> items = itemsRead(live.run.state);
  std::vector<std::string> rowRequests;
  for (const std::string& i : items)
    if (i.rfind("L1_1t!A", 0) == 0 && i.find("-E") != std::string::npos) rowRequests.push_back(i);
  ASSERT_GE(rowRequests.size(), 3u);
  const std::vector<std::string> lastThree(rowRequests.end() - 3, rowRequests.end());
  EXPECT_EQ(lastThree, (std::vector<std::string>{"L1_1t!A33-E38", "L1_1t!A39-E44", "L1_1t!A45-E50"}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LiveFollow,
    ::testing::Values(FollowCase{"ShiftView", {1, 1, 28800, 1, 1}, 0, "", false},
                      FollowCase{"ShiftViewAxisMoves", {1, 1, 28800, 1, 1}, 0, "", true},
                      FollowCase{"ShiftViewZoomed",
                                 {1, 1, 28800, 1, 1},
                                 0,
                                 "set ScalaXAnfang 0\nset ScalaXBreite 25\nclick Aktualisieren\n",
                                 false},
                      FollowCase{"CycleView", {2, 1, 28800, 1, 1}, 0, "", true},
                      FollowCase{"RollingView", {3, 1, 50000, 3, 1}, 2, "", false},
                      FollowCase{"RollingViewZoomed",
                                 {3, 1, 50000, 3, 1},
                                 2,
                                 "set ScalaXAnfang 50\nset ScalaXBreite 25\nclick Aktualisieren\n",
                                 false},
                      FollowCase{"RollingViewEndMoves", {3, 1, 70000, 3, 1}, 2, "", true},
                      FollowCase{"RollingCycles", {4, 1, 250, 3, 1}, 2, "", true}),
    [](const ::testing::TestParamInfo<FollowCase>& i) { return std::string(i.param.name); });

TEST(LiveOff, SendsNoExtraRequestAndMakesNoExtraSubscription) {
  Scratch s;
  s.shifts(storeShifts(0, 10));
  const ReloadSettings e{1, 1, 28800, 1, 1};
  const std::string script =
      startLines(e, false) + "wait 1000\n" + appendRows(bandRows(10, 13), 33) + "wait 1000\n";
  const PictureRun unchanged = runWithPicture(s, startLines(e, false), "unchanged.png");
  const PictureRun off = runWithPicture(s, script, "off.png");
  E2E_ASSERT_RAN(off.run);
  E2E_ASSERT_RAN(unchanged.run);
  EXPECT_EQ(off.run.state["requests"], unchanged.run.state["requests"]);
  // The rows appended later are not there: nothing followed.
  EXPECT_EQ(off.run.state["state"]["Zeiger"][0], 10);
}

// A notification that arrives while the chart is being drawn waits, then runs once.
TEST(LiveDeferral, AnUpdateDuringPlottingRunsOnceAfterIt) {
  Scratch s;
  s.shifts(storeShifts(2, 10));
  const ReloadSettings e{3, 1, 50000, 3, 1};
  const std::string started = startLines(e, true) + "wait 1000\n";
  const std::string beforeNotify = started + appendRows(bandRows(10, 13), 33);
  // Appending lets no messages through: the rounds up to here are those of the start.
  const HostRun probe = s.run(started + "dump p\n");
  E2E_ASSERT_RAN(probe);
  const int round = probe.state["snapshots"]["p"]["hostTime"]["messageRounds"].get<int>() + 3;
  const std::string r = std::to_string(round);
  const std::string script =
      beforeNotify + "at " + r + " notify live\nat " + r + " dump during\nset BildZeigen True\ndump after\n";
  const PictureRun live = runWithPicture(s, script, "live.png");
  const PictureRun reloaded = runWithPicture(s, startLines(e, false), "reloaded.png");
  expectAsReloaded(live, reloaded);
  ASSERT_TRUE(live.run.state["snapshots"].contains("during")) << live.run.state["unrunScheduled"];
  const json& during = live.run.state["snapshots"]["during"];
  EXPECT_EQ(itemsRead(during).size(), itemsRead(probe.state["snapshots"]["p"]).size())
      << "read while plotting";
  std::size_t rowRequests = 0;
  for (const std::string& i : itemsRead(live.run.state)) rowRequests += i == "L1_1t!A33-E38";
  EXPECT_EQ(rowRequests, 1u);
}

// A shift change while following reloads everything, as without following.
TEST(LiveShiftChange, ReloadsAsWithoutFollowing) {
  Scratch s;
  s.shifts(storeShifts(1, 10));
  const ReloadSettings e{3, 1, 50000, 3, 1};
  RecordedShift next;
  next.date = "02.03.2024";
  next.rows = bandRows(0, 4);
  std::string script = startLines(e, true) + "wait 1000\nstore shiftchange \"L1\"\n";
  script += appendRows(next.rows, 13, false);
  script +=
      "store write \"L1_1t!B6-C8\" 9 \"Spät\" \"02.03.2024\" \"DD.MM.YYYY\" \"06:00:00\" \"14:00:00\"\n"
      "store write \"L1_1t!B9\" 20\nstore write \"L1_1d!h7-l7\" 1000 2000 3000 4000 5000\n"
      "store write \"L1_1d!h15-l15\" 1100 2200 3300 4400 5500\nstore write \"L1_1d!b19\" \"14:00:00\"\n"
      "wait 1000\nwait 1000\n";
  const PictureRun live = runWithPicture(s, script, "live.png");
  const PictureRun reloaded = runWithPicture(s, startLines(e, false), "reloaded.png");
  expectAsReloaded(live, reloaded);
  EXPECT_EQ(besetztOfEvents(live.run.state), (std::vector<int>{-1, 0, -1, 0}));
  EXPECT_TRUE(reportsOf(live.run.state, "Mitlaufen").empty());
}

struct Damage {
  const char* name;
  std::string damage;  // script lines that damage what the update reads
  std::string repair;  // script lines after which a good update or a reload brings it up to date
};

void PrintTo(const Damage& d, std::ostream* os) {
  *os << d.name;
}

class LiveBadInput : public ::testing::TestWithParam<Damage> {};

// Bad input is reported, the data held stay and stay drawn, and a good update or a reload mends it.
TEST_P(LiveBadInput, IsReportedAndSkippedUntilAGoodUpdateOrAReload) {
  const Damage& f = GetParam();
  Scratch s;
  s.shifts(storeShifts(0, 10));
  const ReloadSettings e{1, 1, 28800, 1, 1};
  const std::string start = startLines(e, true) + "wait 1000\n";
  const PictureRun undamaged = runWithPicture(s, start, "undamaged.png");
  // Every run starts from the same store; the damaged run changes it.
  const PictureRun damaged = runWithPicture(s, start + f.damage + "dump damage\n", "damage.png");
  s.shifts(storeShifts(0, 10));
  E2E_ASSERT_RAN(damaged.run);
  const json& snap = damaged.run.state["snapshots"]["damage"];
  EXPECT_FALSE(reportsOf(snap, "Mitlaufen").empty()) << snap["reports"];
  EXPECT_EQ(snap["daten"], undamaged.run.state["daten"]);
  EXPECT_TRUE(damaged.picture == undamaged.picture) << "the held data are no longer drawn as they were";

  const PictureRun repaired = runWithPicture(s, start + f.damage + f.repair, "repaired.png");
  const PictureRun reloaded = runWithPicture(s, startLines(e, false), "reloaded.png");
  expectAsReloaded(repaired, reloaded);
}

const std::string kTwoRows = appendRows(bandRows(10, 11), 33, false);

// Every cell the store of these tests holds for the running shift, then two rows more.
std::string recreatedStore() {
  RecordedShift running = storeShifts(0, 10).back();
  std::string s =
      "store write \"L1_1t!A1\" \"Schicht\"\n"
      "store write \"L1_1t!B6\" 1\n"
      "store write \"L1_1t!B7-C8\" \"01.03.2024\" \"DD.MM.YYYY\" \"06:00:00\" \"14:00:00\"\n"
      "store write \"L1_1d!h7-l7\" 1000 2000 3000 4000 5000\n"
      "store write \"L1_1d!h15-l15\" 1100 2200 3300 4400 5500\n"
      "store write \"L1_1d!b19\" \"14:00:00\"\n";
  return s + appendRows(running.rows, 13, false) + kTwoRows + "store write \"L1_1t!B9\" 34\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveBadInput,
    ::testing::Values(Damage{"LastRowGoesBack", "store write \"L1_1t!B9\" 20\nwait 1000\n",
                             kTwoRows + "store write \"L1_1t!B9\" 34\nwait 1000\n"},
                      Damage{"LastRowJumpsByMillions", "store write \"L1_1t!B9\" 5000000\nwait 1000\n",
                             kTwoRows + "store write \"L1_1t!B9\" 34\nwait 1000\nclick Aktualisieren\n"},
                      Damage{"LastRowNamesRowsNotThere", "store write \"L1_1t!B9\" 40\nwait 1000\n",
                             appendRows(bandRows(10, 14), 33, false) + "notify live\n"},
                      Damage{"StoreDisappears", "store remove\nnotify live\n",
                             recreatedStore() + "notify live\n"}),
    [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vorel::e2e

namespace vorel::e2e {
namespace {

// Value errors, row errors and a row that cannot be parsed mean in an update what they mean in a
// reload, and the parsing failure is reported as a reload reports it. One curve: error bands and
// lines are drawn over the other curves in the order of the plotting calls, and an update is one
// call more than a reload makes.
TEST(LiveRows, ErrorRowsAndUnparsableRowsAreStoredAsAReloadStoresThem) {
  Scratch s;
  s.shifts(storeShifts(2, 10));
  const ReloadSettings e{3, 1, 50000, 3, 1};
  std::vector<std::vector<StoredValue>> rows = bandRows(10, 12);
  rows.push_back({std::string("07:40:00"), std::int64_t{1090}, std::int64_t{1}, std::string("ERROR 3"),
                  std::int64_t{57}});
  rows.push_back({std::string("07:41:00"), std::string("ERROR"), std::int64_t{66}});
  rows.push_back({std::string("kaputt!!"), std::string("1e20"), std::int64_t{2}, std::string("x")});
  auto oneCurve = [](std::string text) {
    return text.replace(text.find("set Start True"), 0, "set TrendAktiv(2) False\n");
  };
  const std::string script =
      oneCurve(startLines(e, true)) + "wait 1000\n" + appendRows(rows, 33) + "wait 1000\n";
  const PictureRun live = runWithPicture(s, script, "live.png");
  const PictureRun reloaded = runWithPicture(s, oneCurve(startLines(e, false)), "reloaded.png");
  expectAsReloaded(live, reloaded);
  EXPECT_FALSE(reportsOf(live.run.state, "DatenInFeld").empty());
  EXPECT_EQ(reportsOf(live.run.state, "DatenInFeld").size(),
            reportsOf(reloaded.run.state, "DatenInFeld").size());
  EXPECT_TRUE(reportsOf(live.run.state, "Mitlaufen").empty());
}

}  // namespace
}  // namespace vorel::e2e

namespace vorel::e2e {
namespace {

// A refresh whose row bound overflows shows an empty chart; the watch started at its end used to
// load every row anyway. Following gives what a reload of the same store gives, also then, and
// also when the last row overflows only in an update.
TEST(LiveAfterFailedRefresh, FollowsAsAReloadOfTheSameStoreShowsIt) {
  const std::string overflow = "store write \"L1_1t!B9\" 2147483647\n";
  const std::pair<const char*, std::string> cases[] = {
      {"refresh", overflow + "click Aktualisieren\nwait 1000\nwait 1000\n"},
      {"update", overflow + "wait 1000\nwait 1000\n"},
  };
  for (const auto& [name, lines] : cases) {
    SCOPED_TRACE(name);
    Scratch s;
    s.shifts(storeShifts(0, 10));
    const ReloadSettings e{1, 1, 28800, 1, 1};
    const PictureRun live = runWithPicture(s, startLines(e, true) + "wait 1000\n" + lines, "live.png");
    const PictureRun reloaded = runWithPicture(s, startLines(e, false), "reloaded.png");
    E2E_ASSERT_RAN(reloaded.run);
    ASSERT_EQ(reloaded.run.state["state"]["Zeiger"][0], 0) << "a reload of this store shows no rows";
    if (std::string(name) == "refresh") {
      expectAsReloaded(live, reloaded);
    } else {
      // An update keeps what it holds and says why, as for any last row it cannot take.
      E2E_ASSERT_RAN(live.run);
      EXPECT_EQ(live.run.state["state"]["Zeiger"][0], 10);
      EXPECT_FALSE(reportsOf(live.run.state, "Mitlaufen").empty()) << live.run.state["reports"];
    }
    for (const std::string& i : itemsRead(live.run.state))
      EXPECT_TRUE(i.rfind("L1_1t!A", 0) != 0 || i.find("-E") == std::string::npos || i == "L1_1t!A13-E512")
          << "rows read: " << i;
  }
}

}  // namespace
}  // namespace vorel::e2e

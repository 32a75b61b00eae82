// Host actions that arrive while a reload runs or after it: shift-change notifications, Beenden,
// the refresh button, and a reload that fails.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace vorel::e2e {
namespace {

// A shift with three blocks to read (B9 1200), so that a stop after the first block is visible.
RecordedShift threeBlocks() {
  RecordedShift s;
  s.b9 = std::int64_t{1200};
  s.rows = {dataRow("06:00:10", 1005, 1, 1.5), dataRow("06:00:20", 2010, 2, 2.5)};
  return s;
}

const std::vector<std::string> kFullReload = {"L1_1t!A1-F12",     "L1_1d!h7-l16",   "L1_1t!A1200-D1200",
                                              "L1_1d!b19",        "L1_1t!A13-E512", "L1_1t!A513-E1012",
                                              "L1_1t!A1013-E1512"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(E2eShiftChange, ANotificationInsideAReloadStopsItAfterTheBlockInHandThenOneReloadFollows) {
  Scratch s;
  s.shifts({threeBlocks()});
  const std::string start = startScript({}) + "set Start True\n";
  struct Case {
    const char* label;
    std::string lastItem;  // the round in which the last request is this one
  };
  const Case cases[] = {{"while the header loads", "L1_1t!A1-F12"},
                        {"while the first block is plotted", "L1_1t!A13-E512"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int round =
        firstRoundWhere(s, start, [&](const json& snap) { return lastRequestIs(snap, c.lastItem); });
    ASSERT_GT(round, 0);
    // The first notification after subscribing is swallowed; the second is the shift change.
    const std::string at = "at " + std::to_string(round) + " ";
    HostRun r = s.run(at + "notify\n" + at + "notify\n" + at + "dump inside\n" + start);
    E2E_ASSERT_RAN(r);
    EXPECT_EQ(r.state["snapshots"]["inside"]["state"]["Abbruch"], -1);
    EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0, -1, 0}));
    const std::vector<std::string> first(kFullReload.begin(), kFullReload.begin() + 5);
    EXPECT_EQ(itemsRead(r.state), concat(first, kFullReload));
    std::vector<std::string> ops;
    for (const json& q : r.state["requests"])
      if (q["op"] != "Lesen") ops.push_back(q["op"]);
    EXPECT_EQ(ops, (std::vector<std::string>{"Anmelden", "Abmelden", "Anmelden"}));
    const json& state = r.state["state"];
    EXPECT_EQ(state["Abbruch"], 0);
    EXPECT_EQ(state["EreignisIgnorieren"], -1);  // the new subscription swallows its first one again
    EXPECT_EQ(state["Zeiger"], json::array({1, 1, 0, 0, 0}));
    EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
    EXPECT_TRUE(r.state["unrunScheduled"].empty());
  }
}

TEST(E2eShiftChange, NotificationsAfterTheReloadReloadAtOnceFromTheSecondOn) {
  struct Case {
    int notifies;
    std::vector<int> events;
  };
  // Every new reload subscribes again, and swallows its first notification again.
  const Case cases[] = {{1, {-1, 0}}, {2, {-1, 0, -1, 0}}, {3, {-1, 0, -1, 0}}, {4, {-1, 0, -1, 0, -1, 0}}};
  Scratch s;
  s.shifts({threeBlocks()});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.notifies) + " notifications");
    std::string script = startScript({}) + "set Start True\n";
    for (int i = 0; i < c.notifies; ++i) script += "notify\n";
    HostRun r = s.run(script);
    E2E_ASSERT_RAN(r);
    EXPECT_EQ(besetztOfEvents(r.state), c.events);
    EXPECT_EQ(itemsRead(r.state).size(), kFullReload.size() * (c.events.size() / 2));
    EXPECT_EQ(r.state["state"]["Abbruch"], 0);
  }
}

// The store raises OnNewData on its first poll after subscribing and then only on changes.
TEST(E2eShiftChange, TheStoresFirstPollIsSwallowedAndUnchangedCellsRaiseNothing) {
  Scratch s;
  s.shifts({threeBlocks()});
  HostRun r =
      s.run(startScript({}) + "set Start True\nwait 1500\ndump polled\nwait 10000\ndump quiet\nnotify\n");
  E2E_ASSERT_RAN(r);
  const json& polled = r.state["snapshots"]["polled"];
  EXPECT_EQ(polled["state"]["EreignisIgnorieren"], 0);
  EXPECT_EQ(besetztOfEvents(polled), (std::vector<int>{-1, 0}));
  EXPECT_EQ(besetztOfEvents(r.state["snapshots"]["quiet"]), (std::vector<int>{-1, 0}));
  EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0, -1, 0}));
}

TEST(E2eShiftChange, SchichtwechselVonAussenSubscribesToNothingAndIgnoresNotifications) {
  Scratch s;
  s.shifts({threeBlocks()});
  HostRun r = s.run(startScript({}) +
                    "set SchichtwechselVonAussen True\nset Start True\nnotify\nnotify\nwait 3000\n");
  E2E_ASSERT_RAN(r);
  for (const json& q : r.state["requests"]) EXPECT_EQ(q["op"], "Lesen") << q;
  EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
  EXPECT_EQ(r.state["state"]["Angemeldet"], 0);
}

// Beenden is tested after each block and before each shift: the reload stops, still ends normally.
TEST(E2eStop, SwitchingOffInsideAReloadStopsItAtItsNextCheck) {
  struct Case {
    const char* command;
    int mode;
    std::vector<std::string> blocks;
    int expectedAngemeldet;
  };
  const Case cases[] = {
      // Beenden True terminates inside the reload: the subscription ends at once.
      {"set Beenden True", 1, {"L1_1t!A13-E512"}, 0},
      {"set Start False", 1, {"L1_1t!A13-E512"}, -1},
      // In mode 3 the collection ends and no shift is parsed.
      {"set Beenden True", 3, {}, 0},
      {"set Start False", 3, {}, -1},
  };
  Scratch s;
  RecordedShift older = threeBlocks();
  older.number = 2;
  s.shifts({threeBlocks(), older});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " in mode " + std::to_string(c.mode));
    const std::string start =
        startScript({.aufnahmeArt = c.mode, .vorgabeSekTakt = 100000, .maxSchichten = 2}) +
        "set Start True\n";
    const int round =
        firstRoundWhere(s, start, [](const json& snap) { return lastRequestIs(snap, "L1_1t!A1-F12"); });
    ASSERT_GT(round, 0);
    HostRun r = s.run("at " + std::to_string(round) + " " + c.command + "\n" + start);
    E2E_ASSERT_RAN(r);
    std::vector<std::string> blocks;
    for (const std::string& item : itemsRead(r.state))
      if (item.find("-E") != std::string::npos) blocks.push_back(item);
    EXPECT_EQ(blocks, c.blocks);
    // No shift-2 header either: collection checks Beenden before each shift.
    for (const std::string& item : itemsRead(r.state))
      EXPECT_EQ(item.rfind("L1_2", 0), std::string::npos) << item;
    EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
    EXPECT_EQ(r.state["properties"]["Start"], 0);
    EXPECT_EQ(r.state["properties"]["Beenden"], -1);
    EXPECT_EQ(r.state["state"]["Angemeldet"], c.expectedAngemeldet);
  }
}

// Other host actions that can arrive in a reload's waits.
TEST(E2eStop, ClicksAndAnotherStartInsideAReloadDoNotBreakIt) {
  struct Case {
    const char* command;
    std::vector<int> events;
    std::size_t itemsRead;
  };
  const Case cases[] = {
      {"click Aktualisieren", {-1, 0}, 7},  // disabled while loading: ignored
      {"click ZoomPlus", {-1, 0}, 7},
      {"mouseup 3000 2000", {-1, 0}, 7},
      // A nested reload runs whole; the outer one then goes on with what it finds.
      {"set Start True", {-1, -1, 0, 0}, 7 + 7},
  };
  Scratch s;
  s.shifts({threeBlocks()});
  const std::string start = startScript({}) + "set Start True\n";
  const int round =
      firstRoundWhere(s, start, [](const json& snap) { return lastRequestIs(snap, "L1_1t!A1-F12"); });
  ASSERT_GT(round, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    HostRun r = s.run("at " + std::to_string(round) + " " + c.command + "\n" + start);
    E2E_ASSERT_RAN(r);
    EXPECT_EQ(besetztOfEvents(r.state), c.events);
    EXPECT_EQ(itemsRead(r.state).size(), c.itemsRead) << r.state["requests"];
    EXPECT_EQ(r.state["controls"]["Aktualisieren"]["enabled"], -1);
    EXPECT_EQ(r.state["state"]["ScalaXBreite"], 100);
  }
}

TEST(E2eFailure, AFailedRequestInModeOneShowsTheMessageAndLeavesTheButtonsDisabled) {
  struct Case {
    const char* label;
    int schichtNummer;
    StoredValue b9;
    std::string failed;  // the item whose two attempts both failed
  };
  const Case cases[] = {
      {"the shift's workbook is missing", 2, std::int64_t{14}, "L1_2t!A1-F12"},
      // A last row that cannot be named as a cell fails the last-row request.
      {"B9 negative", 1, std::int64_t{-5}, "L1_1t!A-5-D-5"},
      {"B9 with decimals", 1, 12.5, "L1_1t!A12.5-D12.5"},
  };
  Scratch s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordedShift shift = threeBlocks();
    shift.b9 = c.b9;
    s.shifts({shift});
    ReloadSettings e;
    e.schichtNummer = c.schichtNummer;
    HostRun r = s.run(startScript(e) + "set Start True\nclick Aktualisieren\nclick ZoomPlus\n");
    E2E_ASSERT_RAN(r);
    EXPECT_EQ(r.state["messages"], json::array({"fehler "}));
    EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1}));  // the clicks found the buttons disabled
    const json& q = r.state["requests"];
    ASSERT_GE(q.size(), 2u);
    // The retry: two attempts at the item, then nothing more is read.
    EXPECT_EQ(q[q.size() - 2], json({{"op", "Lesen"}, {"item", c.failed}, {"ok", false}}));
    EXPECT_EQ(q.back(), json({{"op", "Lesen"}, {"item", c.failed}, {"ok", false}}));
    EXPECT_EQ(r.state["state"]["AnfrageFehler"], -1);
    for (const char* b : {"ZoomPlus", "ZoomMinus", "Links", "Rechts", "Aktualisieren"})
      EXPECT_EQ(r.state["controls"][b]["enabled"], 0) << b;
    // A failed request is not an error report.
    EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
  }
}

TEST(E2eFailure, InModeThreeAFailedRequestOnlyEndsTheCollection) {
  Scratch s;
  RecordedShift shift = threeBlocks();
  shift.b9 = std::int64_t{-5};
  s.shifts({shift});
  HostRun r =
      s.run(startScript({.aufnahmeArt = 3, .vorgabeSekTakt = 28800, .maxSchichten = 3}) + "set Start True\n");
  E2E_ASSERT_RAN(r);
  EXPECT_TRUE(r.state["messages"].empty()) << r.state["messages"];
  EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
  EXPECT_EQ(itemsRead(r.state),
            (std::vector<std::string>{"L1_1t!A1-F12", "L1_1d!h7-l16", "L1_1t!A-5-D-5", "L1_1t!A-5-D-5"}));
  EXPECT_EQ(r.state["state"]["Summe"], 0);
  EXPECT_EQ(r.state["controls"]["Aktualisieren"]["enabled"], -1);
}

}  // namespace
}  // namespace vorel::e2e

// Around a shift change in the store: the first moments of the new running shift, and a shift
// change that renumbers the workbooks while a reload reads them.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace vorel::e2e {
namespace {

// Shift n on its own day, 06:00 to 14:00, with `rows` samples every 20 seconds whose values tell
// the shift apart (n x 10 and a little).
RecordedShift recordedShift(std::int32_t n, int rows) {
  RecordedShift s;
  s.number = n;
  s.date = std::to_string(10 + n) + ".03.2024";
  for (int i = 0; i < rows; ++i) {
    const int t = 6 * 3600 + 20 * i;
    s.rows.push_back(dataRow(clockText(t), 1000 + i, i % 5 + 1, n * 10 + i % 7));
  }
  return s;
}

// The message round in which `item` is the last request of the reload that `script` starts.
// In the rolling view every point drawn is a round, so the probe reads no samples.
int roundAfter(const Scratch& s, const std::string& script, const std::string& item) {
  constexpr int kLastRound = 1500;
  std::string probe;
  for (int i = 1; i <= kLastRound; ++i)
    probe += "at " + std::to_string(i) + " dump r" + std::to_string(i) + "\n";
  HostRun r = s.run(probe + script, {"--store", s.store(), "--daten", "none"});
  if (!r.state.is_object()) return -1;
  for (int i = 1; i <= kLastRound; ++i)
    if (const json& snap = r.state["snapshots"]["r" + std::to_string(i)];
        snap.is_object() && lastRequestIs(snap, item))
      return i;
  return -1;
}

std::string picturePath(const Scratch& s, const std::string& name) {
  return s.path(name + ".png");
}

// The state keys that say what a reload took in, beside the samples themselves.
json loaded(const json& state) {
  json out;
  for (const char* key : {"SchichtBeginn", "SchichtEnde", "TaktStand", "Summe", "SchichtenZurueck",
                          "SekundenVersatz", "TaktVersatz", "Zeiger", "Kapazitaet"})
    out[key] = state["state"][key];
  out["daten"] = state["daten"];
  return out;
}

// The running shift right after a shift change holds one sample, at its start: its end (b19) is
// its start (B8), and no cycle has passed. That is an empty chart, not twenty reports.
TEST(E2eShiftStart, TheFirstSampleOfARunningShiftDrawsQuietly) {
  Scratch s;
  RecordedShift running;
  running.startTime = "14:00:00";
  running.endTime = "22:00:00";
  running.b19 = std::string("14:00:00");
  running.endCounters = running.startCounters;
  running.rows = {dataRow("14:00:00", 1000, 1, 40), dataRow("14:00:00", 2000, 2, 60)};
  s.shifts({running});
  for (int mode : {1, 2}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    HostRun r = s.run(startScript({.aufnahmeArt = mode}) + "set Start True\n",
                      {"--store", s.store(), "--grafik-png", picturePath(s, "empty")});
    E2E_ASSERT_RAN(r);
    EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
    EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
    EXPECT_EQ(r.state["state"]["Zeiger"], json::array({1, 1, 0, 0, 0}));
    EXPECT_EQ(r.state["state"]["SchichtBeginn"][0], r.state["state"]["SchichtEnde"][0]);
    EXPECT_EQ(r.state["controls"]["Aktualisieren"]["enabled"], -1);
  }
}

// A shift change renumbers the workbooks while a reload reads its blocks: the blocks it reads
// afterwards come from the next older shift under the same number. The store then tells the
// control of the change, and the reload that follows shows exactly what the store holds: the
// same samples, shifts and chart as a fresh reload of the changed store.
TEST(E2eShiftStart, TheReloadAfterARenumberingShowsExactlyTheStoresShifts) {
  struct Case {
    const char* label;
    int mode;
    std::string renumberAfter;  // the block request after which the shift change comes
    std::string thenHost;       // what the host does after the reload
  };
  const Case cases[] = {
      {"mode 1, the store's poll", 1, "L1_2t!A13-E512", "wait 1500\n"},
      {"mode 3, the store's poll", 3, "L1_3t!A13-E512", "wait 1500\n"},
      {"mode 3, two notifications", 3, "L1_3t!A513-E1012", "notify\nnotify\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch s;
    s.shifts({recordedShift(1, 300), recordedShift(2, 1200), recordedShift(3, 1200), recordedShift(4, 1200)});
    // Shift 2 and older: the panel shows completed shifts, two of them in the rolling view.
    const std::string start =
        startScript({.aufnahmeArt = c.mode, .schichtNummer = 2, .vorgabeSekTakt = 57600, .maxSchichten = 4}) +
        "set Start True\n";
    const int round = roundAfter(s, start, c.renumberAfter);
    ASSERT_GT(round, 0);

    HostRun r = s.run(
        "at " + std::to_string(round) + " store shiftchange \"L1\"\n" + start + "dump mixed\n" + c.thenHost,
        {"--store", s.store(), "--grafik-png", picturePath(s, "after")});
    E2E_ASSERT_RAN(r);
    HostRun fresh = s.run(start, {"--store", s.store(), "--grafik-png", picturePath(s, "fresh")});
    E2E_ASSERT_RAN(fresh);

    // The change did fall inside the first reload: what it read is not what the store holds.
    EXPECT_NE(loaded(r.state["snapshots"]["mixed"]), loaded(fresh.state));
    EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0, -1, 0}))
        << "the change started one more reload";
    EXPECT_EQ(loaded(r.state), loaded(fresh.state));
    EXPECT_EQ(fileBytes(picturePath(s, "after")), fileBytes(picturePath(s, "fresh")));
    EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
    EXPECT_TRUE(r.state["unrunScheduled"].empty());
  }
}

}  // namespace
}  // namespace vorel::e2e

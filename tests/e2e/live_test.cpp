// Live following end to end: trendhost follows a store that the script appends to, and the result
// is compared with a fresh control that reloads the final store.
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace vorel::e2e {
namespace {

// Rows of trends 1 and 2, each in a value band of its own so that their strokes never share pixels.
std::vector<std::vector<StoredValue>> zeilen(int von, int bis, int minuteVon = 0) {
  std::vector<std::vector<StoredValue>> z;
  for (int i = von; i < bis; ++i) {
    const int minute = minuteVon + i * 7;
    char zeit[16];
    std::snprintf(zeit, sizeof zeit, "%02d:%02d:%02d", 6 + minute / 60, minute % 60, (i * 13) % 60);
    z.push_back(zeile(zeit, 1000 + 3 * i, 1, 10 + (i * 37) % 20));
    z.push_back(zeile(zeit, 2000 + 5 * i, 2, 50 + (i * 23) % 20));
  }
  return z;
}

std::string text(const StoredValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  return "\"\"";
}

// Script lines that write rows from sheet row `ab` of shift 1 and then its B9.
std::string anhaengen(const std::vector<std::vector<StoredValue>>& rows, int ab, bool b9 = true) {
  std::string s;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int row = ab + static_cast<int>(r);
    s += "store write \"L1_1t!A" + std::to_string(row) + "-" + static_cast<char>('A' + rows[r].size() - 1) +
         std::to_string(row) + "\"";
    for (const StoredValue& v : rows[r]) s += " " + text(v);
    s += "\n";
  }
  if (b9) s += "store write \"L1_1t!B9\" " + std::to_string(ab + rows.size() - 1) + "\n";
  return s;
}

std::string einstellungen(const Einstellungen& e, bool mitlaufen) {
  std::string s = startSkript(e);
  s +=
      "set Farbe(1) 255\nset Farbe(2) 65280\nset FarbeFehler 16711680\nset FarbeGrafikHintergrund 16777215\n";
  for (int t = 3; t <= 5; ++t) s += "set TrendAktiv(" + std::to_string(t) + ") False\n";
  if (mitlaufen) s += "set Mitlaufen True\n";
  return s + "set Start True\n";
}

struct Lauf {
  HostRun run;
  std::string grafik;
};

Lauf lauf(const Scratch& s, const std::string& script, const std::string& png) {
  Lauf l;
  l.run = s.run(script, {"--store", s.store(), "--grafik-png", s.path(png)});
  l.grafik = fileBytes(s.path(png));
  return l;
}

// The store's earlier shifts, completed, and the running shift 1 with its first rows.
std::vector<Schicht> laden(int aeltere, int zeilenAnfang, const std::string& b19 = "14:00:00") {
  std::vector<Schicht> schichten;
  for (int n = aeltere + 1; n >= 2; --n) {
    Schicht a;
    a.nummer = n;
    a.datum = "0" + std::to_string(n) + ".02.2024";
    a.b19 = std::string("14:00:00");
    a.zeilen = zeilen(0, 20);
    schichten.push_back(a);
  }
  Schicht laufend;
  laufend.b19 = b19;
  laufend.zeilen = zeilen(0, zeilenAnfang);
  schichten.push_back(laufend);
  return schichten;
}

void vergleiche(const Lauf& live, const Lauf& neu) {
  E2E_ASSERT_RAN(live.run);
  E2E_ASSERT_RAN(neu.run);
  ASSERT_EQ(live.run.state["daten"].size(), neu.run.state["daten"].size());
  for (std::size_t t = 0; t < neu.run.state["daten"].size(); ++t) {
    const json& a = live.run.state["daten"][t];
    const json& b = neu.run.state["daten"][t];
    ASSERT_EQ(a.size(), b.size()) << "trend " << t + 1;
    for (std::size_t e = 0; e < b.size(); ++e) EXPECT_EQ(a[e], b[e]) << "trend " << t + 1 << " entry " << e;
  }
  for (const char* k : {"Zeiger", "Summe", "SchichtenZurueck", "ScalaXAnfang", "ScalaXBreite"})
    EXPECT_EQ(live.run.state["state"][k], neu.run.state["state"][k]) << k;
  // The shifts loaded; the others keep what an earlier reload left in them.
  const int geladen = neu.run.state["state"]["SchichtenZurueck"].get<int>() + 1;
  for (int n = 0; n < geladen; ++n) {
    EXPECT_EQ(live.run.state["state"]["SchichtBeginn"][n], neu.run.state["state"]["SchichtBeginn"][n]) << n;
    EXPECT_EQ(live.run.state["state"]["SchichtEnde"][n], neu.run.state["state"]["SchichtEnde"][n]) << n;
    for (int t = 0; t < 5; ++t)
      EXPECT_EQ(live.run.state["state"]["TaktStand"][t][n], neu.run.state["state"]["TaktStand"][t][n]) << n;
  }
  EXPECT_EQ(live.run.state["controls"], neu.run.state["controls"]);
  EXPECT_TRUE(live.grafik == neu.grafik) << "the followed picture differs from a reload's";
}

struct Fall {
  const char* name;
  Einstellungen e;
  int aeltere;
  std::string fenster;  // script lines that set a window, then a refresh keeps it
  bool endeWaechst;     // b19 and the end counters move on with the rows: the axes move
};

class LiveFollow : public ::testing::TestWithParam<Fall> {};

// Rows appended in three updates appear as a reload stores them, and the picture is a reload's.
TEST_P(LiveFollow, UpdatesGiveWhatAReloadOfTheFinalStoreGives) {
  const Fall& f = GetParam();
  Scratch s;
  s.shifts(laden(f.aeltere, 10, f.endeWaechst ? "10:00:00" : "14:00:00"));
  const std::string kopf = einstellungen(f.e, true) + f.fenster;
  std::string script = kopf + "wait 1000\n";
  int ab = 13 + 20;
  for (int k = 0; k < 3; ++k) {
    script += anhaengen(zeilen(10 + 3 * k, 13 + 3 * k), ab);
    if (f.endeWaechst) {
      script += "store write \"L1_1d!b19\" \"1" + std::to_string(1 + k) + ":00:00\"\n";
      script +=
          "store write \"L1_1d!h15-i15\" " + std::to_string(1200 + k) + " " + std::to_string(2300 + k) + "\n";
    }
    script += "wait 1000\n";
    ab += 6;
  }
  const Lauf live = lauf(s, script, "live.png");
  const Lauf neu = lauf(s, einstellungen(f.e, false) + f.fenster, "neu.png");
  vergleiche(live, neu);

  EXPECT_TRUE(live.run.state["reports"].empty()) << live.run.state["reports"];
  // Cycle spans that grow take in fewer shifts: that update reloads instead.
  if (f.e.aufnahmeArt == 4) return;
  // After the reload's own requests, each update reads the header and then only the new rows.
  const std::vector<std::string> items = gelesen(live.run.state);
  std::vector<std::string> zeilenAnfragen;
  for (const std::string& i : items)
    if (i.rfind("L1_1t!A", 0) == 0 && i.find("-E") != std::string::npos) zeilenAnfragen.push_back(i);
  ASSERT_GE(zeilenAnfragen.size(), 3u);
  const std::vector<std::string> letzte(zeilenAnfragen.end() - 3, zeilenAnfragen.end());
  EXPECT_EQ(letzte, (std::vector<std::string>{"L1_1t!A33-E38", "L1_1t!A39-E44", "L1_1t!A45-E50"}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LiveFollow,
    ::testing::Values(Fall{"ShiftView", {1, 1, 28800, 1, 1}, 0, "", false},
                      Fall{"ShiftViewAxisMoves", {1, 1, 28800, 1, 1}, 0, "", true},
                      Fall{"ShiftViewZoomed",
                           {1, 1, 28800, 1, 1},
                           0,
                           "set ScalaXAnfang 0\nset ScalaXBreite 25\nclick Aktualisieren\n",
                           false},
                      Fall{"CycleView", {2, 1, 28800, 1, 1}, 0, "", true},
                      Fall{"RollingView", {3, 1, 50000, 3, 1}, 2, "", false},
                      Fall{"RollingViewZoomed",
                           {3, 1, 50000, 3, 1},
                           2,
                           "set ScalaXAnfang 50\nset ScalaXBreite 25\nclick Aktualisieren\n",
                           false},
                      Fall{"RollingViewEndMoves", {3, 1, 70000, 3, 1}, 2, "", true},
                      Fall{"RollingCycles", {4, 1, 250, 3, 1}, 2, "", true}),
    [](const ::testing::TestParamInfo<Fall>& i) { return std::string(i.param.name); });

TEST(LiveOff, SendsNoExtraRequestAndMakesNoExtraSubscription) {
  Scratch s;
  s.shifts(laden(0, 10));
  const Einstellungen e{1, 1, 28800, 1, 1};
  const std::string script =
      einstellungen(e, false) + "wait 1000\n" + anhaengen(zeilen(10, 13), 33) + "wait 1000\n";
  const Lauf ohne = lauf(s, einstellungen(e, false), "ohne.png");
  const Lauf aus = lauf(s, script, "aus.png");
  E2E_ASSERT_RAN(aus.run);
  E2E_ASSERT_RAN(ohne.run);
  EXPECT_EQ(aus.run.state["requests"], ohne.run.state["requests"]);
  // The rows appended later are not there: nothing followed.
  EXPECT_EQ(aus.run.state["state"]["Zeiger"][0], 10);
}

// A notification that arrives while the chart is being drawn waits, then runs once.
TEST(LiveDeferral, AnUpdateDuringPlottingRunsOnceAfterIt) {
  Scratch s;
  s.shifts(laden(2, 10));
  const Einstellungen e{3, 1, 50000, 3, 1};
  const std::string gestartet = einstellungen(e, true) + "wait 1000\n";
  const std::string vorher = gestartet + anhaengen(zeilen(10, 13), 33);
  // Appending lets no messages through: the rounds up to here are those of the start.
  const HostRun probe = s.run(gestartet + "dump p\n");
  E2E_ASSERT_RAN(probe);
  const int runde = probe.state["snapshots"]["p"]["hostTime"]["messageRounds"].get<int>() + 3;
  const std::string r = std::to_string(runde);
  const std::string script =
      vorher + "at " + r + " notify live\nat " + r + " dump waehrend\nset BildZeigen True\ndump danach\n";
  const Lauf live = lauf(s, script, "live.png");
  const Lauf neu = lauf(s, einstellungen(e, false), "neu.png");
  vergleiche(live, neu);
  ASSERT_TRUE(live.run.state["snapshots"].contains("waehrend")) << live.run.state["unrunScheduled"];
  const json& waehrend = live.run.state["snapshots"]["waehrend"];
  EXPECT_EQ(gelesen(waehrend).size(), gelesen(probe.state["snapshots"]["p"]).size()) << "read while plotting";
  std::size_t zeilenAnfragen = 0;
  for (const std::string& i : gelesen(live.run.state)) zeilenAnfragen += i == "L1_1t!A33-E38";
  EXPECT_EQ(zeilenAnfragen, 1u);
}

// A shift change while following reloads everything, as without following.
TEST(LiveShiftChange, ReloadsAsSpecified) {
  Scratch s;
  s.shifts(laden(1, 10));
  const Einstellungen e{3, 1, 50000, 3, 1};
  Schicht neue;
  neue.datum = "02.03.2024";
  neue.zeilen = zeilen(0, 4);
  std::string script = einstellungen(e, true) + "wait 1000\nstore shiftchange \"L1\"\n";
  script += anhaengen(neue.zeilen, 13, false);
  script +=
      "store write \"L1_1t!B6-C8\" 9 \"Spät\" \"02.03.2024\" \"DD.MM.YYYY\" \"06:00:00\" \"14:00:00\"\n"
      "store write \"L1_1t!B9\" 20\nstore write \"L1_1d!h7-l7\" 1000 2000 3000 4000 5000\n"
      "store write \"L1_1d!h15-l15\" 1100 2200 3300 4400 5500\nstore write \"L1_1d!b19\" \"14:00:00\"\n"
      "wait 1000\nwait 1000\n";
  const Lauf live = lauf(s, script, "live.png");
  const Lauf neu = lauf(s, einstellungen(e, false), "neu.png");
  vergleiche(live, neu);
  EXPECT_EQ(besetzt(live.run.state), (std::vector<int>{-1, 0, -1, 0}));
  EXPECT_TRUE(reportsOf(live.run.state, "Mitlaufen").empty());
}

struct Stoerung {
  const char* name;
  std::string schaden;  // script lines that damage what the update reads
  std::string heilung;  // script lines after which a good update or a reload brings it up to date
};

class LiveBadInput : public ::testing::TestWithParam<Stoerung> {};

// Bad input is reported, the data held stay and stay drawn, and a good update or a reload mends it.
TEST_P(LiveBadInput, IsReportedAndSkippedUntilAGoodUpdateOrAReload) {
  const Stoerung& f = GetParam();
  Scratch s;
  s.shifts(laden(0, 10));
  const Einstellungen e{1, 1, 28800, 1, 1};
  const std::string start = einstellungen(e, true) + "wait 1000\n";
  const Lauf vorher = lauf(s, start, "vorher.png");
  // Every run starts from the same store; the damaged run changes it.
  const Lauf beschaedigt = lauf(s, start + f.schaden + "dump schaden\n", "schaden.png");
  s.shifts(laden(0, 10));
  E2E_ASSERT_RAN(beschaedigt.run);
  const json& snap = beschaedigt.run.state["snapshots"]["schaden"];
  EXPECT_FALSE(reportsOf(snap, "Mitlaufen").empty()) << snap["reports"];
  EXPECT_EQ(snap["daten"], vorher.run.state["daten"]);
  EXPECT_TRUE(beschaedigt.grafik == vorher.grafik) << "the held data are no longer drawn as they were";

  const Lauf geheilt = lauf(s, start + f.schaden + f.heilung, "geheilt.png");
  const Lauf neu = lauf(s, einstellungen(e, false), "neu.png");
  vergleiche(geheilt, neu);
}

const std::string kZweiZeilen = anhaengen(zeilen(10, 11), 33, false);

// Every cell the store of these tests holds for the running shift, then two rows more.
std::string neuerStore() {
  Schicht laufend = laden(0, 10).back();
  std::string s =
      "store write \"L1_1t!A1\" \"Schicht\"\n"
      "store write \"L1_1t!B6\" 1\n"
      "store write \"L1_1t!B7-C8\" \"01.03.2024\" \"DD.MM.YYYY\" \"06:00:00\" \"14:00:00\"\n"
      "store write \"L1_1d!h7-l7\" 1000 2000 3000 4000 5000\n"
      "store write \"L1_1d!h15-l15\" 1100 2200 3300 4400 5500\n"
      "store write \"L1_1d!b19\" \"14:00:00\"\n";
  return s + anhaengen(laufend.zeilen, 13, false) + kZweiZeilen + "store write \"L1_1t!B9\" 34\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveBadInput,
    ::testing::Values(Stoerung{"LastRowGoesBack", "store write \"L1_1t!B9\" 20\nwait 1000\n",
                               kZweiZeilen + "store write \"L1_1t!B9\" 34\nwait 1000\n"},
                      Stoerung{"LastRowJumpsByMillions", "store write \"L1_1t!B9\" 5000000\nwait 1000\n",
                               kZweiZeilen + "store write \"L1_1t!B9\" 34\nwait 1000\nclick Aktualisieren\n"},
                      Stoerung{"LastRowNamesRowsNotThere", "store write \"L1_1t!B9\" 40\nwait 1000\n",
                               anhaengen(zeilen(10, 14), 33, false) + "notify live\n"},
                      Stoerung{"StoreDisappears", "store remove\nnotify live\n",
                               neuerStore() + "notify live\n"}),
    [](const ::testing::TestParamInfo<Stoerung>& i) { return std::string(i.param.name); });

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
  s.shifts(laden(2, 10));
  const Einstellungen e{3, 1, 50000, 3, 1};
  std::vector<std::vector<StoredValue>> rows = zeilen(10, 12);
  rows.push_back({std::string("07:40:00"), std::int64_t{1090}, std::int64_t{1}, std::string("ERROR 3"),
                  std::int64_t{57}});
  rows.push_back({std::string("07:41:00"), std::string("ERROR"), std::int64_t{66}});
  rows.push_back({std::string("kaputt!!"), std::string("1e20"), std::int64_t{2}, std::string("x")});
  auto eineKurve = [](std::string text) {
    return text.replace(text.find("set Start True"), 0, "set TrendAktiv(2) False\n");
  };
  const std::string script =
      eineKurve(einstellungen(e, true)) + "wait 1000\n" + anhaengen(rows, 33) + "wait 1000\n";
  const Lauf live = lauf(s, script, "live.png");
  const Lauf neu = lauf(s, eineKurve(einstellungen(e, false)), "neu.png");
  vergleiche(live, neu);
  EXPECT_FALSE(reportsOf(live.run.state, "DatenInFeld").empty());
  EXPECT_EQ(reportsOf(live.run.state, "DatenInFeld").size(), reportsOf(neu.run.state, "DatenInFeld").size());
  EXPECT_TRUE(reportsOf(live.run.state, "Mitlaufen").empty());
}

}  // namespace
}  // namespace vorel::e2e

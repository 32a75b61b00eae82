// End-to-end runs of the scripted host: command language, state keys and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "host_runner.h"
#include "shiftstore/shift_store.h"

namespace vorel::testing {
namespace {

using nlohmann::json;

// Copies the matching reports in the order they are listed and gives an empty vector when there
// are none. `state` is const, so its "reports" key must exist: nlohmann's const operator[] does
// not handle a missing key.
std::vector<json> reportsOf(const json& state, const std::string& procedure) {
  std::vector<json> found;
  for (const json& r : state["reports"])
    if (r["procedure"] == procedure) found.push_back(r);
  return found;
}

// `start` and `beenden` are the integers expected after the run. True is written as -1 and False
// as 0, while a plain 1 from the script stays 1, so the two can be told apart.
struct StartBeendenCase {
  const char* script;
  int start;
  int beenden;
};

TEST(TrendHostProperties, StartAndBeendenStayOppositeAsTheirWritesSay) {
  const StartBeendenCase cases[] = {
      {"set Start 1\n", 1, 0},                        // 1 counts as True: Beenden cleared
      {"set Start True\nset Beenden 1\n", -1, 1},     // only exactly True terminates
      {"set Start False\n", 0, -1},                   // marks the control ended
      {"set Start True\nset Beenden True\n", 0, -1},  // terminating clears Start
  };
  HostScratch scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    HostRun r = scratch.run(c.script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.state["properties"]["Start"], c.start);
    EXPECT_EQ(r.state["properties"]["Beenden"], c.beenden);
    EXPECT_TRUE(r.state["failedCalls"].empty()) << r.state["failedCalls"];
  }
}

TEST(TrendHostProperties, IndexOutsideTheTrendsIsReportedForWriteAndReadAndChangesNothing) {
  HostScratch scratch;
  // Indexes run from 1 to 5, one for each entry of Farbe below, so 6 is the first past the end.
  // The write and the read of it make one report each and the read of Farbe(1) makes none, which
  // leaves two.
  HostRun r = scratch.run("set Farbe(6) 255\nget Farbe(6)\nget Farbe(1)\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<json> farbe = reportsOf(r.state, "Farbe");
  ASSERT_EQ(farbe.size(), 2u) << r.state["reports"];
  for (const json& report : farbe) EXPECT_EQ(report["number"], 9);
  // The read that failed still stands among the reads, with 0 as its value.
  ASSERT_EQ(r.state["reads"].size(), 2u);
  EXPECT_EQ(r.state["reads"][0]["index"], 6);
  EXPECT_EQ(r.state["reads"][0]["value"], 0);
  EXPECT_EQ(r.state["properties"]["Farbe"], json::array({0, 0, 0, 0, 0}));
  // The two identical reports are one run in the journal; each is listed, only the very first
  // report of the thread marked as first.
  const json& all = r.state["reports"];
  EXPECT_EQ(all[0]["first"], -1);
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i]["first"], 0) << i;
  // The counter takes reports one by one, so it equals the length of the list even where the
  // journal joins identical ones into a run.
  EXPECT_EQ(r.state["module"]["ErrZaehler"], static_cast<int>(all.size()));
}

TEST(TrendHostProperties, WritesAndReadsUseTheTypesOfTheScript) {
  HostScratch scratch;
  // In the script the first value reads "L""1", which gives L"1. Colours may be written with &H or
  // 0x, spaces may stand around an index, and # may start a comment after a command.
  HostRun r = scratch.run(
      "set NetzwerkBezeichnung \"L\"\"1\"   # a doubled quote stands for one\n"
      "set FarbeScala &HFF8000\n"
      "set FarbeFehler 0x0000FF\n"
      "set ScalaMax(2) 12.5\n"
      "set TrendAktiv ( 3 ) True\n"
      "set SchichtNummer \"7\"\n"
      "get ScalaMax(2)\nget TrendAktiv(3)\nget NetzwerkBezeichnung\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const json& p = r.state["properties"];
  EXPECT_EQ(p["NetzwerkBezeichnung"], "L\"1");
  EXPECT_EQ(p["FarbeScala"], 0xFF8000);
  EXPECT_EQ(p["FarbeFehler"], 0xFF);
  // The script counts trends from 1 and the JSON array from 0, so ScalaMax(2) is element 1. In the
  // same way TrendAktiv(3) fills the third place of its array.
  EXPECT_EQ(p["ScalaMax"][1], 12.5);
  EXPECT_EQ(p["TrendAktiv"], json::array({0, 0, -1, 0, 0}));
  EXPECT_EQ(p["SchichtNummer"], 7);
  ASSERT_EQ(r.state["reads"].size(), 3u);
  EXPECT_EQ(r.state["reads"][0]["value"], 12.5);
  EXPECT_EQ(r.state["reads"][1]["value"], -1);
  EXPECT_EQ(r.state["reads"][2]["value"], "L\"1");
  EXPECT_EQ(r.state["reads"][2]["line"], 9);
}

// The extensions stand among the properties only where one differs from its default, so that a
// state with the extensions off is that of the control's own members.
TEST(TrendHostProperties, ExtensionsAreListedWhereTheyDifferFromTheirDefaults) {
  const char* const extensions[] = {"Mitlaufen",  "TrendName",      "TrendEinheit",
                                    "MarkenStil", "ZeitachseDatum", "SkalaTrend"};
  struct Case {
    const char* script;
    json listed;  // the extensions expected, by name
  };
  // Reading an extension does not list it, nor does setting it back: Mitlaufen goes True and then
  // False and is missing from the last case. An indexed extension is listed as its whole array of
  // five once one entry differs.
  const Case cases[] = {
      {"get MarkenStil\n", json::object()},
      {"set MarkenStil 2\nset ZeitachseDatum True\n", {{"MarkenStil", 2}, {"ZeitachseDatum", -1}}},
      {"set TrendEinheit(2) \"bar\"\nset SkalaTrend 2\n",
       {{"TrendEinheit", json::array({"", "bar", "", "", ""})}, {"SkalaTrend", 2}}},
      {"set Mitlaufen True\nset TrendName(5) \"Druck\"\nset Mitlaufen False\n",
       {{"TrendName", json::array({"", "", "", "", "Druck"})}}},
  };
  HostScratch scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    HostRun r = scratch.run(std::string(c.script) + "dump here\n");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const json& properties : {r.state["properties"], r.state["snapshots"]["here"]["properties"]}) {
      for (const char* name : extensions) {
        // `listed` is const and must not be indexed with a name it lacks, hence the test first.
        // value() gives null for a missing name, so the comparison then fails instead of reading
        // nothing.
        if (c.listed.contains(name))
          EXPECT_EQ(properties.value(name, json()), c.listed[name]) << name;
        else
          EXPECT_FALSE(properties.contains(name)) << name;
      }
      // Beenden is one of the control's own members. Without this check an empty object would pass
      // all the absence checks above.
      EXPECT_TRUE(properties.contains("Beenden"));
    }
  }
}

TEST(TrendHostFailedCalls, CallsTheDispatchRefusesAreRecordedAndTheScriptGoesOn) {
  struct Case {
    const char* line;
    int number;
  };
  // Each entry must be one line that parses, since a line that does not would stop the run with
  // status 2 before any call is made. 40000 is refused because a signed 16-bit number ends at
  // 32767.
  const Case cases[] = {
      {"set Nichts 1", 438},              // no such member
      {"get BildZeigen", 438},            // write-only
      {"set Start(1) 1", 438},            // index on a plain property
      {"get Farbe", 5},                   // index missing
      {"set SchichtNummer \"abc\"", 13},  // no number
      {"set SchichtNummer 40000", 6},     // outside 16 bits
      {"set Farbe(70000) 1", 6},          // index outside 16 bits
      {"call Zeichnen 1", 438},           // no such method
      {"store shiftchange \"L1\"", 5},    // no store to change
  };
  HostScratch scratch;
  std::string script;
  for (const Case& c : cases) script += std::string(c.line) + "\n";
  // This valid write takes effect only if the host goes on after the refused calls.
  script += "set AnzahlTrends 4\n";
  HostRun r = scratch.run(script);
  ASSERT_EQ(r.status, 0) << r.err;
  const json& failed = r.state["failedCalls"];
  ASSERT_EQ(failed.size(), std::size(cases)) << failed;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(failed[i]["line"], static_cast<int>(i + 1));
    EXPECT_EQ(failed[i]["number"], cases[i].number);
    EXPECT_EQ(failed[i]["command"], cases[i].line);
  }
  EXPECT_EQ(r.state["properties"]["AnzahlTrends"], 4);
  // Neither the "abc" nor the 40000 write left anything behind.
  EXPECT_EQ(r.state["properties"]["SchichtNummer"], 0);
}

TEST(TrendHostScript, MalformedLineStopsWithStatusTwoNamingTheLine) {
  // These fail while the script is parsed, before any call is made. The bare 1x is a malformed
  // number here, whereas a quoted "abc" is a good string that is refused only when it is
  // converted.
  const char* const lines[] = {
      "jump 3",                        // unknown command
      "set SchichtNummer 1x",          // bad number
      "set NetzwerkBezeichnung \"L1",  // unterminated string
      "set Start",                     // value missing
      "get Farbe(2",                   // index not closed
      "click Knopf",                   // no such button
      "size 100",                      // height missing
      "wait -5",                       // time runs forward only
      "at 0 notify",                   // rounds count from 1
      "at 3",                          // nothing to run
      "call Rahmen 1 2 3",             // Rahmen takes six
      "terminate now",                 // extra word
      "dump",                          // no name
      "store shiftchange",             // no network
      "set ScalaXAnfang inf",          // not a number
      "set FarbeFehler &H\xE9\xFF",    // bytes above 0x7F are no digits in any locale
      "set SchichtNummer 1\xB2",
  };
  HostScratch scratch;
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    HostRun r =
        scratch.run("# a comment\n\nset AnzahlTrends 2\n" + std::string(line) + "\nset AnzahlTrends 3\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(":4:"), std::string::npos) << r.err;
    // Nothing runs when the script does not parse.
    EXPECT_TRUE(r.state.is_null());
  }
}

TEST(TrendHostScript, CommandLineErrorsStopWithStatusTwo) {
  const std::vector<std::vector<std::string>> argLists = {
      {"--frobnicate"}, {"--twips", "0"}, {"--twips", "15,x"}, {"--daten", "some"}, {"--param", "novalue"}};
  HostScratch scratch;
  for (const auto& args : argLists) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    // The script is valid, so status 2 can only come from the arguments. The usage text is what
    // tells this from the parse errors, which share the status.
    HostRun r = scratch.run("notify\n", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
  }
}

TEST(TrendHostScript, ScriptFromStandardInput) {
  HostScratch scratch;
  HostRun r = scratch.run("set MaxSchichten 9\n", {}, /*viaStdin=*/true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.state["properties"]["MaxSchichten"], 9);
}

TEST(TrendHostScheduling, AtRunsInsideTheNumberedMessageRoundAndDumpsKeepThatMoment) {
  HostScratch scratch;
  HostRun r = scratch.run(
      "at 2 set VorgabeSekTakt 3600\n"
      "at 2 dump inRound2\n"
      "at 1 dump inRound1\n"
      "at 9 set VorgabeSekTakt 1\n"  // never reached
      "dump before\n"
      "wait 250\n"
      "dump afterFirstWait\n"
      "wait 250\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const json& s = r.state["snapshots"];
  ASSERT_TRUE(s.is_object()) << r.state;
  // Whatever the initialisation let through, rounds only come with waits here.
  EXPECT_EQ(s["before"]["hostTime"]["messageRounds"], 0);
  EXPECT_EQ(s["before"]["properties"]["VorgabeSekTakt"], 0);
  // The clock has already moved on by the whole wait when the commands of the round run.
  EXPECT_EQ(s["inRound1"]["hostTime"]["milliseconds"], 250);
  EXPECT_EQ(s["afterFirstWait"]["properties"]["VorgabeSekTakt"], 0);
  // Commands of one round run in the order of their lines.
  EXPECT_EQ(s["inRound2"]["properties"]["VorgabeSekTakt"], 3600);
  EXPECT_EQ(r.state["properties"]["VorgabeSekTakt"], 3600);
  EXPECT_EQ(r.state["hostTime"]["milliseconds"], 500);
  EXPECT_EQ(r.state["hostTime"]["messageRounds"], 2);
  // A command whose round is not reached is no error: the status stays 0 and the command is listed
  // with its line.
  ASSERT_EQ(r.state["unrunScheduled"].size(), 1u);
  EXPECT_EQ(r.state["unrunScheduled"][0]["line"], 4);
  // A snapshot holds the state keys, not snapshots of its own.
  for (const char* key : {"properties", "reads", "events", "reports", "messages", "requests", "controls",
                          "state", "daten", "module"})
    EXPECT_TRUE(s["before"].contains(key)) << key;
  EXPECT_FALSE(s["before"].contains("snapshots"));
}

TEST(TrendHostScheduling, TerminateEndsTheControlAndLaterCallsAreRecorded) {
  HostScratch scratch;
  HostRun r =
      scratch.run("set AnzahlTrends 2\nterminate\nset AnzahlTrends 3\nget AnzahlTrends\nterminate\nwait 5\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.state["terminatedAtLine"], 2);
  EXPECT_TRUE(r.state["properties"].is_null());
  EXPECT_TRUE(r.state["controls"].is_null());
  const json& failed = r.state["failedCalls"];
  ASSERT_EQ(failed.size(), 3u) << failed;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(failed[i]["line"], i + 3);
    EXPECT_EQ(failed[i]["number"], 91);
  }
  // A get that is refused leaves no entry, unlike a read with an index past the trends, which is
  // listed with 0.
  EXPECT_TRUE(r.state["reads"].empty());
}

TEST(TrendHostScheduling, TerminateInsideAWaitTakesEffectWhenTheWaitReturns) {
  HostScratch scratch;
  HostRun r = scratch.run("at 1 terminate\nat 1 set AnzahlTrends 5\nwait 10\nget AnzahlTrends\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.state["terminatedAtLine"], 1);
  ASSERT_EQ(r.state["failedCalls"].size(), 2u);
  EXPECT_EQ(r.state["failedCalls"][0]["line"], 2);
  EXPECT_EQ(r.state["failedCalls"][1]["line"], 4);
}

TEST(TrendHostState, ControlsAndInstanceStateHaveTheirShape) {
  HostScratch scratch;
  HostRun r = scratch.run("notify\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const json& c = r.state["controls"];
  EXPECT_EQ(c["UserControl"]["width"], 11835);
  EXPECT_EQ(c["UserControl"]["height"], 7260);
  for (const char* b : {"ZoomPlus", "ZoomMinus", "Links", "Rechts", "Aktualisieren"}) {
    SCOPED_TRACE(b);
    for (const char* key : {"left", "top", "width", "height", "visible", "enabled", "backColor", "picture"})
      EXPECT_TRUE(c[b].contains(key)) << key;
  }
  ASSERT_EQ(c["ScalaLinks"].size(), 5u);
  ASSERT_EQ(c["ScalaUnten"].size(), 5u);
  EXPECT_EQ(c["ScalaLinks"][0]["alignment"], 4);
  EXPECT_EQ(c["ScalaUnten"][2]["alignment"], 7);
  const json& s = r.state["state"];
  ASSERT_EQ(s["TaktStand"].size(), 5u);
  ASSERT_EQ(s["TaktStand"][0].size(), 28u);
  // The last cell of the 5 by 28 table, so the records reach to its very end.
  EXPECT_TRUE(s["TaktStand"][4][27].contains("Anfang"));
  EXPECT_EQ(s["ZeichenBereich"]["Von"].size(), 5u);
  EXPECT_EQ(s["LetzterPunkt"].size(), 5u);
  EXPECT_EQ(s["SchichtBeginn"].size(), 28u);
  EXPECT_EQ(r.state["module"]["TwipsProPixelX"], 15);
  EXPECT_EQ(r.state["daten"].size(), 5u);
}

TEST(TrendHostState, DatenOptionLimitsTheEntriesPerTrend) {
  HostScratch scratch;
  // `entries` is the smaller of the limit and what the trend holds. With one entry there, a limit
  // of 5 still gives 1, and only none or 0 brings it to 0. The last case joins option and value
  // with =, which must mean the same.
  struct Case {
    std::vector<std::string> args;
    std::size_t entries;
  };
  // A fresh control has entry 0 of every trend and nothing past it.
  const Case cases[] = {
      {{}, 1}, {{"--daten", "all"}, 1}, {{"--daten", "none"}, 0}, {{"--daten", "5"}, 1}, {{"--daten=0"}, 0}};
  for (const Case& c : cases) {
    HostRun r = scratch.run("dump now\n", c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The state is not const here, so a missing key gives null, whose size of 0 fails the size
    // check. That check also keeps the loop over the trends from passing on an empty list.
    for (const json* daten : {&r.state["daten"], &r.state["snapshots"]["now"]["daten"]}) {
      ASSERT_EQ(daten->size(), 5u);
      for (const json& trend : *daten) EXPECT_EQ(trend.size(), c.entries);
    }
  }
}

TEST(TrendHostSettings, ParametersAndPictureRootComeFromTheCommandLine) {
  HostScratch scratch;
  // The folder exists but stays empty, so the root itself is valid and only the files in it are
  // missing.
  std::filesystem::create_directories(scratch.path("pictures"));
  HostRun r =
      scratch.run("notify\n", {"--param", "parameter<.aufloesung>=1024", "--param",
                               "Ch-1.param_client<.arabisch>=True", "--pictures", scratch.path("pictures")});
  ASSERT_EQ(r.status, 0) << r.err;
  const json& m = r.state["module"];
  EXPECT_EQ(m["Aufloesung"], 1024);
  EXPECT_EQ(m["FaktorX"], 0.8);
  EXPECT_EQ(m["FaktorY"], 0.75);
  EXPECT_EQ(m["Arabisch"], -1);
  EXPECT_EQ(r.state["controls"]["ZoomPlus"]["width"], 1200);
  EXPECT_TRUE(r.state["controls"]["ZoomPlus"]["picture"].is_null());
  // The empty picture root: each button's load fails with a message naming the file below it.
  const json& messages = r.state["messages"];
  ASSERT_EQ(messages.size(), 5u) << messages;
  for (const json& text : messages) {
    std::string t = text;
    // rfind from position 0 can match only at the very beginning, so this tests what the message
    // starts with.
    EXPECT_EQ(t.rfind("Picture '" + scratch.path("pictures"), 0), 0u) << t;
    EXPECT_NE(t.find("_1024.gif' can not be loaded !"), std::string::npos) << t;
  }
}

// A store with no workbook: the first header request fails, which ends a reload in mode 1 with
// its message.
TEST(TrendHostStore, RequestsAreRecordedInCallOrderWithTheirOutcome) {
  HostScratch scratch;
  // The writer lives only inside the braces below: it is destroyed before the host opens the file.
  std::string store = scratch.path("store.db");
  { ShiftStoreWriter writer(store); }
  HostRun r = scratch.run(
      "set NetzwerkBezeichnung \"L1\"\nset SchichtNummer 3\nset AufnahmeArt 1\nset Start True\n"
      "dump loaded\nwait 1500\nnotify\n",
      {"--store", store, "--daten", "none"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json& loaded = r.state["snapshots"]["loaded"];
  const json& requests = loaded["requests"];
  ASSERT_FALSE(requests.empty()) << loaded;
  bool subscribed = false, headerFailed = false;
  // Looks for the two requests wherever they stand, without fixing the rest of the sequence. Their
  // items begin with the two properties set above: L1 and 3 give L1_3t.
  for (const json& q : requests) {
    if (q["op"] == "Anmelden" && q["item"] == "L1_3t!B6-C8" && q["ok"] == true) subscribed = true;
    if (q["op"] == "Lesen" && q["item"] == "L1_3t!A1-F12" && q["ok"] == false) headerFailed = true;
  }
  EXPECT_TRUE(subscribed) << requests;
  EXPECT_TRUE(headerFailed) << requests;
  EXPECT_EQ(loaded["messages"], json::array({"fehler "}));
  // The notification after the ignored first one reloads: more requests and events follow.
  EXPECT_GT(r.state["requests"].size(), requests.size());
  EXPECT_GT(r.state["events"].size(), loaded["events"].size());
  EXPECT_EQ(r.state["events"][0], json({{"name", "NeuEinlesen"}, {"Besetzt", -1}}));
}

TEST(TrendHostStore, AStoreThatCannotBeOpenedIsReportedNotFatal) {
  HostScratch scratch;
  std::string bogus = scratch.write("bogus.db", "this is no database");
  HostRun r =
      scratch.run("set NetzwerkBezeichnung \"L1\"\nset AufnahmeArt 1\nset Start True\n", {"--store", bogus});
  // The failure to open goes into the control's reports. The script's own calls were accepted, so
  // failedCalls stays empty and the status is 0.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.state["reports"].empty());
  EXPECT_TRUE(r.state["failedCalls"].empty()) << r.state["failedCalls"];
}

}  // namespace
}  // namespace vorel::testing

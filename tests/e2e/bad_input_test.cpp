// Damaged shift data and unusable stores: every run ends with exit 0 and reports, never a crash,
// a hang or a flood of requests, and the store is never written.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_support.h"

namespace vorel::e2e {
namespace {

// Only the rows are replaced; everything else in the shift keeps its default, so a failure can be
// traced to them.
RecordedShift withRows(std::vector<std::vector<StoredValue>> rows) {
  RecordedShift s;
  s.rows = std::move(rows);
  return s;
}

// The exact list of items read is compared, because that shows how the reload judged the last row:
// whether it asked for that row at all, and how many blocks it fetched before it stopped.
TEST(E2eBadInput, ALastRowThatIsNoNumberOrFarTooLargeEndsQuickly) {
  struct Case {
    const char* label;
    // The stored value from which the reload takes the last row; it may be text, a number or
    // nothing.
    StoredValue b9;
    std::vector<std::string> itemsRead;
  };
  const Case cases[] = {
      // No number: the bound is 1, no last row and no block.
      {"text", std::string("abc"), {"L1_1t!A1-F12", "L1_1d!h7-l16", "L1_1d!b19"}},
      {"empty", std::monostate{}, {"L1_1t!A1-F12", "L1_1d!h7-l16", "L1_1d!b19"}},
      // Far beyond any recorded row: the first empty block ends the shift.
      {"2e9 as text",
       std::string("2e9"),
       {"L1_1t!A1-F12", "L1_1d!h7-l16", "L1_1t!A2000000000-D2000000000", "L1_1d!b19", "L1_1t!A13-E512"}},
      {"2e9 as a number",
       2e9,
       {"L1_1t!A1-F12", "L1_1d!h7-l16", "L1_1t!A2000000000-D2000000000", "L1_1d!b19", "L1_1t!A13-E512"}},
  };
  Scratch s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordedShift shift;
    shift.b9 = c.b9;
    s.shifts({shift});
    // Taken before the run and compared after it, to prove that reading leaves the store byte for
    // byte as it was.
    const std::string before = fileBytes(s.store());
    HostRun r = s.run(startScript({}) + "set Start True\n");
    E2E_ASSERT_RAN(r);
    EXPECT_EQ(itemsRead(r.state), c.itemsRead);
    // The flag is set once and cleared once, so the reload came to its regular end.
    EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
    EXPECT_TRUE(r.state["messages"].empty()) << r.state["messages"];
    // No trend has moved beyond its start position, so nothing was taken from the empty block.
    EXPECT_EQ(r.state["state"]["Zeiger"], json::array({0, 0, 0, 0, 0}));
    EXPECT_EQ(fileBytes(s.store()), before);
  }
}

// No sheet has such a row: the last-row request fails, which is the failure exit in mode 1 and the
// end of the collection in mode 3.
TEST(E2eBadInput, ALastRowBeyondThirtyTwoBitsFailsItsRequestAndFetchesNoBlock) {
  Scratch s;
  RecordedShift shift;
  // 3e9 is above 2147483647, whereas the 2e9 of the test before still fits into 32 bits and leads
  // to a block request.
  shift.b9 = 3e9;
  s.shifts({shift});
  // The last-row item appears twice: its request fails, is made once more, and then the reload
  // gives up without asking for a block.
  const std::vector<std::string> expected = {"L1_1t!A1-F12", "L1_1d!h7-l16", "L1_1t!A3000000000-D3000000000",
                                             "L1_1t!A3000000000-D3000000000"};
  for (int mode : {1, 3}) {
    SCOPED_TRACE("AufnahmeArt " + std::to_string(mode));
    HostRun r = s.run(startScript({.aufnahmeArt = mode, .maxSchichten = 1}) + "set Start True\n");
    E2E_ASSERT_RAN(r);
    EXPECT_EQ(itemsRead(r.state), expected);
    // Mode 1 shows the message and leaves the flag set at -1; mode 3 stays silent and clears it.
    EXPECT_EQ(r.state["messages"], mode == 1 ? json::array({"fehler "}) : json::array());
    EXPECT_EQ(besetztOfEvents(r.state), (mode == 1 ? std::vector<int>{-1} : std::vector<int>{-1, 0}));
  }
}

// One damaged field in an otherwise sound shift, with the report it must cause and the values that
// must survive.
struct EntryCase {
  const char* label;
  RecordedShift shift;
  std::string procedure;  // reports expected under it
  int number;
  int trend;
  json expected;  // fields of the trend's entry 1 (the first after the shift-start entry)
};

// Fields that cannot be computed keep their zero; the entry is still written with the rest.
TEST(E2eBadInput, RowsWithUnreadableFieldsAreStoredWithTheFieldsThatCouldBeRead) {
  std::vector<EntryCase> cases;
  // The date cannot be converted, so Zeitpunkt stays 0, yet counter, value and cycles of the same
  // row are kept.
  cases.push_back({"date out of range",
                   withRows({dataRow("99.99.9999 06:00:00", 1005, 1, 1.5)}),
                   "DatenInFeld",
                   6,
                   1,
                   {{"Zeitpunkt", 0.0}, {"Zaehler", 1005}, {"Wert", 1.5}, {"Takte", 5}, {"Status", 0}}});
  // 5000000000 exceeds 2147483647, so Zaehler stays 0 while the value and the seconds are still
  // stored.
  cases.push_back({"counter beyond 32 bits",
                   withRows({dataRow("06:00:10", 5000000000, 2, 2.5)}),
                   "DatenInFeld",
                   6,
                   2,
                   {{"Zaehler", 0}, {"Wert", 2.5}, {"Sekunden", 10}, {"Status", 0}}});
  RecordedShift cycles = withRows({dataRow("06:00:10", 2147483647, 3, 3.5)});
  // The counter itself fits, but the difference does not: 2147483647 - (-10) = 2147483657. Only
  // Takte is lost. Index 2 belongs to trend 3.
  cycles.startCounters[2] = -10;
  cases.push_back({"cycles beyond 32 bits",
                   cycles,
                   "DatenInFeld",
                   6,
                   3,
                   {{"Zaehler", 2147483647}, {"Takte", 0}, {"Wert", 3.5}, {"Sekunden", 10}}});
  // The row is spelled out by hand to put the text ERROR in the place of the value. Its code 70000
  // exceeds the 16-bit limit of 32767, so Status stays 0.
  cases.push_back({"error code beyond 16 bits",
                   withRows({{std::string("06:00:10"), std::int64_t{1005}, std::int64_t{1},
                              std::string("ERROR"), std::int64_t{70000}}}),
                   "DatenInFeld",
                   6,
                   1,
                   {{"Zaehler", 1005}, {"Wert", 0.0}, {"Sekunden", 10}, {"Status", 0}}});
  RecordedShift format = withRows({dataRow("06:00:10", 1005, 1, 1.5)});
  format.format = "MM.YYYY";  // no day: no date can be built from it
  // Expects error 5, not the 6 of the cases with a value out of range.
  cases.push_back({"date format without a day",
                   format,
                   "DatenInFeld",
                   5,
                   1,
                   {{"Zeitpunkt", 0.0}, {"Zaehler", 1005}, {"Wert", 1.5}, {"Status", 0}}});
  // The row itself is sound here; the damage is written into the store later, in the loop below.
  RecordedShift counterShift = withRows({dataRow("06:00:10", 1005, 4, 4.5)});
  cases.push_back(
      {"d counter beyond 32 bits", counterShift, "NeuEinlesen ", 6, 4, {{"Zaehler", 1005}, {"Wert", 4.5}}});

  Scratch s;
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.label);
    s.shifts({c.shift});
    // Row 7, column 11 is cell k7 of the d sheet, inside the block h7-l16 and fourth in it, which
    // matches trend 4. It has to be overwritten after s.shifts has written the store and before
    // the bytes are recorded for comparison.
    if (std::string(c.label) == "d counter beyond 32 bits") {
      ShiftStoreWriter w(s.store());
      w.setStored(*w.findWorkbook(kNetwork, 1), 'd', 7, 11, std::int64_t{5000000000});
    }
    const std::string before = fileBytes(s.store());
    HostRun r = s.run(startScript({}) + "set Start True\n");
    E2E_ASSERT_RAN(r);
    EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
    const std::vector<json> reports = reportsOf(r.state, c.procedure);
    ASSERT_FALSE(reports.empty()) << r.state["reports"];
    // Only the first report under the procedure is checked; further ones are allowed.
    EXPECT_EQ(reports[0]["number"], c.number) << reports[0];
    const json& trend = r.state["daten"][c.trend - 1];
    // The shift-start entry and the damaged row make two, so the row was not dropped.
    ASSERT_EQ(trend.size(), 2u) << trend;
    // Compares just the fields named in the case; the others are left open.
    for (const auto& [field, value] : c.expected.items()) EXPECT_EQ(trend[1][field], value) << field;
    EXPECT_EQ(fileBytes(s.store()), before);
  }
}

TEST(E2eBadInput, AStoreThatCannotBeReadEndsTheReloadWithTheMessageAndStaysUntouched) {
  struct Case {
    const char* label;
    std::string contents;  // written to the store file first; "-" for no file
  };
  // The truncated header is built with an explicit length of 18, because the text contains a zero
  // byte and would otherwise end after 15 characters.
  const Case cases[] = {{"not SQLite", "this is no database, only text\n"},
                        {"empty file", ""},
                        {"truncated SQLite header", std::string("SQLite format 3\0\x10\x00", 18)},
                        {"missing", "-"}};
  Scratch s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string store = s.path("broken.db");
    // Removes what the previous case left, so that the missing store really is missing.
    std::filesystem::remove(store);
    if (c.contents != "-") s.write("broken.db", c.contents);
    for (int mode : {1, 3}) {
      SCOPED_TRACE("AufnahmeArt " + std::to_string(mode));
      // The two notifications and the wait give the control occasion to try again, which is what
      // the limit on requests below is meant to catch.
      HostRun r = s.run(startScript({.aufnahmeArt = mode}) + "set Start True\nnotify\nnotify\nwait 2500\n",
                        {"--store", store});
      E2E_ASSERT_RAN(r);
      EXPECT_FALSE(r.state["reports"].empty());
      // An upper bound and not an exact count: the point is that failures do not set off an
      // endless series of requests.
      EXPECT_LE(r.state["requests"].size(), 8u) << r.state["requests"];
      // As with a failed last-row request, mode 1 shows the message and keeps the flag set, and
      // mode 3 ends quietly with the flag cleared.
      if (mode == 1) {
        EXPECT_EQ(r.state["messages"], json::array({"fehler "}));
        EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1}));
      } else {
        EXPECT_TRUE(r.state["messages"].empty()) << r.state["messages"];
        EXPECT_EQ(besetztOfEvents(r.state), (std::vector<int>{-1, 0}));
      }
      if (c.contents == "-")
        EXPECT_FALSE(std::filesystem::exists(store)) << "a reader created the store";
      else
        EXPECT_EQ(fileBytes(store), c.contents);
    }
  }
}

TEST(E2eBadInput, AStoreDirectoryThatDoesNotExistIsReportedNotFatal) {
  Scratch s;
  HostRun r = s.run(startScript({}) + "set Start True\n", {"--store", "/nonexistent/store.db"});
  E2E_ASSERT_RAN(r);
  EXPECT_EQ(r.state["messages"], json::array({"fehler "}));
  bool cannotCreate = false;
  // Other reports may accompany it, so the search asks for at least one with number 429.
  for (const json& report : r.state["reports"])
    if (report["number"] == 429) cannotCreate = true;
  EXPECT_TRUE(cannotCreate) << r.state["reports"];
  // The folder must not be created on the way to the store either.
  EXPECT_FALSE(std::filesystem::exists("/nonexistent"));
}

}  // namespace
}  // namespace vorel::e2e

// Shift changes by the zone's clock, both daylight-saving changes of the year, restarts, kill -9,
// a supervised program and the refusals at start.
#include <gtest/gtest.h>

#include <sstream>

#include "collector_fixture.h"
#include "platform/date.h"

namespace vorel::testing {
namespace {

// Runs the recorder as a child process with its clock moved to a chosen moment, feeds it JSON
// lines and reads the store it leaves. Input comes through a pipe held by the test or from a
// command the collector starts itself. Writing happens in another process, so where a test needs
// certain rows or shifts to be there, it polls the store for them. In readShift, shift 1 is the
// newest and shift 2 the one before it, so a shift change moves the same recording from 1 to 2.
std::int64_t utcSeconds(int y, int mo, int d, int h, int mi, int s) {
  return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

// The command is inserted inside the [source] table, so it must be a key of that table. Text
// appended to the result falls into the second [[trend]] table instead.
std::string linesConfig(const std::string& command = "") {
  return R"(network = "L1"
shifts = ["06:00", "14:00", "22:00"]
shift_names = ["Frühschicht", "Spätschicht", "Nachtschicht"]
time_zone = "Europe/Berlin"
max_interval_s = 3600
[source]
kind = "lines"
)" + command +
         R"(
[[trend]]
number = 1
name = "Drehzahl"
[[trend]]
number = 2
name = "Druck"
)";
}

class Collector : public ::testing::Test {
 protected:
  std::string store() const { return dir.path("store.db"); }
  std::string log() const { return fileBytes(dir.path("collector.log")); }
  // A shift that cannot be read yet counts as 0 rows, so this can be polled before the collector
  // has made the store.
  std::size_t rows(int shift = 1) const {
    const auto s = readShift(store(), "L1", shift);
    return s ? s->rows.size() : 0;
  }
  ScratchDirectory dir{"collector_shifts_"};
};

TEST_F(Collector, ChangesShiftsThroughBothDaylightSavingChangesWithoutFoldingBack) {
  struct Case {
    const char* what;
    std::int64_t clock;  // UTC, four seconds before the morning shift begins
    const char* nightDate;
    // The check on the last row takes one from the second digit to get the hour before: 05:00:00
    // gives 04:59: and 07:00:00 gives 06:59:. That digit must therefore not be 0.
    const char* nightEnd;  // in the night shift's own offset
    std::int64_t nightOffset, morningOffset;
    int nightSeconds;
  };
  // In spring the night runs from 21:00 UTC to 04:00 UTC, 7 hours, and 06:00 summer time is 05:00
  // in the offset it began with. In autumn it runs from 20:00 UTC to 05:00 UTC, 9 hours, and ends
  // at 07:00 in its own offset.
  const Case cases[] = {
      {"spring: the night lasts 7 hours", utcSeconds(2026, 3, 29, 3, 59, 56), "28.03.2026", "05:00:00", 3600,
       7200, 7 * 3600},
      {"autumn: the night lasts 9 hours", utcSeconds(2026, 10, 25, 4, 59, 56), "24.10.2026", "07:00:00", 7200,
       3600, 9 * 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(store());
    Child collector = startCollector(dir, store(), linesConfig(), offsetTo(c.clock), /*pipeStdin=*/true);
    collector.writeLine(R"({"counter":500,"trend":1,"value":1.5})");
    collector.writeLine(R"({"counter":500,"trend":2,"value":7})");
    ASSERT_TRUE(eventually([&] { return rows() >= 2; })) << log();
    ASSERT_TRUE(eventually([&] { return shiftCount(store(), "L1") == 2; })) << log();
    collector.writeLine(R"({"counter":510,"trend":1,"value":2.5})");
    ASSERT_TRUE(eventually([&] { return rows() >= 3; })) << log();
    EXPECT_EQ(collector.stop(SIGTERM), 0) << log();

    const auto night = readShift(store(), "L1", 2);
    const auto morning = readShift(store(), "L1", 1);
    ASSERT_TRUE(night && morning);
    EXPECT_EQ(night->text('t', 7, 2), c.nightDate);
    EXPECT_EQ(night->text('t', 8, 2), "22:00:00");
    EXPECT_EQ(night->text('t', 8, 3), c.nightEnd);
    EXPECT_EQ(night->integer('t', 5, 3), c.nightOffset);
    EXPECT_EQ(night->text('t', 6, 3), "Nachtschicht");
    EXPECT_EQ(rowTexts(*night), (std::vector<std::string>{"1:1.5", "2:7"}));
    // The last row is dated, and lies just before the night's end in the night's offset.
    EXPECT_EQ(
        night->rows.back().stamp.substr(11, 6),
        std::string(c.nightEnd).replace(1, 1, std::to_string(c.nightEnd[1] - '1')).substr(0, 3) + "59:");
    EXPECT_EQ(night->integer('d', 15, 8), 500);
    EXPECT_EQ(morning->text('t', 8, 2), "06:00:00");
    EXPECT_EQ(morning->text('t', 8, 3), "14:00:00");
    EXPECT_EQ(morning->integer('t', 5, 3), c.morningOffset);
    EXPECT_EQ(morning->text('t', 6, 3), "Frühschicht");
    EXPECT_EQ(morning->integer('t', 6, 2), night->integer('t', 6, 2) + 1);
    // The morning starts from the counter at which the night ended, not from the 510 that arrives
    // later.
    EXPECT_EQ(morning->integer('d', 7, 8), 500);
    // The morning opens with the values where the machine stood.
    EXPECT_EQ(rowTexts(*morning), (std::vector<std::string>{"1:1.5", "2:7", "1:2.5"}));
    EXPECT_EQ(morning->rows[0].stamp.substr(11), "06:00:00");

    // The control draws the night over its true length, every row inside it.
    const HostRun r = dir.runTrendhost(reloadScript(2, 2), {"--store", store()}, false, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
    const double begin = r.state["state"]["SchichtBeginn"][0], end = r.state["state"]["SchichtEnde"][0];
    EXPECT_NEAR((end - begin) * 86400, c.nightSeconds, 0.5);
    const auto& trend1 = r.state["daten"][0];
    ASSERT_EQ(trend1.size(), 2u) << trend1;
    // The value was sent within the last four seconds of the night, so in spring it must lie
    // between 25190 and 25200 seconds. An hour lost or counted twice would miss that by 3600.
    EXPECT_GT(trend1[1]["Sekunden"].get<int>(), c.nightSeconds - 10);
    EXPECT_LT(trend1[1]["Sekunden"].get<int>(), c.nightSeconds);
  }
}

TEST_F(Collector, AKillLeavesAReadableStoreThatARestartContinuesOrCompletes) {
  // 10:00 in Berlin. Five seconds more stays in the 06:00 to 14:00 shift; five hours more is
  // 15:00, in the next one.
  const double inMorning = offsetTo(utcSeconds(2026, 5, 14, 8, 0, 0));
  {
    Child collector = startCollector(dir, store(), linesConfig(), inMorning, true);
    collector.writeLine(R"({"counter":100,"trend":1,"value":1})");
    collector.writeLine(R"({"counter":101,"trend":1,"value":2})");
    collector.writeLine(R"({"counter":102,"trend":2,"value":3})");
    // SIGKILL gives the collector no chance to write anything more, so the rows must be in the
    // store first.
    ASSERT_TRUE(eventually([&] { return rows() >= 3; })) << log();
    EXPECT_EQ(collector.stop(SIGKILL), 128 + SIGKILL);
  }
  const auto killed = readShift(store(), "L1", 1);
  ASSERT_TRUE(killed);
  const HostRun r = dir.runTrendhost(reloadScript(1, 1), {"--store", store()}, false, 60);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
  EXPECT_EQ(r.state["daten"][0].size(), 3u);

  // Restarted in the same shift: it continues it, every row in place.
  {
    Child collector = startCollector(dir, store(), linesConfig(), inMorning + 5, true);
    collector.writeLine(R"({"counter":105,"trend":1,"value":4})");
    ASSERT_TRUE(eventually([&] { return rows() >= 4; })) << log();
    EXPECT_EQ(collector.stop(SIGTERM), 0) << log();
  }
  EXPECT_EQ(shiftCount(store(), "L1"), 1);
  const auto continued = readShift(store(), "L1", 1);
  EXPECT_EQ(rowTexts(*continued), (std::vector<std::string>{"1:1", "1:2", "2:3", "1:4"}));
  for (std::size_t i = 0; i < killed->rows.size(); ++i)
    EXPECT_EQ(continued->rows[i].stamp, killed->rows[i].stamp);
  EXPECT_EQ(continued->integer('t', 6, 2), 1);
  EXPECT_EQ(continued->integer('d', 7, 8), 100) << "the start counter stays";

  // Restarted after the shift ended: it completes that shift and begins the one running now.
  {
    Child collector = startCollector(dir, store(), linesConfig(), inMorning + 5 * 3600, true);
    collector.writeLine(R"({"counter":300,"trend":2,"value":9})");
    // The shift count is needed as well as the row count: shift 1 is the old shift, with four
    // rows, until the new one is added.
    ASSERT_TRUE(eventually([&] { return shiftCount(store(), "L1") == 2 && rows() >= 1; })) << log();
    EXPECT_EQ(collector.stop(SIGTERM), 0) << log();
  }
  const auto completed = readShift(store(), "L1", 2);
  const auto running = readShift(store(), "L1", 1);
  EXPECT_EQ(rowTexts(*completed), (std::vector<std::string>{"1:1", "1:2", "2:3", "1:4"}));
  EXPECT_EQ(completed->text('t', 8, 3), "14:00:00");
  // 105 was the last counter before the stop. It closes the old shift and opens the new one,
  // although the first message after the restart carries 300.
  EXPECT_EQ(completed->integer('d', 15, 8), 105);
  EXPECT_EQ(running->text('t', 8, 2), "14:00:00");
  EXPECT_EQ(running->text('t', 6, 3), "Spätschicht");
  EXPECT_EQ(running->integer('t', 6, 2), 2);
  EXPECT_EQ(running->integer('d', 7, 8), 105);
  // The old values are not carried into this shift, unlike at a change under a running collector,
  // where the new shift opens with them.
  EXPECT_EQ(rowTexts(*running), (std::vector<std::string>{"2:9"}));
}

TEST_F(Collector, KillsInTheMiddleOfHeavyWritingNeverLeaveAHalfWrittenShift) {
  const double inMorning = offsetTo(utcSeconds(2026, 5, 14, 8, 0, 0));
  std::size_t before = 0;
  int value = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    Child collector = startCollector(dir, store(), linesConfig(), inMorning, true);
    // The rounds last 150, 220, 290, 360 and 430 ms, so the kill falls at different points of the
    // writing.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150 + 70 * round);
    while (std::chrono::steady_clock::now() < until) {
      // Fifty lines with the same counter and value go out at once. The value rises by one per
      // burst and is kept over the rounds, so counters do not run back after a restart.
      std::string burst;
      for (int i = 0; i < 50; ++i)
        burst += R"({"counter":)" + std::to_string(value) + R"(,"trend":)" + std::to_string(value % 2 + 1) +
                 R"(,"value":)" + std::to_string(value) + "}\n";
      ++value;
      collector.writeLine(burst.substr(0, burst.size() - 1));
    }
    EXPECT_EQ(collector.stop(SIGKILL), 128 + SIGKILL);
    // Every row up to B9 is whole, and none written before is gone or changed.
    const auto s = readShift(store(), "L1", 1);
    ASSERT_TRUE(s);
    // The count seen after the previous kill is the lower bound; the number of rows may grow but
    // not shrink.
    EXPECT_GE(s->rows.size(), before);
    for (const DataRow& r : s->rows) {
      ASSERT_FALSE(r.stamp.empty());
      ASSERT_TRUE(asText(r.counter) == "ERROR" || asInteger(r.counter) >= 0);
    }
    // B9 names the last valid row. A row found past it would mean that the row and the count were
    // not stored together.
    EXPECT_TRUE(s->t.find({s->integer('t', 9, 2) + 1, 1}) == s->t.end()) << "no row beyond B9";
    before = s->rows.size();
  }
  EXPECT_GT(before, 100u);
  EXPECT_EQ(shiftCount(store(), "L1"), 1);
  const HostRun r = dir.runTrendhost(reloadScript(1, 1), {"--store", store()}, false, 60);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
}

TEST_F(Collector, RowTimesNeverRunBackWhenTheClockOrTheSourceDoes) {
  Child collector =
      startCollector(dir, store(), linesConfig(), offsetTo(utcSeconds(2026, 5, 14, 8, 0, 0)), true);
  // The clock starts at 10:00 in Berlin, so this row is a minute old and sets the floor for the
  // two after it.
  collector.writeLine(R"({"t":"2026-05-14T09:59:00+02:00","trend":1,"value":1})");
  collector.writeLine(R"({"t":"2026-05-14T09:00:00+02:00","trend":1,"value":2})");  // an hour back
  collector.writeLine(R"({"t":"2026-05-14T05:00:00+02:00","trend":1,"value":3})");  // before the shift
  collector.writeLine(R"({"t":"2030-01-01T00:00:00Z","trend":1,"value":4})");       // far ahead
  // Neither this line nor the next makes a row; both are only named in the log, so the count below
  // stays at exactly 4.
  collector.writeLine("not json at all");
  collector.writeLine(R"({"trend":7,"value":1})");
  ASSERT_TRUE(eventually([&] { return rows() >= 4; })) << log();
  EXPECT_EQ(collector.stop(SIGTERM), 0) << log();
  const auto s = readShift(store(), "L1", 1);
  ASSERT_EQ(s->rows.size(), 4u) << ::testing::PrintToString(rowTexts(*s));
  EXPECT_EQ(s->rows[0].stamp, "14.05.2026 09:59:00");
  EXPECT_EQ(s->rows[1].stamp, "09:59:00");
  EXPECT_EQ(s->rows[2].stamp, "09:59:00");
  EXPECT_GE(s->rows[3].stamp, "10:00:00");  // not later than the collector's clock
  EXPECT_LT(s->rows[3].stamp, "10:01:00");
  EXPECT_NE(log().find("is no JSON object"), std::string::npos) << log();
  EXPECT_NE(log().find("is no number from 1 to 5"), std::string::npos) << log();
}

TEST_F(Collector, EndsWhenItsStandardInputCloses) {
  Child collector =
      startCollector(dir, store(), linesConfig(), offsetTo(utcSeconds(2026, 5, 14, 8, 0, 0)), true);
  collector.writeLine(R"({"counter":1,"trend":1,"value":1})");
  collector.writeLine(R"({"counter":2,"trend":2,"value":2})");
  // No wait for rows is needed here: the collector has to store what it already received before it
  // ends.
  collector.closeStdin();
  EXPECT_EQ(collector.wait(10000), 0) << log();
  const auto s = readShift(store(), "L1", 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(rowTexts(*s), (std::vector<std::string>{"1:1", "2:2", "E66"}));
  EXPECT_NE(log().find("standard input ended"), std::string::npos) << log();
}

TEST_F(Collector, SupervisesItsProgramAndLogsWhatItSays) {
  const std::string command =
      R"(command = ["/bin/sh", "-c", "echo '{\"counter\": 9, \"trend\": 1, \"value\": 1}'; echo 'feed warming up' >&2; sleep 0.3"])";
  Child collector =
      startCollector(dir, store(), linesConfig(command), offsetTo(utcSeconds(2026, 5, 14, 8, 0, 0)));
  // Each run gives a value and, when it ends, a row error, so five rows prove two restarts.
  ASSERT_TRUE(eventually([&] { return rows() >= 5; }, 20000)) << log();
  EXPECT_EQ(collector.stop(SIGTERM), 0) << log();
  const auto s = readShift(store(), "L1", 1);
  const auto texts = rowTexts(*s);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 5),
            (std::vector<std::string>{"1:1", "E66", "1:1", "E66", "1:1"}));
  const std::string text = log();
  EXPECT_NE(text.find("program says: feed warming up"), std::string::npos) << text;
  EXPECT_NE(text.find("ended with status 0"), std::string::npos) << text;
}

TEST_F(Collector, AProgramThatLeavesAChildHoldingItsOutputIsStillRestarted) {
  // The shell exits at once while sleep keeps its output pipe open for 60 seconds. The restart
  // must follow from the exit of the program, since waiting for the pipe to close would exceed the
  // 20 seconds allowed below.
  const std::string command =
      R"(command = ["/bin/sh", "-c", "echo '{\"trend\": 2, \"value\": 4}'; sleep 60 & exit 3"])";
  Child collector =
      startCollector(dir, store(), linesConfig(command), offsetTo(utcSeconds(2026, 5, 14, 8, 0, 0)));
  ASSERT_TRUE(eventually([&] { return rows() >= 3; }, 20000)) << log();
  EXPECT_EQ(collector.stop(SIGTERM, 10000), 0) << log();
  const auto texts = rowTexts(*readShift(store(), "L1", 1));
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
            (std::vector<std::string>{"2:4", "E66", "2:4"}));
  EXPECT_NE(log().find("ended with status 3"), std::string::npos) << log();
}

TEST_F(Collector, RefusesBadStartsWithAMessageAndASecondWriter) {
  struct Case {
    const char* what;
    std::string config;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"a bad key", linesConfig() + "colour = 1\n", 2, "bad.toml:15: trend[2].colour: unknown key"},
      {"no such file", "", 2, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = c.config.empty() ? dir.path("missing.toml") : dir.write("bad.toml", c.config);
    const std::string command = kRecorderProgram + " collect --store '" + store() + "' --config '" + file +
                                "' 2>'" + dir.path("err.txt") + "'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    const std::string err = fileBytes(dir.path("err.txt"));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  Child first = startCollector(dir, store(), linesConfig(), 0, true);
  first.writeLine(R"({"trend":1,"value":1})");
  // The stored row shows that the first collector has the store open before the second one tries.
  ASSERT_TRUE(eventually([&] { return rows() >= 1; })) << log();
  const std::string command = kRecorderProgram + " collect --store '" + store() + "' --config '" +
                              dir.write("c.toml", linesConfig()) + "' </dev/null 2>'" + dir.path("err.txt") +
                              "'";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  EXPECT_NE(fileBytes(dir.path("err.txt")).find("another recorder"), std::string::npos)
      << fileBytes(dir.path("err.txt"));
  EXPECT_TRUE(first.running());
  EXPECT_EQ(first.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace vorel::testing

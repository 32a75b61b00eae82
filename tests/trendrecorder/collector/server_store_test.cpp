// The collector writing a PostgreSQL store: the same workbooks as into a file, read back by the
// control through the server.
#include <gtest/gtest.h>

#include "collector_fixture.h"
#include "pgstore/store_kinds.h"
#include "platform/date.h"

namespace vorel::testing {
namespace {

// Starts a collector three seconds before a shift change, against a PostgreSQL database made for
// the test. One value goes in before the change and one after it, with polling of the store
// between them so that each lands in its intended shift. After a clean stop the two shifts are
// read back directly, and then trendhost reloads the newer one from the same connection string.
TEST(CollectorOnServer, RecordsAndChangesShiftsOnAServerStore) {
  PgServer* server = nullptr;
  VOREL_REQUIRE_PG_SERVER(server);
  const std::string database = server->createDatabase();
  ASSERT_FALSE(database.empty());
  const std::string store = server->conninfo(database);
  ScratchDirectory dir("collector_server_");
  const std::string config = R"(network = "L1"
shifts = ["06:00", "14:00", "22:00"]
time_zone = "Europe/Berlin"
[source]
kind = "lines"
[[trend]]
number = 3
name = "Kraft"
)";
  // Three seconds before 14:00 in Berlin.
  const std::int64_t at = daysFromCivil(2026, 5, 14) * 86400 + 11 * 3600 + 59 * 60 + 57;
  Child collector = startCollector(dir, store, config, offsetTo(at), true);
  collector.writeLine(R"({"counter":10,"trend":3,"value":0.25})");
  // No line is sent here, so the clock alone must bring on the second shift, at 12:00 UTC, which
  // is 14:00 in Berlin.
  ASSERT_TRUE(eventually([&] { return shiftCount(store, "L1") == 2; }))
      << fileBytes(dir.path("collector.log"));
  collector.writeLine(R"({"counter":12,"trend":3,"value":0.5})");
  ASSERT_TRUE(eventually([&] {
    const auto s = readShift(store, "L1", 1);
    return s && s->rows.size() >= 2;
  })) << fileBytes(dir.path("collector.log"));
  EXPECT_EQ(collector.stop(SIGTERM), 0) << fileBytes(dir.path("collector.log"));

  const auto early = readShift(store, "L1", 2);
  const auto late = readShift(store, "L1", 1);
  ASSERT_TRUE(early && late);
  EXPECT_EQ(early->text('t', 8, 2), "06:00:00");
  EXPECT_EQ(early->rows.size(), 1u);
  EXPECT_EQ(late->text('t', 8, 2), "14:00:00");
  EXPECT_EQ(late->integer('d', 7, 10), 10);
  EXPECT_EQ(late->integer('d', 15, 10), 12);
  const HostRun r = dir.runTrendhost(reloadScript(1, 1), {"--store", store}, false, 60);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
  // Trend 3 is at index 2. One entry precedes the two stored rows, and Takte counts from the
  // shift's start counter: 12 - 10 = 2.
  const auto& trend3 = r.state["daten"][2];
  ASSERT_EQ(trend3.size(), 3u) << trend3;
  EXPECT_EQ(trend3[1]["Wert"], 0.25);
  EXPECT_EQ(trend3[2]["Wert"], 0.5);
  EXPECT_EQ(trend3[2]["Takte"], 2);
}

}  // namespace
}  // namespace vorel::testing

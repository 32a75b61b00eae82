// The collector polling a real Modbus TCP server inside the test: register types, a refused
// register, a NaN, a server that answers garbage and one that goes away.
#include <gtest/gtest.h>

#include <sstream>

#include "collector_fixture.h"
#include "platform/date.h"

namespace vorel::testing {
namespace {

std::string modbusConfig(const std::string& url) {
  return R"(network = "L1"
shifts = ["06:00", "14:00", "22:00"]
time_zone = "Europe/Berlin"
max_interval_s = 3600
[source]
kind = "modbus"
url = ")" +
         url + R"("
unit = 1
poll_ms = 50
[counter]
register = 0
type = "uint32"
[[trend]]
number = 1
name = "Drehzahl"
register = 10
scale = 0.1
[[trend]]
number = 2
name = "Druck"
register = 20
type = "float32"
[[trend]]
number = 5
name = "Lage"
register = 30
type = "int16"
)";
}

class ModbusCollector : public ::testing::Test {
 protected:
  std::string store() const { return dir.path("store.db"); }
  std::string log() const { return fileBytes(dir.path("collector.log")); }
  std::vector<std::string> rows() const {
    const auto s = readShift(store(), "L1", 1);
    return s ? rowTexts(*s) : std::vector<std::string>{};
  }
  bool waitFor(const std::string& last) {
    return eventually([&] {
      const auto r = rows();
      return !r.empty() && r.back() == last;
    });
  }
  ScratchDirectory dir{"collector_modbus_"};
};

TEST_F(ModbusCollector, PollsEachTypeAndRecordsErrorsAndLossesAsRows) {
  ModbusServer server;
  server.setUint32(0, 70000);
  server.set(10, 123);
  server.setFloat(20, 2.5f);
  server.set(30, static_cast<std::uint16_t>(-40));
  const std::int64_t at = daysFromCivil(2026, 5, 14) * 86400 + 8 * 3600;
  Child collector = startCollector(dir, store(), modbusConfig(server.url()), offsetTo(at));
  ASSERT_TRUE(waitFor("5:-40")) << log();
  server.setFloat(20, std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(waitFor("2:E57")) << log();
  server.setUint32(0, 70010);
  server.setFloat(20, 2.75f);
  ASSERT_TRUE(waitFor("2:2.75")) << log();
  server.garbage = true;
  ASSERT_TRUE(waitFor("E66")) << log();
  server.garbage = false;
  ASSERT_TRUE(waitFor("5:-40")) << log();  // after the loss every trend is recorded anew
  server.stop();
  ASSERT_TRUE(waitFor("E66")) << log();
  server.start();
  server.set(10, 130);
  ASSERT_TRUE(eventually([&] { return rows().size() >= 12; }, 40000)) << log();
  EXPECT_EQ(collector.stop(SIGTERM), 0) << log();

  const std::vector<std::string> expected = {"1:12.3", "2:2.5", "5:-40", "2:E57", "2:2.75", "E66",  "1:12.3",
                                             "2:2.75", "5:-40", "E66",   "1:13",  "2:2.75", "5:-40"};
  auto got = rows();
  if (got.size() > expected.size()) got.resize(expected.size());
  EXPECT_EQ(got, std::vector<std::string>(expected.begin(), expected.begin() + got.size()));
  ASSERT_GE(got.size(), 12u);
  const auto s = readShift(store(), "L1", 1);
  EXPECT_EQ(asInteger(s->rows[0].counter), 70000);
  EXPECT_EQ(asInteger(s->rows[4].counter), 70010);
  EXPECT_EQ(s->integer('d', 7, 8), 70000);
  EXPECT_EQ(s->text('t', 4, 2), server.url());
  EXPECT_NE(log().find("garbage"), std::string::npos) << log();

  // The control reads the polled values, the counters on its cycle axis and the losses.
  const HostRun r = dir.runTrendhost(reloadScript(1, 1), {"--store", store()}, false, 60);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
  const auto& trend2 = r.state["daten"][1];
  ASSERT_GE(trend2.size(), 6u) << trend2;
  EXPECT_EQ(trend2[0]["Zaehler"], 70000);
  EXPECT_EQ(trend2[1]["Wert"], 2.5);
  EXPECT_EQ(trend2[2]["Status"], 57);
  EXPECT_EQ(trend2[3]["Wert"], 2.75);
  EXPECT_EQ(trend2[3]["Takte"], 10);
  EXPECT_EQ(trend2[4]["Status"], 66);
  EXPECT_EQ(r.state["daten"][4][1]["Wert"], -40);
}

TEST_F(ModbusCollector, AServerThatStopsAnsweringIsLostAndFoundAgain) {
  ModbusServer server;
  server.set(10, 10);
  const std::int64_t at = daysFromCivil(2026, 5, 14) * 86400 + 8 * 3600;
  Child collector = startCollector(dir, store(), modbusConfig(server.url()), offsetTo(at));
  ASSERT_TRUE(waitFor("5:0")) << log();
  server.stalled = true;
  ASSERT_TRUE(waitFor("E66")) << log();
  server.stalled = false;
  server.set(10, 20);
  ASSERT_TRUE(eventually([&] { return rows().size() >= 7; }, 40000)) << log();
  EXPECT_EQ(collector.stop(SIGTERM), 0) << log();
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:1", "2:0", "5:0", "E66", "1:2", "2:0", "5:0"}));
  EXPECT_NE(log().find("timed out"), std::string::npos) << log();
}

TEST_F(ModbusCollector, ARefusedRegisterIsAValueErrorOfItsTrendAlone) {
  ModbusServer server;  // 200 registers: 500 is refused with an exception
  server.set(10, 50);
  std::string config = modbusConfig(server.url());
  config.replace(config.find("register = 30"), 13, "register = 500");
  const std::int64_t at = daysFromCivil(2026, 5, 14) * 86400 + 8 * 3600;
  Child collector = startCollector(dir, store(), config, offsetTo(at));
  ASSERT_TRUE(eventually([&] { return rows().size() >= 3; })) << log();
  server.set(10, 60);
  ASSERT_TRUE(waitFor("1:6")) << log();
  EXPECT_EQ(collector.stop(SIGINT), 0) << log();
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:5", "2:0", "5:E57", "1:6"}));
  EXPECT_NE(log().find("register 500 refused"), std::string::npos) << log();
}

}  // namespace
}  // namespace vorel::testing

// An OPC UA machine end to end: the test server, the collector with its bridge, the store read
// back, and a reload of the control by trendhost.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/shifts_around_now.h"
#include "trendrecorder/collector/collector_fixture.h"

namespace vorel::testing {
namespace {

// Starts a Node OPC UA test server and a collector that subscribes to it, changes values through
// the server's standard input and watches the rows arrive in the store. Data passes through
// several processes, so checks wait with rowArrives, and the first test examines the whole shift
// once the collector has stopped. The counter is set before the values that should carry it. One
// test follows good, bad and interrupted data to the reload by trendhost; the other follows a
// server certificate from refusal to trust.
const std::string kBridgeDir = VOREL_SOURCE_DIR "/tools/opcua-bridge";

// The test server on a loopback port the test picks, driven through its stdin.
class OpcUaServer {
 public:
  // The server counts as ready once its port answers. A failure is recorded with ADD_FAILURE
  // because the ASSERT macros return from the function and cannot stand in a constructor.
  explicit OpcUaServer(const ScratchDirectory& dir, const std::vector<std::string>& options = {})
      : port_(freeLoopbackPort()), pki_(dir.path("server-pki")) {
    std::vector<std::string> argv = {
        VOREL_NODE, kBridgeDir + "/test-server.js", "--port", std::to_string(port_), "--pki", pki_};
    argv.insert(argv.end(), options.begin(), options.end());
    child_ = Child(argv, dir.path("server.log"), true);
    if (!eventually([&] { return portAnswers(port_); }, 30000))
      ADD_FAILURE() << "the OPC UA test server did not start: " << fileBytes(dir.path("server.log"));
  }
  ~OpcUaServer() {
    child_.closeStdin();
    child_.stop(SIGTERM, 5000);
  }
  // The commands take effect in order; a pause lets the server's sampling see each one.
  void send(const std::string& command, int pauseMs = 300) {
    child_.writeLine(command);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  int port_;
  std::string pki_;
  Child child_;
};

// The sourceLines go between the [source] keys and the [counter] table, so they may hold only keys
// of [source], each ended by a newline. Trend numbers and node names run together: trend 3 gets
// the node ns=1;s=Value3.
std::string collectorConfig(const std::string& url, const std::string& sourceLines) {
  std::string c = "network = \"L1\"\nshifts = " + shiftsAroundNow() +
                  "\ntime_zone = \"UTC\"\nmax_interval_s = 3600\n[source]\nkind = \"opcua\"\nurl = \"" + url +
                  "\"\ncycle_event = true\n" + sourceLines +
                  "[counter]\nnode = \"ns=1;s=CycleCounter\"\nsampling_ms = 0\n";
  for (int t = 1; t <= 5; ++t)
    c += "[[trend]]\nnumber = " + std::to_string(t) + "\nname = \"Wert " + std::to_string(t) +
         "\"\nnode = \"ns=1;s=Value" + std::to_string(t) + "\"\nsampling_ms = 0\nmin = 0\nmax = 1000\n";
  return c;
}

// A value error keeps its trend number and has ERROR as the value with code 57. A row error,
// matched below, belongs to no trend: ERROR stands in the counter column and 66 where the trend
// would be.
bool isValueError(const DataRow& r, int trend) {
  return asInteger(r.trend) == trend && asText(r.value) == "ERROR" && asInteger(r.code) == 57;
}
bool isRowError(const DataRow& r) {
  return asText(r.counter) == "ERROR" && asInteger(r.trend) == 66;
}
// The text check keeps an ERROR cell from passing as a number. Comparing doubles with == is exact
// here, since values such as 12.5 and 3.25 have an exact binary form.
bool hasValue(const DataRow& r, int trend, double value) {
  return asInteger(r.trend) == trend && asText(r.value).empty() && asDouble(r.value) == value;
}

class OpcUaCollect : public ::testing::Test {
 protected:
  ScratchDirectory dir{"opcua_collect_"};
  std::string store() const { return dir.path("store.db"); }
  std::string log() const { return fileBytes(dir.path("collector.log")); }
  // Reads the shift from the store anew on each call and gives an empty list while there is no
  // shift to read, so that it can be polled.
  std::vector<DataRow> rows() const {
    const auto s = readShift(store(), "L1", 1);
    return s ? s->rows : std::vector<DataRow>{};
  }
  template <class Match>
  bool rowArrives(Match&& match, int limitMs = 20000) {
    return eventually(
        [&] {
          for (const DataRow& r : rows())
            if (match(r)) return true;
          return false;
        },
        limitMs);
  }
  std::string dump() const {
    std::ostringstream o;
    for (const DataRow& r : rows())
      o << r.stamp << " | " << asInteger(r.counter) << asText(r.counter) << " | " << asInteger(r.trend)
        << " | " << asDouble(r.value) << asText(r.value) << " | " << asInteger(r.code) << "\n";
    return o.str() + "--- collector log:\n" + log();
  }
};

TEST_F(OpcUaCollect, EveryValueQualityAndCounterReachesTheStoreAndTheReload) {
  OpcUaServer server(dir);
  Child collector = startCollector(dir, store(), collectorConfig(server.url(), "security_mode = \"None\"\n"));
  // The initial values of a new subscription: every trend at 0.
  for (int t = 1; t <= 5; ++t)
    ASSERT_TRUE(rowArrives([&](const DataRow& r) { return hasValue(r, t, 0); })) << dump();

  // The counter goes first, with a pause, so that the 12.5 sent next is recorded under 1000.
  server.send("set CycleCounter 1000");
  server.send("set Value1 12.5");
  server.send("set Value2 7 UncertainLastUsableValue");
  server.send("status Value3 BadSensorFailure");
  server.send("set Value4 \"not a number\"");
  server.send("set Value5 [1,2]");
  // The cycle brings the five values and their counter in one message, so trend t gets 20 + t +
  // 0.5 under 1001, such as 23.5 for trend 3.
  server.send(
      R"(cycle {"counter":1001,"values":{"Value1":21.5,"Value2":22.5,"Value3":23.5,"Value4":24.5,"Value5":25.5}})");
  ASSERT_TRUE(rowArrives([](const DataRow& r) { return hasValue(r, 5, 25.5); })) << dump();

  // The server goes away for a while: one row error, and recording resumes by itself.
  server.send("down", 3000);
  server.send("up", 0);
  ASSERT_TRUE(rowArrives(isRowError, 30000)) << dump();
  server.send("set CycleCounter 1002");
  server.send("set Value1 31.5");
  ASSERT_TRUE(rowArrives([](const DataRow& r) { return hasValue(r, 1, 31.5); }, 30000)) << dump();
  EXPECT_EQ(collector.stop(SIGTERM, 10000), 0) << log();

  const std::vector<DataRow> all = rows();
  // The pointer returned leads into all, which must outlive it. The cast gives both returns the
  // same type, as the lambda's return type is deduced.
  const auto find = [&](auto&& match) {
    for (const DataRow& r : all)
      if (match(r)) return &r;
    return static_cast<const DataRow*>(nullptr);
  };
  const DataRow* good = find([](const DataRow& r) { return hasValue(r, 1, 12.5); });
  ASSERT_NE(good, nullptr) << dump();
  EXPECT_EQ(asInteger(good->counter), 1000) << "a sample carries the counter as it stood then";
  EXPECT_NE(find([](const DataRow& r) { return isValueError(r, 2); }), nullptr) << "uncertain\n" << dump();
  EXPECT_NE(find([](const DataRow& r) { return isValueError(r, 3); }), nullptr) << "bad status\n" << dump();
  EXPECT_NE(find([](const DataRow& r) { return isValueError(r, 4); }), nullptr) << "a string\n" << dump();
  EXPECT_NE(find([](const DataRow& r) { return isValueError(r, 5); }), nullptr) << "an array\n" << dump();
  // The cycle: all five trends under one counter.
  for (int t = 1; t <= 5; ++t) {
    const DataRow* c = find([&](const DataRow& r) { return hasValue(r, t, 20 + t + 0.5); });
    ASSERT_NE(c, nullptr) << "trend " << t << "\n" << dump();
    EXPECT_EQ(asInteger(c->counter), 1001) << "trend " << t << "\n" << dump();
  }
  EXPECT_EQ(asInteger(find([](const DataRow& r) { return hasValue(r, 1, 31.5); })->counter), 1002);
  // Values sampled before the last counter change and delivered after it do not set it back.
  EXPECT_EQ(readShift(store(), "L1", 1)->integer('d', 15, 8), 1002) << dump();

  // What a panel shows: the control reloads the running shift over the cycle counter.
  const HostRun host = dir.runTrendhost(reloadScript(2, 1), {"--store", store()}, false, 60);
  ASSERT_EQ(host.status, 0) << host.err;
  EXPECT_TRUE(host.state["reports"].empty()) << host.state["reports"];
  const auto shown = [&](int trend, double value, int counter) {
    for (const auto& d : host.state["daten"][trend - 1])
      if (d["Wert"] == value && d["Zaehler"] == counter) return true;
    return false;
  };
  const auto status = [&](int trend, int code) {
    for (const auto& d : host.state["daten"][trend - 1])
      if (d["Status"] == code) return true;
    return false;
  };
  EXPECT_TRUE(shown(1, 12.5, 1000)) << host.state["daten"][0];
  for (int t = 1; t <= 5; ++t) EXPECT_TRUE(shown(t, 20 + t + 0.5, 1001)) << host.state["daten"][t - 1];
  EXPECT_TRUE(shown(1, 31.5, 1002)) << host.state["daten"][0];
  // Trend 1 was sent no bad value, so the loop starts at 2; its entry for the break in the
  // connection is checked after it.
  for (int t = 2; t <= 5; ++t) EXPECT_TRUE(status(t, 57)) << "trend " << t << host.state["daten"][t - 1];
  EXPECT_TRUE(status(1, 66)) << host.state["daten"][0];
}

TEST_F(OpcUaCollect, AnUntrustedServerIsARowErrorUntilItsCertificateIsTrusted) {
  OpcUaServer server(dir, {"--users"});
  // The default mode, SignAndEncrypt, with a user; the bridge's store beside the collector's.
  Child collector = startCollector(
      dir, store(), collectorConfig(server.url(), "user = \"operator\"\npassword = \"cycle-test\"\n"));
  ASSERT_TRUE(rowArrives(isRowError, 30000)) << dump();
  const std::string pki = store() + ".pki";
  // The error_code overloads report a directory that is not there yet instead of throwing, so
  // polling goes on.
  ASSERT_TRUE(eventually([&] {
    std::error_code ec;
    return std::filesystem::exists(pki + "/rejected", ec) &&
           !std::filesystem::is_empty(pki + "/rejected", ec);
  })) << "the refused server certificate waits in the bridge's store\n"
      << log();
  EXPECT_TRUE(std::filesystem::exists(pki + "/own/certs")) << "the bridge's own certificate beside the store";
  // An operator trusts it; the next attempt takes it.
  std::filesystem::create_directories(pki + "/trusted/certs");
  // The collector keeps running while the certificate is moved, so a later attempt has to find it
  // in the trusted directory without a restart.
  for (const auto& f : std::filesystem::directory_iterator(pki + "/rejected"))
    std::filesystem::rename(f.path(), pki + "/trusted/certs/" + f.path().filename().string());
  // A new connection attempt has to come first, so the limit is 60 seconds; the initial zeros show
  // that the subscription stands.
  for (int t = 1; t <= 5; ++t)
    ASSERT_TRUE(rowArrives([&](const DataRow& r) { return hasValue(r, t, 0); }, 60000)) << dump();
  server.send("set Value3 3.25");
  ASSERT_TRUE(rowArrives([](const DataRow& r) { return hasValue(r, 3, 3.25); })) << dump();
  EXPECT_EQ(collector.stop(SIGTERM, 10000), 0) << log();
  // The password is in the configuration the collector was given, so it could reach the log
  // through a printed setting or command line.
  EXPECT_EQ(log().find("cycle-test"), std::string::npos) << "the password never in the log";
}

}  // namespace
}  // namespace vorel::testing

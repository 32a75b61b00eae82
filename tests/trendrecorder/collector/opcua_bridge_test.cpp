// The collector's side of the OPC UA bridge: what it hands the bridge, and how the bridge's
// lines become rows. A stand-in bridge (a shell script) plays the bridge's part of the contract.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "collector_fixture.h"
#include "platform/date.h"

namespace vorel::testing {
namespace {

// Starts the collector with a shell script in place of the bridge and checks both directions of
// the exchange. The collector writes one line of JSON with the whole configuration to the script's
// standard input, then reads JSON lines from its output and turns them into rows, while the
// script's error output goes to the log. Closing that input is the signal to end, so the scripts
// finish with a cat that blocks until then. The last test checks only that an incomplete
// configuration is refused.
std::string opcuaConfig(const std::string& bridge, const std::string& extra) {
  return R"(network = "L1"
shifts = ["06:00", "14:00", "22:00"]
time_zone = "Europe/Berlin"
max_interval_s = 3600
[source]
kind = "opcua"
url = "opc.tcp://127.0.0.1:48400"
security_mode = "Sign"
user = "operator"
password = "Secret-Word-9"
cycle_event = true
bridge = ["/bin/sh", ")" +
         bridge + R"("]
)" + extra +
         R"(
[counter]
node = "ns=2;s=JobCycleCounter"
sampling_ms = 100
[[trend]]
number = 1
name = "Drehzahl"
node = "ns=2;s=Speed"
deadband = 0.5
[[trend]]
number = 2
name = "Druck"
node = "ns=2;i=1002"
)";
}

// Seven output lines give four rows: the value 5, the uncertain value as an error, the lost
// connection, and 5 again after the return. The garbage line, the line with only a counter and the
// "restored" line add none. The script also saves its arguments and environment, so the password
// can be searched for there.
TEST(OpcUaBridge, GetsItsWholeConfigurationOnStdinAndItsLinesBecomeRows) {
  ScratchDirectory dir("collector_opcua_");
  // The stand-in records what it was given, answers with the lines a bridge writes, and ends
  // when its standard input closes, as the bridge does.
  const std::string bridge = dir.write("bridge.sh", R"(read -r request
printf '%s\n' "$request" > ")" + dir.path("request.json") +
                                                        R"("
printf '%s\n' "$0 $*" > ")" + dir.path("argv.txt") + R"("
env > ")" + dir.path("env.txt") + R"("
echo 'bridge: session open' >&2
echo '{"t":"2026-05-14T10:00:01.000+02:00","counter":77,"trend":1,"value":5,"quality":"good"}'
echo '{"t":"2026-05-14T10:00:01.000+02:00","counter":77,"trend":2,"value":3,"quality":"uncertain"}'
echo 'garbage from the bridge'
echo '{"t":"2026-05-14T10:00:02.000+02:00","counter":78}'
echo '{"t":"2026-05-14T10:00:03.000+02:00","connection":"lost","reason":"BadSessionClosed"}'
echo '{"t":"2026-05-14T10:00:04.000+02:00","connection":"restored"}'
echo '{"t":"2026-05-14T10:00:04.000+02:00","trend":1,"value":5,"quality":"good"}'
cat > /dev/null
)");
  const std::string store = dir.path("store.db");
  // 08:00:05 UTC is 10:00:05 in Berlin, just after the latest stamp the script sends (10:00:04),
  // so its lines lie in the recent past.
  const std::int64_t at = daysFromCivil(2026, 5, 14) * 86400 + 8 * 3600 + 5;
  Child collector = startCollector(dir, store, opcuaConfig(bridge, ""), offsetTo(at));
  const auto rows = [&] {
    const auto s = readShift(store, "L1", 1);
    return s ? s->rows.size() : 0;
  };
  const std::string log = dir.path("collector.log");
  ASSERT_TRUE(eventually([&] { return rows() >= 4; })) << fileBytes(log);
  // The script's closing cat returns only at end of input, so a collector that kept the pipe open
  // would leave it running.
  EXPECT_EQ(collector.stop(SIGTERM, 5000), 0) << "the bridge ends when its input closes\n" << fileBytes(log);

  const auto request = nlohmann::json::parse(fileBytes(dir.path("request.json")));
  EXPECT_EQ(request["url"], "opc.tcp://127.0.0.1:48400");
  EXPECT_EQ(request["security_mode"], "Sign");
  // The configuration does not set this, nor the folder or the time stamp source below, so these
  // checks pin the defaults.
  EXPECT_EQ(request["security_policy"], "Basic256Sha256");
  EXPECT_EQ(request["user"], "operator");
  EXPECT_EQ(request["password"], "Secret-Word-9");
  EXPECT_EQ(request["pki_dir"], store + ".pki") << "beside the store, never in a home folder";
  // Readable, writable and searchable by the owner alone, mode 0700.
  EXPECT_EQ(std::filesystem::status(store + ".pki").permissions(), std::filesystem::perms::owner_all);
  EXPECT_EQ(request["timestamps"], "server");
  EXPECT_EQ(request["cycle_event"], true);
  // Whole objects are compared, so an unexpected extra key fails as well as a missing one.
  EXPECT_EQ(request["counter"], (nlohmann::json{{"node", "ns=2;s=JobCycleCounter"}, {"sampling_ms", 100}}));
  ASSERT_EQ(request["trends"].size(), 2u);
  EXPECT_EQ(request["trends"][0],
            (nlohmann::json{{"number", 1}, {"node", "ns=2;s=Speed"}, {"deadband", 0.5}}));
  // Trend 2 sets no deadband, and the key is left out instead of being sent as zero or null.
  EXPECT_EQ(request["trends"][1], (nlohmann::json{{"number", 2}, {"node", "ns=2;i=1002"}}));
  EXPECT_FALSE(request.contains("certificate"));
  for (const char* file : {"argv.txt", "env.txt", "collector.log"})
    EXPECT_EQ(fileBytes(dir.path(file)).find("Secret-Word-9"), std::string::npos) << file;

  const auto s = readShift(store, "L1", 1);
  ASSERT_EQ(s->rows.size(), 4u);
  // Taken from the line's own "t". The collector's clock started at 10:00:05 and would have given
  // a later time.
  EXPECT_EQ(s->rows[0].stamp, "14.05.2026 10:00:01");  // the server's time stamp
  EXPECT_EQ(asInteger(s->rows[0].counter), 77);
  EXPECT_EQ(asDouble(s->rows[0].value), 5);
  // The uncertain reading carried the number 3, which is not stored. The value cell says ERROR and
  // the code is 57.
  EXPECT_EQ(asText(s->rows[1].value), "ERROR");
  EXPECT_EQ(asInteger(s->rows[1].code), 57);
  // A lost connection marks the counter cell instead of the value cell, and 66 takes the place of
  // the trend number.
  EXPECT_EQ(asText(s->rows[2].counter), "ERROR");
  EXPECT_EQ(asInteger(s->rows[2].trend), 66);
  EXPECT_EQ(asDouble(s->rows[3].value), 5);
  // The last line has no counter of its own. It gets 78 from the counter line sent before the
  // loss, which therefore survives the reconnect.
  EXPECT_EQ(asInteger(s->rows[3].counter), 78);
  EXPECT_EQ(s->integer('d', 15, 8), 78);
  const std::string text = fileBytes(log);
  EXPECT_NE(text.find("OPC UA bridge says: bridge: session open"), std::string::npos) << text;
  // A line that cannot be parsed is logged and skipped, and the lines after it still become rows.
  EXPECT_NE(text.find("is no JSON object"), std::string::npos) << text;
  EXPECT_NE(text.find("marked uncertain"), std::string::npos) << text;
}

// With data changes and cycle events both on, a value sampled before a cycle can arrive after that
// cycle's counter. It keeps its own counter, but the machine's counter stays where the newer cycle
// put it; a counter stamped later than the one in force (a machine's reset) still sets it.
TEST(OpcUaBridge, AValueSampledBeforeTheLastCycleDoesNotSetTheCounterBack) {
  // The two counter lines make no rows. The value 3 is stamped 01.500, before the cycle at 02.000,
  // and keeps its 1001. The value 8 has no counter and must get 1002; if the late value had set
  // the counter back, it would get 1001.
  const std::string cycle = R"(echo '{"t":"2026-05-14T10:00:01.000+02:00","counter":1001}'
echo '{"t":"2026-05-14T10:00:02.000+02:00","counter":1002}'
echo '{"t":"2026-05-14T10:00:02.000+02:00","counter":1002,"trend":1,"value":7,"quality":"good"}'
echo '{"t":"2026-05-14T10:00:01.500+02:00","counter":1001,"trend":2,"value":3,"quality":"good"}'
echo '{"t":"2026-05-14T10:00:03.000+02:00","trend":1,"value":8,"quality":"good"}'
)";
  // The counters are listed one per expected row, in the order of the rows. endCounter is what the
  // shift shows as its last counter.
  struct Case {
    const char* name;
    std::string lines;
    std::vector<std::int64_t> counters;
    std::int64_t endCounter;
  };
  // In the second case the 0 is stamped 04.000, later than the 1002 at 02.000, so it takes effect
  // although it is lower. Trend 1 moves 7, 8, 9, steps larger than its deadband of 0.5, so each
  // value gives a row.
  const Case cases[] = {
      {"older value after a cycle", cycle, {1002, 1001, 1002}, 1002},
      {"then a reset",
       cycle + R"(echo '{"t":"2026-05-14T10:00:04.000+02:00","counter":0}'
echo '{"t":"2026-05-14T10:00:04.000+02:00","trend":1,"value":9,"quality":"good"}'
)",
       {1002, 1001, 1002, 0},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory of its own gives each case an empty store; otherwise the rows of the first case
    // would count in the second.
    ScratchDirectory dir("collector_opcua_");
    const std::string bridge = dir.write("bridge.sh", "read -r request\n" + c.lines + "cat > /dev/null\n");
    const std::string store = dir.path("store.db");
    const std::int64_t at = daysFromCivil(2026, 5, 14) * 86400 + 8 * 3600 + 5;
    Child collector = startCollector(dir, store, opcuaConfig(bridge, ""), offsetTo(at));
    const std::string log = dir.path("collector.log");
    ASSERT_TRUE(eventually([&] {
      const auto s = readShift(store, "L1", 1);
      return s && s->rows.size() >= c.counters.size();
    })) << fileBytes(log);
    EXPECT_EQ(collector.stop(SIGTERM, 5000), 0) << fileBytes(log);
    const auto s = readShift(store, "L1", 1);
    // Must hold before the loop, which indexes the rows by the expected counters.
    ASSERT_EQ(s->rows.size(), c.counters.size()) << fileBytes(log);
    for (std::size_t i = 0; i < c.counters.size(); ++i)
      EXPECT_EQ(asInteger(s->rows[i].counter), c.counters[i]) << "row " << i << ": " << rowText(s->rows[i]);
    EXPECT_EQ(s->integer('d', 15, 8), c.endCounter);
  }
}

// The default folder lies beside the store file, and a store on a server has no such place, so the
// setting becomes mandatory.
TEST(OpcUaBridge, AStoreOnAServerWantsItsCertificateFolderNamed) {
  ScratchDirectory dir("collector_opcua_");
  const std::string config = dir.write("c.toml", opcuaConfig("/bin/true", ""));
  const std::string command = kRecorderProgram +
                              " collect --store 'postgresql://nobody@127.0.0.1:1/x' --config '" + config +
                              "' 2>'" + dir.path("err.txt") + "'";
  // std::system returns a wait status, from which the program's own exit code has to be extracted.
  // The message checked next shows that the configuration was the cause, not a failed connection.
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
  EXPECT_NE(fileBytes(dir.path("err.txt")).find("source.pki_dir: missing"), std::string::npos)
      << fileBytes(dir.path("err.txt"));
}

}  // namespace
}  // namespace vorel::testing

// The configuration file and the shift calendar it describes.
#include <gtest/gtest.h>

#include "config.h"
#include "platform/date.h"
#include "shift_calendar.h"

namespace trendrecorder::collector {
namespace {

const std::string kMqtt = R"(network = "L1"
shifts  = ["06:00", "14:00", "22:00"]
shift_names = ["Frühschicht", "Spätschicht", "Nachtschicht"]
time_zone = "Europe/Berlin"
[source]
kind = "mqtt"
url  = "mqtt://127.0.0.1:1883"
[counter]
topic = "press1/cycles"
[[trend]]
number = 1
name = "Drehzahl"
unit = "1/min"
topic = "press1/speed"
min = 0
max = 100
)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(CollectorConfig, ReadsTheKeysOfEachSourceWithTheirDefaults) {
  const Config mqtt = parseConfig(kMqtt, "c.toml");
  EXPECT_EQ(mqtt.network, "L1");
  ASSERT_EQ(mqtt.shifts.size(), 3u);
  EXPECT_EQ(mqtt.shifts[2].minuteOfDay, 22 * 60);
  EXPECT_EQ(mqtt.shifts[1].name, "Spätschicht");
  EXPECT_EQ(mqtt.source.host, "127.0.0.1");
  EXPECT_EQ(mqtt.source.port, 1883);
  EXPECT_EQ(mqtt.source.qos, 1);
  EXPECT_EQ(mqtt.counter.topic, "press1/cycles");
  ASSERT_EQ(mqtt.trends.size(), 1u);
  EXPECT_EQ(mqtt.trends[0].maxIntervalS, 60);
  EXPECT_EQ(mqtt.trends[0].staleS, 0);
  EXPECT_EQ(mqtt.trends[0].channel.scale, 1);
  EXPECT_FALSE(mqtt.source.tls);
  const Config tls = parseConfig(replaced(kMqtt, "mqtt://127.0.0.1:1883", "mqtts://broker.plant"), "c.toml");
  EXPECT_TRUE(tls.source.tls);
  EXPECT_EQ(tls.source.port, 8883);

  const Config modbus = parseConfig(R"(network = "P2"
shifts = ["00:00"]
max_interval_s = 5
[source]
kind = "modbus"
url = "modbus-tcp://plc.local"
unit = 3
word_order = "low_first"
[counter]
register = 10
[[trend]]
number = 4
name = "Druck"
register = 20
type = "float32"
table = "input"
scale = 0.1
offset = -2
deadband = 0.5
[[trend]]
number = 2
name = "Kraft"
register = 30
stale_s = 3
)",
                                    "m.toml");
  EXPECT_EQ(modbus.source.port, 502);
  EXPECT_EQ(modbus.source.unit, 3);
  EXPECT_EQ(modbus.source.pollMs, 1000);
  EXPECT_TRUE(modbus.source.lowWordFirst);
  EXPECT_EQ(modbus.counter.type, RegisterType::uint32);
  ASSERT_EQ(modbus.trends.size(), 2u);
  EXPECT_EQ(modbus.trends[0].number, 2) << "trends ordered by number";
  EXPECT_EQ(modbus.trends[0].channel.type, RegisterType::uint16);
  EXPECT_EQ(modbus.trends[0].staleS, 3);
  EXPECT_EQ(modbus.trends[1].channel.type, RegisterType::float32);
  EXPECT_EQ(modbus.trends[1].channel.table, RegisterTable::input);
  EXPECT_EQ(modbus.trends[1].channel.offset, -2);
  EXPECT_EQ(modbus.trends[1].maxIntervalS, 5);

  const Config lines = parseConfig(R"(network = "L1"
shifts = ["06:00", "18:00"]
[source]
kind = "lines"
command = ["/usr/bin/machine-feed", "--port", "7"]
[[trend]]
number = 1
name = "A"
)",
                                   "l.toml");
  EXPECT_FALSE(lines.hasCounter);
  EXPECT_EQ(lines.source.command.size(), 3u);

  const Config opcua = parseConfig(R"(network = "L1"
shifts = ["06:00"]
[source]
kind = "opcua"
url = "opc.tcp://10.0.0.5:4840/press"
user = "collector"
password = "pw"
pki_dir = "/var/lib/trend/pki"
cycle_event = true
[counter]
node = "ns=2;s=JobCycleCounter"
[[trend]]
number = 1
name = "A"
node = "ns=2;i=1001"
sampling_ms = 250
)",
                                   "o.toml");
  EXPECT_EQ(opcua.source.opcua.securityMode, "SignAndEncrypt");
  EXPECT_EQ(opcua.source.opcua.securityPolicy, "Basic256Sha256");
  EXPECT_EQ(opcua.source.opcua.timestamps, "server");
  EXPECT_TRUE(opcua.source.opcua.cycleEvent);
  EXPECT_EQ(opcua.trends[0].channel.node, "ns=2;i=1001");
  EXPECT_EQ(*opcua.trends[0].channel.samplingMs, 250);
}

TEST(CollectorConfig, RefusesBadFilesWithFileLineAndKey) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // must stand in the error
  };
  const Case cases[] = {
      {"unknown top key", "colour = 3\n" + kMqtt, "c.toml:1: colour: unknown key"},
      {"unknown key in a trend", replaced(kMqtt, "min = 0", "minimum = 0"),
       "c.toml:15: trend[1].minimum: unknown key"},
      {"modbus key in an MQTT trend", replaced(kMqtt, "min = 0", "register = 3"),
       "trend[1].register: unknown key"},
      {"missing network", replaced(kMqtt, "network = \"L1\"\n", ""), ": network: missing"},
      {"missing counter", replaced(kMqtt, "[counter]\ntopic = \"press1/cycles\"\n", ""), "counter: missing"},
      {"missing trend topic", replaced(kMqtt, "topic = \"press1/speed\"\n", ""), "trend[1].topic: missing"},
      {"no trend", kMqtt.substr(0, kMqtt.find("[[trend]]")), "trend: missing"},
      {"bad scheme", replaced(kMqtt, "mqtt://127.0.0.1:1883", "http://127.0.0.1:1883"),
       "c.toml:7: source.url: wants"},
      {"port out of range", replaced(kMqtt, ":1883", ":70000"), "source.url: wants a port from 1 to 65535"},
      {"password in the URL", replaced(kMqtt, "mqtt://127", "mqtt://u:secret@127"),
       "source.url: wants no user"},
      {"unknown kind", replaced(kMqtt, "kind = \"mqtt\"", "kind = \"profibus\""),
       "source.kind: wants one of"},
      {"wildcard topic", replaced(kMqtt, "press1/speed", "press1/#"), "trend[1].topic: wants one topic"},
      {"unsorted shifts", replaced(kMqtt, "\"06:00\", \"14:00\"", "\"14:00\", \"06:00\""),
       "c.toml:2: shifts: wants the start times in ascending"},
      {"a shift twice", replaced(kMqtt, "\"14:00\"", "\"06:00\""),
       "shifts: wants the start times in ascending"},
      {"impossible time", replaced(kMqtt, "\"22:00\"", "\"24:30\""), "shifts: wants times \"hh:mm\""},
      {"no shifts", replaced(kMqtt, "[\"06:00\", \"14:00\", \"22:00\"]", "[]"), "shifts: wants at least one"},
      {"names do not match", replaced(kMqtt, ", \"Nachtschicht\"", ""),
       "c.toml:3: shift_names: wants one name"},
      {"unknown zone", replaced(kMqtt, "Europe/Berlin", "Europe/Atlantis"),
       "c.toml:4: time_zone: names no zone"},
      {"zone outside the database", replaced(kMqtt, "Europe/Berlin", "../../etc/passwd"),
       "time_zone: names no zone"},
      {"trend number 6", replaced(kMqtt, "number = 1", "number = 6"),
       "c.toml:11: trend[1].number: wants a whole number from 1 to 5"},
      {"min above max", replaced(kMqtt, "max = 100", "max = -1"), "trend[1].max: wants a maximum above"},
      {"text for a number", replaced(kMqtt, "min = 0", "min = \"zero\""), "trend[1].min: wants a number"},
      {"syntax error", replaced(kMqtt, "kind = \"mqtt\"", "kind = mqtt"), "c.toml:6:"},
      {"network with _", replaced(kMqtt, "\"L1\"", "\"L_1\""), "network: wants a name"},
      {"certificates without TLS", replaced(kMqtt, "[counter]", "ca_file = \"ca.pem\"\n[counter]"),
       "c.toml:8: source.ca_file: wants an address \"mqtts://HOST:PORT\""},
      {"a client certificate without its key",
       replaced(kMqtt, "url  = \"mqtt://127.0.0.1:1883\"", "url = \"mqtts://broker\"\ncert_file = \"c.pem\""),
       "source.key_file: wants cert_file and key_file together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      parseConfig(c.text, "c.toml");
      ADD_FAILURE() << "accepted";
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(CollectorConfig, RefusesBadSourceSettingsOfModbusAndOpcUa) {
  const std::string modbus = R"(network = "L1"
shifts = ["06:00"]
[source]
kind = "modbus"
url = "modbus-tcp://127.0.0.1:502"
[counter]
register = 1
[[trend]]
number = 1
name = "A"
register = 2
)";
  const std::string opcua = R"(network = "L1"
shifts = ["06:00"]
[source]
kind = "opcua"
url = "opc.tcp://127.0.0.1:4840"
[counter]
node = "ns=2;s=Counter"
[[trend]]
number = 1
name = "A"
node = "ns=2;s=Value"
)";
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {replaced(modbus, "register = 2", "register = 70000"),
       "trend[1].register: wants a whole number from 0 to 65535"},
      {replaced(modbus, "register = 2", "register = 65535\ntype = \"float32\""), "leaves no room"},
      {replaced(modbus, "register = 1", "register = 1\ntype = \"float32\""), "counter.type: wants"},
      {replaced(modbus, "register = 2", "register = 2\ntype = \"int64\""), "trend[1].type: wants one of"},
      {replaced(modbus, "url = \"modbus-tcp://127.0.0.1:502\"",
                "url = \"modbus-tcp://127.0.0.1:502\"\npoll_ms = 0"),
       "source.poll_ms"},
      {replaced(opcua, "opc.tcp://127.0.0.1:4840", "opc.tcp://127.0.0.1"), "source.url: wants a port"},
      {replaced(opcua, "ns=2;s=Value", "Value"), "trend[1].node: wants \"ns=N;s=NAME\""},
      {replaced(opcua, "ns=2;s=Value", "ns=x;i=5"), "trend[1].node: wants"},
      {replaced(opcua, "ns=2;s=Value", "ns=2;i=12a"), "trend[1].node: wants"},
      {replaced(opcua, "kind = \"opcua\"", "kind = \"opcua\"\nsecurity_mode = \"Encrypt\""),
       "source.security_mode: wants one of"},
      {replaced(opcua, "kind = \"opcua\"",
                "kind = \"opcua\"\nsecurity_mode = \"None\"\nsecurity_policy = \"Basic256Sha256\""),
       "source.security_policy: wants \"None\" exactly"},
      {replaced(opcua, "kind = \"opcua\"", "kind = \"opcua\"\nsecurity_policy = \"Basic128Rsa15\""),
       "source.security_policy: \"Basic128Rsa15\" rests on SHA-1"},
      {replaced(opcua, "kind = \"opcua\"", "kind = \"opcua\"\npassword = \"x\""),
       "source.password: wants a user"},
      {replaced(opcua, "kind = \"opcua\"", "kind = \"opcua\"\ncertificate = \"c.pem\""),
       "wants certificate and private_key together"},
      {replaced(opcua, "kind = \"opcua\"", "kind = \"opcua\"\ntimestamps = \"machine\""),
       "source.timestamps: wants one of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parseConfig(c.text, "c.toml");
      ADD_FAILURE() << "accepted";
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // "None" only where the file says so; written, it is taken.
  const Config none = parseConfig(
      replaced(opcua, "kind = \"opcua\"", "kind = \"opcua\"\nsecurity_mode = \"None\""), "c.toml");
  EXPECT_EQ(none.source.opcua.securityPolicy, "None");
}

// UTC seconds of a moment given in UTC.
std::int64_t utc(int y, int mo, int d, int h, int mi) {
  return (vorel::daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60);
}

TEST(ShiftCalendar, FollowsTheZonesClockThroughBothChangesOfTheYear) {
  useTimeZone("Europe/Berlin");
  const ShiftCalendar calendar({{6 * 60, "F"}, {14 * 60, "S"}, {22 * 60, "N"}});
  struct Case {
    const char* what;
    std::int64_t at;          // UTC seconds
    std::int64_t start, end;  // UTC seconds
    std::int64_t offset;
    const char* name;
  };
  const Case cases[] = {
      {"winter morning", utc(2026, 1, 14, 7, 0), utc(2026, 1, 14, 5, 0), utc(2026, 1, 14, 13, 0), 3600, "F"},
      {"summer night before midnight", utc(2026, 7, 1, 21, 0), utc(2026, 7, 1, 20, 0), utc(2026, 7, 2, 4, 0),
       7200, "N"},
      {"night of the spring change: 7 hours", utc(2026, 3, 29, 2, 0), utc(2026, 3, 28, 21, 0),
       utc(2026, 3, 29, 4, 0), 3600, "N"},
      {"morning after the spring change", utc(2026, 3, 29, 4, 0), utc(2026, 3, 29, 4, 0),
       utc(2026, 3, 29, 12, 0), 7200, "F"},
      {"night of the autumn change: 9 hours", utc(2026, 10, 25, 1, 30), utc(2026, 10, 24, 20, 0),
       utc(2026, 10, 25, 5, 0), 7200, "N"},
      {"the repeated hour", utc(2026, 10, 25, 0, 30), utc(2026, 10, 24, 20, 0), utc(2026, 10, 25, 5, 0), 7200,
       "N"},
      {"morning after the autumn change", utc(2026, 10, 25, 5, 0), utc(2026, 10, 25, 5, 0),
       utc(2026, 10, 25, 13, 0), 3600, "F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShiftSpan s = calendar.shiftAt(c.at * 1000);
    EXPECT_EQ(s.start, c.start * 1000);
    EXPECT_EQ(s.end, c.end * 1000);
    EXPECT_EQ(s.offset, c.offset);
    EXPECT_EQ(s.name, c.name);
  }
  // A start inside the spring gap (02:30) falls where the clock stands after the jump.
  const ShiftCalendar gap({{2 * 60 + 30, ""}, {12 * 60, ""}});
  EXPECT_EQ(gap.shiftAt(utc(2026, 3, 29, 3, 0) * 1000).start, utc(2026, 3, 29, 1, 30) * 1000);
  // One shift a day lasts 23 and 25 hours on the days of the changes.
  const ShiftCalendar daily({{6 * 60, ""}});
  const ShiftSpan spring = daily.shiftAt(utc(2026, 3, 29, 0, 0) * 1000);
  EXPECT_EQ(spring.end - spring.start, 23 * 3600 * 1000);
  const ShiftSpan autumn = daily.shiftAt(utc(2026, 10, 25, 0, 0) * 1000);
  EXPECT_EQ(autumn.end - autumn.start, 25 * 3600 * 1000);
  useTimeZone("");
}

}  // namespace
}  // namespace trendrecorder::collector

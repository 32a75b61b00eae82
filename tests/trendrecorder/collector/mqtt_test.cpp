// The collector against a real Mosquitto broker: values, counters, bad payloads and a broker that
// goes away, checked through the store and through a reload of the control.
#include <gtest/gtest.h>

#include "collector_fixture.h"
#include "platform/date.h"

namespace vorel::testing {
namespace {

// Runs the real collector as a child process against a broker, publishes messages to it and
// compares the rows in its store with exact lists. The collector works on its own time, so each
// step waits for a row count or a log text before the next one changes the scene. The start time
// handed over is 08:00 UTC, which is 10:00 in Berlin in May and so falls in the first shift.
// Stopping or freezing the broker produces the row error E66, while an unusable payload produces
// E57 for its trend.
std::int64_t utcSeconds(int y, int mo, int d, int h, int mi, int s) {
  return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

// The search resumes one character after each hit, so the count only grows with the log. That lets
// a test tell a second ": connected" from the first, which stays in the file.
int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Trend 1 takes the payload itself as its number. Trend 2 picks number and quality out of JSON and
// scales the number: 40 becomes 40 * 2 + 1 = 81. The interval of 3600 s keeps timed repeats out of
// these short runs, so only published changes and failures make rows.
std::string mqttConfig(const std::string& url) {
  return R"(network = "L1"
shifts = ["06:00", "14:00", "22:00"]
shift_names = ["Frühschicht", "Spätschicht", "Nachtschicht"]
time_zone = "Europe/Berlin"
max_interval_s = 3600
[source]
kind = "mqtt"
url = ")" +
         url + R"("
username = "collector"
password = "Secret-Word-7"
[counter]
topic = "press1/cycles"
[[trend]]
number = 1
name = "Drehzahl"
unit = "1/min"
topic = "press1/speed"
min = 0
max = 100
[[trend]]
number = 2
name = "Temperatur"
unit = "°C"
topic = "press1/temp"
json_pointer = "/value"
quality_pointer = "/q"
scale = 2
offset = 1
min = 0
max = 250
)";
}

// GoogleTest builds a new fixture for each test, so store, log and certificates start in a fresh
// scratch directory.
class MqttCollector : public ::testing::Test {
 protected:
  std::string store() const { return dir.path("store.db"); }
  std::string log() const { return fileBytes(dir.path("collector.log")); }
  // A shift that cannot be read yet counts as zero rows, so polling may begin before the collector
  // has written anything.
  std::size_t rows() const {
    const auto s = readShift(store(), "L1", 1);
    return s ? s->rows.size() : 0;
  }
  // Waits for at least n rows, which only orders the steps. A surplus row passes here and is
  // caught by the exact list at the end of a test.
  bool waitRows(std::size_t n) {
    return eventually([&] { return rows() >= n; });
  }
  ScratchDirectory dir{"collector_mqtt_"};
};

TEST_F(MqttCollector, RecordsValuesCountersBadPayloadsAndALostBroker) {
  Broker broker(dir);
  // 10:00 in Berlin on 14 May 2026: the early shift runs from 06:00 to 14:00.
  Child collector =
      startCollector(dir, store(), mqttConfig(broker.url()), offsetTo(utcSeconds(2026, 5, 14, 8, 0, 0)));
  // MQTT does not hand an unretained message to a client that subscribes later, so nothing is
  // published until the log reports the connection.
  ASSERT_TRUE(eventually([&] { return occurrences(log(), ": connected") >= 1; })) << log();
  Publisher pub(broker.port());
  // Sent ahead of the values, because a row carries the counter as it stands and the first row is
  // expected to show 1000.
  pub.publish("press1/cycles", "1000");
  pub.publish("press1/speed", "12.5");
  pub.publish("press1/temp", R"({"value": 40, "q": "good"})");
  ASSERT_TRUE(waitRows(2)) << log();
  pub.publish("press1/cycles", "1003");
  pub.publish("press1/cycles", "x");    // ignored with a logged reason
  pub.publish("press1/speed", "12.5");  // unchanged: no row
  pub.publish("press1/speed", "abc");
  pub.publish("press1/speed", "nan");  // still bad: no second row
  pub.publish("press1/speed", "13");
  // The good 13 ended the earlier error, so this bad value opens a new one and gets its own E57
  // row.
  pub.publish("press1/speed", "inf");
  pub.publish("press1/speed", "14");
  // Digits only, but 70000 of them exceed the payload limit of 65536. The log check further down
  // proves that the size was the reason given.
  pub.publish("press1/speed", std::string(70000, '7'));
  // The pointer /value finds nothing in this object, so trend 2 goes into error although the JSON
  // is valid.
  pub.publish("press1/temp", R"({"other": 40})");
  pub.publish("press1/temp", R"({"value": 41, "q": "bad"})");  // still an error
  pub.publish("press1/temp", R"({"value": 41, "q": "good"})");
  // Two rows from before, then five for trend 1 (E57, 13, E57, 14, E57) and two for trend 2 (E57,
  // 83) make nine.
  ASSERT_TRUE(waitRows(9)) << log();

  broker.stop();
  ASSERT_TRUE(waitRows(10)) << log();
  broker.start();
  ASSERT_TRUE(eventually([&] { return occurrences(log(), ": connected") >= 2; }, 40000)) << log();
  Publisher again(broker.port());
  again.publish("press1/speed", "14");  // the same value, recorded anew after the loss
  ASSERT_TRUE(waitRows(11)) << log();
  // The collector has ended before the store is read for the exact comparison, so no row can be
  // added in between.
  EXPECT_EQ(collector.stop(SIGTERM), 0) << log();

  const auto s = readShift(store(), "L1", 1);
  ASSERT_TRUE(s);
  // Each text is the trend number and its value or error code. E66 has no trend number because it
  // stands for the whole machine. 2:83 is 41 * 2 + 1.
  const std::vector<std::string> expected = {"1:12.5", "2:81",  "1:E57", "1:13", "1:E57", "1:14",
                                             "1:E57",  "2:E57", "2:83",  "E66",  "1:14"};
  EXPECT_EQ(rowTexts(*s), expected);
  // Counters as they stood, the first rows' date, the rest time only.
  EXPECT_EQ(asInteger(s->rows[0].counter), 1000);
  // Row 3 is the 13 of trend 1, the first row after the counter moved to 1003. The unreadable "x"
  // left that count in force.
  EXPECT_EQ(asInteger(s->rows[3].counter), 1003);
  EXPECT_EQ(s->rows[0].stamp.substr(0, 11), "14.05.2026 ");
  EXPECT_EQ(s->rows[1].stamp.size(), 8u);
  // Only the tens of minutes are fixed, since the clock runs on from 10:00:00 while the test
  // works.
  EXPECT_EQ(s->rows[1].stamp.substr(0, 4), "10:0");
  // The header cells a panel reads.
  EXPECT_EQ(s->text('t', 7, 2), "14.05.2026");
  EXPECT_EQ(s->text('t', 7, 3), "DD.MM.YYYY");
  EXPECT_EQ(s->text('t', 8, 2), "06:00:00");
  EXPECT_EQ(s->text('t', 8, 3), "14:00:00");
  EXPECT_EQ(s->integer('t', 9, 2), 12 + 11);
  EXPECT_EQ(s->text('t', 6, 3), "Frühschicht");
  EXPECT_EQ(s->integer('t', 6, 2), 1);
  EXPECT_EQ(s->text('t', 6, 4), "Drehzahl");
  EXPECT_EQ(s->text('d', 5, 9), "Temperatur");
  EXPECT_EQ(s->text('d', 8, 9), "°C");
  EXPECT_EQ(asDouble(s->d.at({10, 9})), 250);
  EXPECT_EQ(s->integer('d', 7, 8), 1000);
  EXPECT_EQ(s->integer('d', 15, 12), 1003);
  EXPECT_EQ(s->text('d', 19, 2).substr(0, 4), "10:0");
  // The log names why, and never the password.
  const std::string text = log();
  EXPECT_NE(text.find("is no number"), std::string::npos) << text;
  EXPECT_NE(text.find("more than 65536"), std::string::npos) << text;
  EXPECT_EQ(text.find("Secret-Word-7"), std::string::npos) << text;

  // The control reads it all back: one shift-start entry, then each row of its trend.
  const HostRun r = dir.runTrendhost(reloadScript(1, 1), {"--store", store()}, false, 60);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.state["reports"].empty()) << r.state["reports"];
  const auto& trend1 = r.state["daten"][0];
  ASSERT_EQ(trend1.size(), 9u) << trend1;  // start, 6 rows of trend 1, the row error, after it
  EXPECT_EQ(trend1[0]["Status"], 68);
  EXPECT_EQ(trend1[0]["Zaehler"], 1000);
  EXPECT_EQ(trend1[1]["Wert"], 12.5);
  // Counted from the shift's first counter: 1000 - 1000 = 0 here, and 1003 - 1000 = 3 for the row
  // with 13.
  EXPECT_EQ(trend1[1]["Takte"], 0);
  EXPECT_EQ(trend1[2]["Status"], 57);
  EXPECT_EQ(trend1[3]["Takte"], 3);
  EXPECT_EQ(trend1[7]["Status"], 66);
  EXPECT_EQ(trend1[8]["Wert"], 14);
  EXPECT_GE(trend1[1]["Sekunden"].get<int>(), 4 * 3600);  // 10:00 is four hours into the shift
  const auto& trend2 = r.state["daten"][1];
  // The start entry, 81, E57, 83 and the row error. The loss of the broker shows up under both
  // trends although the store holds it once.
  ASSERT_EQ(trend2.size(), 5u) << trend2;
  EXPECT_EQ(trend2[1]["Wert"], 81);
}

TEST_F(MqttCollector, ABrokerThatStallsIsLostAndRecordingResumesWhenItAnswers) {
  Broker broker(dir);
  Child collector =
      startCollector(dir, store(), mqttConfig(broker.url()), offsetTo(utcSeconds(2026, 5, 14, 8, 0, 0)));
  ASSERT_TRUE(eventually([&] { return occurrences(log(), ": connected") >= 1; })) << log();
  {
    // The inner scope ends this publisher before the broker is frozen.
    Publisher pub(broker.port());
    pub.publish("press1/speed", "20");
    ASSERT_TRUE(waitRows(1)) << log();
  }
  // SIGSTOP freezes the process but leaves its sockets open, so no closed connection tells the
  // collector about the loss.
  broker.signal(SIGSTOP);
  // The keep-alive (5 s) finds the broker silent.
  const bool lost = waitRows(2);
  // Sent before the result is asserted: a failing ASSERT leaves the test at once, and the broker
  // would stay frozen.
  broker.signal(SIGCONT);
  ASSERT_TRUE(lost) << log();
  ASSERT_TRUE(eventually([&] { return occurrences(log(), ": connected") >= 2; }, 40000)) << log();
  Publisher pub(broker.port());
  pub.publish("press1/speed", "20");
  ASSERT_TRUE(waitRows(3)) << log();
  EXPECT_EQ(collector.stop(SIGTERM), 0) << log();
  const auto s = readShift(store(), "L1", 1);
  EXPECT_EQ(rowTexts(*s), (std::vector<std::string>{"1:20", "E66", "1:20"}));
}

// A certificate authority, and a broker certificate it signed for 127.0.0.1.
bool makeCertificates(const ScratchDirectory& dir, const std::string& name) {
  // The file names start with the given name, so several authorities can share one directory. The
  // && chain stops at the first failing command, and only a complete run returns true. The address
  // goes through an extension file because openssl x509 -req does not by itself carry extensions
  // over from the request.
  const std::string d = dir.path("");
  const std::string commands =
      "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout " + name + "-ca.key -out " + name +
      "-ca.pem -days 2 -subj /CN=" + name + " && openssl req -newkey rsa:2048 -nodes -keyout " + name +
      "-server.key -out " + name +
      "-server.csr -subj /CN=127.0.0.1 && printf 'subjectAltName=IP:127.0.0.1\\n' > " + name +
      ".ext && openssl x509 -req -in " + name + "-server.csr -CA " + name + "-ca.pem -CAkey " + name +
      "-ca.key -CAcreateserial -out " + name + "-server.pem -days 2 -extfile " + name + ".ext";
  // The broker drops to its own user when started as root: it must be able to read them.
  return std::system(
             ("(" + commands + " && chmod 755 . && chmod 644 " + name + "-*) >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(MqttCollector, SpeaksTlsToABrokerWhoseCertificateItChecks) {
  ASSERT_TRUE(makeCertificates(dir, "plant"));
  ASSERT_TRUE(makeCertificates(dir, "stranger"));
  // The broker shows the certificate signed by "plant". The authority "stranger" serves only as
  // the wrong one to trust.
  Broker broker(dir, "cafile " + dir.path("plant-ca.pem") + "\ncertfile " + dir.path("plant-server.pem") +
                         "\nkeyfile " + dir.path("plant-server.key") + "\n");
  const auto config = [&](const std::string& ca) {
    std::string c = mqttConfig("mqtts://127.0.0.1:" + std::to_string(broker.port()));
    // A TOML key belongs to the table header above it, so the line goes in just before [counter]
    // to land in [source].
    c.replace(c.find("[counter]"), 9, "ca_file = \"" + ca + "\"\n[counter]");
    return c;
  };
  {
    // A broker whose certificate another authority signed is never trusted.
    Child collector = startCollector(dir, store(), config(dir.path("stranger-ca.pem")),
                                     offsetTo(utcSeconds(2026, 5, 14, 8, 0, 0)));
    // Either log text counts, as the refused handshake may be reported as a failed connect or as a
    // lost connection.
    ASSERT_TRUE(eventually([&] {
      return log().find("connection lost") != std::string::npos ||
             log().find("cannot connect") != std::string::npos;
    })) << log();
    EXPECT_EQ(log().find(": connected"), std::string::npos) << log();
    EXPECT_EQ(collector.stop(SIGTERM), 0);
  }
  std::filesystem::remove(dir.path("collector.log"));
  Child collector = startCollector(dir, store(), config(dir.path("plant-ca.pem")),
                                   offsetTo(utcSeconds(2026, 5, 14, 8, 0, 0)));
  ASSERT_TRUE(eventually([&] { return occurrences(log(), ": connected") >= 1; })) << log();
  Publisher pub(broker.port(), dir.path("plant-ca.pem"));
  pub.publish("press1/speed", "33");
  // The store is kept from the refused run, which may have left an error row, so only the last row
  // is compared.
  ASSERT_TRUE(eventually([&] {
    const auto s = readShift(store(), "L1", 1);
    return s && !s->rows.empty() && rowTexts(*s).back() == "1:33";
  })) << log();
  EXPECT_EQ(collector.stop(SIGTERM), 0);
}

TEST_F(MqttCollector, KeepsTryingABrokerThatIsNotThereAndStopsOnEachSignal) {
  const int port = freeLoopbackPort();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Child collector = startCollector(dir, store(), mqttConfig("mqtt://127.0.0.1:" + std::to_string(port)),
                                     offsetTo(utcSeconds(2026, 5, 14, 8, 0, 0)));
    ASSERT_TRUE(eventually([&] { return log().find("cannot connect") != std::string::npos; })) << log();
    // Leaves time after the first failed attempt to see that the failure does not end the process.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(collector.running());
    EXPECT_EQ(collector.stop(sig), 0) << log();
  }
  // Three runs in one shift: the one row error of the first, one more for each resumed run.
  const auto s = readShift(store(), "L1", 1);
  ASSERT_TRUE(s);
  // Restarting within the same shift continues that shift and does not open a second one.
  EXPECT_EQ(shiftCount(store(), "L1"), 1);
  EXPECT_EQ(rowTexts(*s), (std::vector<std::string>{"E66", "E66", "E66"}));
}

}  // namespace
}  // namespace vorel::testing

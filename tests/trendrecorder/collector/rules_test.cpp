// What becomes a row, and how payloads, lines and registers become readings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "modbus_source.h"
#include "payload.h"
#include "recording.h"

namespace trendrecorder::collector {
namespace {

// Checks the collector's decisions without a broker, a bridge, a store or a real clock. The
// recording tests feed RecordingRules with samples, ticks, losses and shift changes at times given
// in milliseconds, and the rules append the resulting rows to a vector the test owns. The state
// carries over from call to call, so the order of the calls is part of each test. The table tests
// cover the step before that, where payloads, bridge lines and registers become readings, or are
// turned down with a reason.
std::vector<TrendConfig> twoTrends() {
  TrendConfig a;
  a.number = 1;
  a.name = "A";
  a.deadband = 0.5;
  a.maxIntervalS = 10;
  TrendConfig b;
  b.number = 3;
  b.name = "B";
  b.maxIntervalS = 60;
  b.staleS = 5;
  return {a, b};
}

// Used as failure text. A row reads like [1000 c100 t1 10.000000], with E and the code in place of
// the value for an error.
std::string shown(const std::vector<Row>& rows) {
  std::string s;
  for (const Row& r : rows)
    s += "[" + std::to_string(r.at) + " c" + std::to_string(r.counter) + " t" + std::to_string(r.trend) +
         " " + (r.value ? std::to_string(*r.value) : "E" + std::to_string(r.code)) + "]";
  return s;
}

TEST(RecordingRules, RecordsChangesBeyondTheDeadbandAndRepeatsAtTheLongestInterval) {
  auto trends = twoTrends();
  // Zero turns the silence check off. With 5 s, trend 3, which has no sample until 13000, would
  // add an error row at the tick of 12999.
  trends[1].staleS = 0;
  RecordingRules rules(trends);
  std::vector<Row> rows;
  rules.restored(0);
  rules.setCounter(100);
  rules.sample(1, 10.0, "", 1000, 1000, rows);  // first value: recorded
  // 10.4 is 0.4 away from the recorded 10.0, which the deadband of 0.5 swallows.
  rules.sample(1, 10.4, "", 2000, 2000, rows);  // within the deadband
  // Only 0.2 from the previous sample but 0.6 from the recorded value. Comparing with the last
  // sample would let a slow drift go unrecorded.
  rules.sample(1, 10.6, "", 3000, 3000, rows);  // beyond it, against the recorded 10.0
  // A new counter makes no row by itself; it shows in the next row written.
  rules.setCounter(105);
  rules.sample(1, 10.6, "", 4000, 4000, rows);  // the same value
  // 12999 - 3000 = 9999 ms, one short of the interval. The unchanged sample at 4000 did not
  // restart it.
  rules.tick(12999, rows);                      // not yet 10 s since 3000
  rules.tick(13000, rows);                      // due again, with the counter as it stands
  rules.sample(3, 7.0, "", 13000, 13000, rows);
  rules.sample(3, 7.0001, "", 14000, 14000, rows);  // no deadband: every change counts
  rules.sample(9, 1.0, "", 14000, 14000, rows);     // no such trend
  // Trend 1 gives 10.0, 10.6 and the repeat of 10.6; trend 3 gives 7.0 and 7.0001.
  ASSERT_EQ(rows.size(), 5u) << shown(rows);
  EXPECT_EQ(rows[0].at, 1000);
  EXPECT_EQ(*rows[0].value, 10.0);
  EXPECT_EQ(rows[0].counter, 100);
  EXPECT_EQ(*rows[1].value, 10.6);
  EXPECT_EQ(rows[2].at, 13000);
  EXPECT_EQ(rows[2].counter, 105);
  EXPECT_EQ(rows[3].trend, 3);
  EXPECT_EQ(*rows[4].value, 7.0001);
}

// Trend 1 has a deadband of 0.5 and repeats after 10 s. Trend 3 goes into error after 5 s of
// silence. A single rules object runs through bad values, silence, loss and return, and the row
// count grows from step to step.
TEST(RecordingRules, BadSilentAndLostBecomeErrorRowsOnceAndRecordingResumes) {
  const auto trends = twoTrends();
  RecordingRules rules(trends);
  std::vector<Row> rows;
  rules.restored(0);
  rules.sample(1, 1.0, "", 0, 0, rows);
  rules.sample(1, std::nullopt, "marked bad", 100, 100, rows);  // 57
  rules.sample(1, std::nullopt, "marked bad", 200, 200, rows);  // still bad: no second row
  rules.sample(1, 1.0, "", 300, 300, rows);                     // good again: recorded though unchanged
  ASSERT_EQ(rows.size(), 3u) << shown(rows);
  EXPECT_EQ(rows[1].code, kValueError);
  EXPECT_EQ(rows[1].trend, 1);
  EXPECT_FALSE(rows[1].value);
  EXPECT_EQ(*rows[2].value, 1.0);

  // Trend 3 never answered: after stale_s (5 s) it is a value error, once.
  rules.sample(1, 1.0, "", 5500, 5500, rows);
  // Silence is counted from restored(0), and exactly 5000 ms is not yet too long. The tick at 5001
  // makes the row.
  rules.tick(5000, rows);
  EXPECT_EQ(rows.size(), 3u) << shown(rows);
  rules.tick(5001, rows);
  // Trend 3 is still silent, but its error is already recorded.
  rules.tick(9000, rows);
  ASSERT_EQ(rows.size(), 4u) << shown(rows);
  EXPECT_EQ(rows[3].trend, 3);
  EXPECT_EQ(rows[3].code, kValueError);

  // A lost machine: one row error for all trends, no repeats or stale rows while away.
  rules.lost("broker gone", 10000, rows);
  rules.lost("broker gone", 11000, rows);
  // Far beyond the repeat intervals of 10 s and 60 s, yet a lost connection holds back repeats.
  rules.tick(100000, rows);
  ASSERT_EQ(rows.size(), 5u) << shown(rows);
  // Trend 0 marks an error of the whole row, not of one trend.
  EXPECT_EQ(rows[4].trend, 0);
  EXPECT_EQ(rows[4].code, kConnectionLost);
  EXPECT_FALSE(rules.connected());
  // Back: the first value of each trend is recorded whatever it was before.
  rules.restored(200000);
  rules.sample(1, 1.0, "", 200100, 200100, rows);
  ASSERT_EQ(rows.size(), 6u) << shown(rows);
  EXPECT_EQ(*rows[5].value, 1.0);
  // Lost again after coming back: a second row error.
  rules.lost("again", 300000, rows);
  // The return at 200000 ended the first loss, so this one is reported again, unlike the repeated
  // call at 11000.
  EXPECT_EQ(rows.size(), 7u) << shown(rows);
}

TEST(RecordingRules, ANewShiftOpensWithEachTrendsLatestState) {
  const auto trends = twoTrends();
  RecordingRules rules(trends);
  std::vector<Row> rows;
  rules.restored(0);
  rules.setCounter(42);
  rules.sample(1, 2.5, "", 0, 0, rows);
  rules.sample(3, std::nullopt, "marked bad", 0, 0, rows);
  // Drops the rows of the old shift, so that only what newShift adds is counted.
  rows.clear();
  rules.newShift(60000, rows);
  ASSERT_EQ(rows.size(), 2u) << shown(rows);
  // The carried-over value bears the time of the shift change, not that of its sample at 0.
  EXPECT_EQ(rows[0].at, 60000);
  EXPECT_EQ(*rows[0].value, 2.5);
  EXPECT_EQ(rows[0].counter, 42);
  EXPECT_EQ(rows[1].code, kValueError);
  // While the machine is away the new shift opens with a row error.
  rules.lost("gone", 70000, rows);
  rows.clear();
  rules.newShift(120000, rows);
  // One row stands for both trends, and the last value of trend 1 is not repeated while the
  // machine is away.
  ASSERT_EQ(rows.size(), 1u) << shown(rows);
  EXPECT_EQ(rows[0].code, kConnectionLost);
}

TEST(Payloads, ANumberOrTheNumberAtItsPointerElseABadReadingWithItsReason) {
  // An empty pointer means that the payload itself is the number. An empty quality pointer means
  // that no quality is looked up.
  struct Case {
    std::string payload;
    const char* pointer;
    const char* quality;
    std::optional<double> value;
    Quality expected;
  };
  // Surrounding white space is accepted, but trailing text is not. 1e999 overflows a double and is
  // bad, like nan. JSON pointers count from zero, so /v/x/1 finds the 2 in [1, 2]. A number in
  // quotes is no number. For quality only "good" and true pass; a configured quality that is
  // missing makes the reading bad, even with a usable value.
  const Case cases[] = {
      {"12.5", "", "", 12.5, Quality::good},
      {" -7\n", "", "", -7, Quality::good},
      {"1e3", "", "", 1000, Quality::good},
      {"12.5 bar", "", "", std::nullopt, Quality::bad},
      {"abc", "", "", std::nullopt, Quality::bad},
      {"", "", "", std::nullopt, Quality::bad},
      {"nan", "", "", std::nullopt, Quality::bad},
      {"-inf", "", "", std::nullopt, Quality::bad},
      {"1e999", "", "", std::nullopt, Quality::bad},
      {R"({"value": 3.25})", "/value", "", 3.25, Quality::good},
      {R"({"v": {"x": [1, 2]}})", "/v/x/1", "", 2, Quality::good},
      {R"({"other": 3})", "/value", "", std::nullopt, Quality::bad},
      {R"({"value": "3"})", "/value", "", std::nullopt, Quality::bad},
      {R"({"value": null})", "/value", "", std::nullopt, Quality::bad},
      {R"({"value": true})", "/value", "", std::nullopt, Quality::bad},
      {"{\"value\": 3", "/value", "", std::nullopt, Quality::bad},
      {"[1,2]", "/value", "", std::nullopt, Quality::bad},
      {R"({"value": 3, "q": "good"})", "/value", "/q", 3, Quality::good},
      {R"({"value": 3, "q": true})", "/value", "/q", 3, Quality::good},
      {R"({"value": 3, "q": "uncertain"})", "/value", "/q", std::nullopt, Quality::uncertain},
      {R"({"value": 3, "q": false})", "/value", "/q", std::nullopt, Quality::bad},
      {R"({"value": 3, "q": 192})", "/value", "/q", std::nullopt, Quality::bad},
      {R"({"value": 3})", "/value", "/q", std::nullopt, Quality::bad},
      {std::string(70000, '1'), "", "", std::nullopt, Quality::bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.substr(0, 60));
    const Reading r = readPayload(c.payload, c.pointer, c.quality, 65536);
    EXPECT_EQ(r.quality, c.expected);
    EXPECT_EQ(r.value, c.value);
    // A reading without a value must say why, since the reason is what the log can show.
    if (!r.value) {
      EXPECT_FALSE(r.reason.empty());
    }
  }
  std::string why;
  EXPECT_EQ(readCounter("123456", "", why), 123456);
  EXPECT_EQ(readCounter(R"({"n": 7})", "/n", why), 7);
  // A counter must be a whole number, not negative, and within the integer range; 1e30 is whole
  // but too large for 64 bits.
  for (const char* bad : {"-1", "1.5", "1e30", "x", "nan"}) {
    EXPECT_FALSE(readCounter(bad, "", why)) << bad;
    EXPECT_FALSE(why.empty());
  }
}

TEST(Lines, ParsesSamplesCountersAndConnectionsAndRefusesTheRest) {
  std::string why;
  const auto sample = parseLine(
      R"({"t":"2026-05-14T06:00:01.250+02:00","counter":123456,"trend":1,"value":12.5,"quality":"good"})",
      why);
  ASSERT_TRUE(sample) << why;
  EXPECT_EQ(sample->kind, Event::Kind::sample);
  // 06:00:01.250 at +02:00 is 04:00:01.250 UTC, so both texts must give the same instant,
  // milliseconds included.
  EXPECT_EQ(*sample->at, parseIsoTime("2026-05-14T04:00:01.250Z"));
  EXPECT_EQ(*sample->counter, 123456);
  EXPECT_EQ(sample->trend, 1);
  EXPECT_EQ(*sample->value, 12.5);

  const auto bad = parseLine(R"({"trend":2,"value":null,"quality":"bad","reason":"BadNodeIdUnknown"})", why);
  ASSERT_TRUE(bad) << why;
  EXPECT_EQ(bad->quality, Quality::bad);
  EXPECT_FALSE(bad->value);
  EXPECT_EQ(bad->reason, "BadNodeIdUnknown");
  // Without "t" the time stays empty and is not filled in by the parser.
  EXPECT_FALSE(bad->at);

  const auto uncertain = parseLine(R"({"trend":2,"value":4,"quality":"uncertain"})", why);
  ASSERT_TRUE(uncertain);
  EXPECT_EQ(uncertain->quality, Quality::uncertain);

  // The quality is missing and the value is text. The line is still accepted as a sample, so that
  // the trend can show an error, where a refused line would name no trend.
  const auto noValue = parseLine(R"({"trend":2,"value":"12"})", why);
  ASSERT_TRUE(noValue);
  EXPECT_EQ(noValue->quality, Quality::bad) << "a good sample without a number is a bad one";

  // A counter without a trend is an event of its own kind. With a trend, as in the first line, it
  // belongs to the sample.
  const auto counter = parseLine(R"({"t":"2026-05-14T06:00:01Z","counter":123457})", why);
  ASSERT_TRUE(counter);
  EXPECT_EQ(counter->kind, Event::Kind::counter);

  const auto lost =
      parseLine(R"({"t":"2026-05-14T06:00:01Z","connection":"lost","reason":"session closed"})", why);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->kind, Event::Kind::lost);
  EXPECT_EQ(lost->reason, "session closed");
  EXPECT_EQ(parseLine(R"({"connection":"restored"})", why)->kind, Event::Kind::restored);

  // Refused are text that is no JSON object, a trend that is missing, fractional or 6, an unknown
  // quality or connection word, a negative counter, and a time that does not parse or names 30
  // February.
  for (const char* garbage :
       {"", "hello", "[1,2]", "{\"trend\":6,\"value\":1}", "{\"trend\":1.5,\"value\":1}", "{\"value\":1}",
        "{\"trend\":1,\"value\":1,\"quality\":\"fine\"}", "{\"t\":\"yesterday\",\"trend\":1,\"value\":1}",
        "{\"counter\":-4}", "{\"connection\":\"maybe\"}",
        "{\"trend\":1,\"value\":1,\"t\":\"2026-02-30T00:00:00Z\"}"}) {
    // Cleared in each round, so a reason left over from the line before cannot satisfy the check.
    why.clear();
    EXPECT_FALSE(parseLine(garbage, why)) << garbage;
    EXPECT_FALSE(why.empty()) << garbage;
  }
  EXPECT_EQ(parseIsoTime("1970-01-01T00:00:00Z"), 0);
  // 01:00:00.5 at +01:00 is half a second after the epoch, which gives 500 ms.
  EXPECT_EQ(parseIsoTime("1970-01-01T01:00:00.5+01:00"), 500);
  // Times before 1970 are negative: one second earlier is -1000.
  EXPECT_EQ(parseIsoTime("1969-12-31T23:59:59-00:00"), -1000);
  // A time without Z or an offset is refused, as its instant would be ambiguous.
  EXPECT_FALSE(parseIsoTime("1970-01-01T00:00:00"));
}

TEST(ModbusRegisters, ReadEachTypeInEitherWordOrder) {
  // The words stand in the order of the registers. lowFirst says that the first one holds the low
  // half of a 32-bit value.
  struct Case {
    std::uint16_t words[2];
    RegisterType type;
    bool lowFirst;
    std::optional<double> value;
  };
  // 3.25 is exact in binary, so the float can be compared with the double 3.25 without a
  // tolerance.
  const float pi = 3.25f;
  std::uint32_t piBits = 0;
  // Copies the bit pattern, 0x40500000, which splits into the words 0x4050 and 0x0000.
  std::memcpy(&piBits, &pi, 4);
  const auto hi = static_cast<std::uint16_t>(piBits >> 16), lo = static_cast<std::uint16_t>(piBits & 0xffff);
  // High word first, 1 and 2 give 1 * 65536 + 2 = 65538; the swapped pair with lowFirst gives the
  // same. 65535 read as int16 is -1, and 0xFFFFFFFE as int32 is -2. 4294967295 shows that uint32
  // keeps its full range.
  const Case cases[] = {
      {{65535, 0}, RegisterType::uint16, false, 65535},
      {{65535, 0}, RegisterType::int16, false, -1},
      {{0x0001, 0x0002}, RegisterType::uint32, false, 65538},
      {{0x0002, 0x0001}, RegisterType::uint32, true, 65538},
      {{0xFFFF, 0xFFFE}, RegisterType::int32, false, -2},
      {{0xFFFF, 0xFFFF}, RegisterType::uint32, false, 4294967295.0},
      {{hi, lo}, RegisterType::float32, false, 3.25},
      {{lo, hi}, RegisterType::float32, true, 3.25},
      {{0x7FC0, 0x0000}, RegisterType::float32, false, std::nullopt},  // NaN
      {{0x7F80, 0x0000}, RegisterType::float32, false, std::nullopt},  // infinity
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(registerValue(c.words, c.type, c.lowFirst, why), c.value) << c.words[0] << " " << c.words[1];
    // NaN and infinity are valid float patterns but no usable values, so they come back empty and
    // with a reason.
    if (!c.value) {
      EXPECT_FALSE(why.empty());
    }
  }
}

}  // namespace
}  // namespace trendrecorder::collector

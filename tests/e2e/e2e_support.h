#pragma once
// Shift stores written by the tests and trendhost runs on them, with a time limit so that a hang
// fails the test instead of stopping the suite.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shiftstore/shift_store.h"
#include "support/trendhost_runs.h"

namespace vorel::e2e {

using nlohmann::json;
using testing::fileBytes;
using testing::HostRun;

inline constexpr const char* kNetwork = "L1";
inline constexpr int kTimeoutSeconds = 60;

// One recorded shift: header A1-F12 and data rows of sheet t, the per-trend range of sheet d.
struct RecordedShift {
  std::int32_t number = 1;
  std::string date = "01.03.2024";
  std::string format = "DD.MM.YYYY";
  std::string startTime = "06:00:00";
  std::string endTime = "14:00:00";
  std::optional<StoredValue> b9;                                            // none: the last written data row
  std::array<std::int32_t, 5> startCounters{1000, 2000, 3000, 4000, 5000};  // d!h7-l7
  std::array<std::int32_t, 5> endCounters{1100, 2200, 3300, 4400, 5500};    // d!h15-l15
  StoredValue b19 = std::string("14:00:00");
  std::vector<std::vector<StoredValue>> rows;  // from row 13, columns A to E
};

inline std::vector<StoredValue> dataRow(const std::string& clock, std::int64_t counter, std::int64_t trend,
                                        double value) {
  return {clock, counter, trend, value};
}

inline void writeShift(ShiftStoreWriter& w, const RecordedShift& s, const std::string& network = kNetwork) {
  w.beginTransaction();
  const std::int64_t id = w.workbook(network, s.number);
  w.clearSheet(id, 't');
  w.clearSheet(id, 'd');
  w.setStored(id, 't', 1, 1, std::string("Schicht"));
  w.setStored(id, 't', 6, 2, std::int64_t{s.number});
  w.setStored(id, 't', 7, 2, s.date);
  w.setStored(id, 't', 7, 3, s.format);
  w.setStored(id, 't', 8, 2, s.startTime);
  w.setStored(id, 't', 8, 3, s.endTime);
  w.setStored(id, 't', 9, 2, s.b9 ? *s.b9 : StoredValue(std::int64_t{12} + std::int64_t(s.rows.size())));
  for (int t = 0; t < 5; ++t) {
    w.setStored(id, 'd', 7, 8 + t, std::int64_t{s.startCounters[t]});
    w.setStored(id, 'd', 15, 8 + t, std::int64_t{s.endCounters[t]});
  }
  w.setStored(id, 'd', 19, 2, s.b19);
  for (std::size_t r = 0; r < s.rows.size(); ++r)
    for (std::size_t c = 0; c < s.rows[r].size(); ++c)
      w.setStored(id, 't', 13 + static_cast<std::int32_t>(r), static_cast<std::int32_t>(c + 1), s.rows[r][c]);
  w.commit();
}

// A time of day as the recorder writes it ("hh:mm:ss"), from the seconds after midnight; a
// count outside one day wraps into it, so that the text always has its eight characters.
inline std::string clockText(int seconds) {
  seconds = (seconds % 86400 + 86400) % 86400;
  const auto twoDigits = [](int v) {
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  };
  return twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

// OLE day number of a calendar date and a time of day.
inline double oleDate(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  using namespace std::chrono;
  const auto days = sys_days(year(y) / month(m) / day(d)) - sys_days(year(1899) / December / day(30));
  return static_cast<double>(days.count()) + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

// The settings a reload reads, then Start.
struct ReloadSettings {
  int aufnahmeArt = 1;
  int schichtNummer = 1;
  std::int64_t vorgabeSekTakt = 28800;
  int maxSchichten = 1;
  int vorgabeReferenzTakt = 1;
};

inline std::string startScript(const ReloadSettings& e) {
  std::ostringstream s;
  s << "set NetzwerkBezeichnung \"" << kNetwork << "\"\n"
    << "set SchichtNummer " << e.schichtNummer << "\n"
    << "set AufnahmeArt " << e.aufnahmeArt << "\n"
    << "set VorgabeSekTakt " << e.vorgabeSekTakt << "\n"
    << "set MaxSchichten " << e.maxSchichten << "\n"
    << "set VorgabeReferenzTakt " << e.vorgabeReferenzTakt << "\n"
    << "set ScalaXAnzeigeFaktor 1\n";
  for (int t = 1; t <= 5; ++t)
    s << "set TrendAktiv(" << t << ") True\nset ScalaMin(" << t << ") 0\nset ScalaMax(" << t << ") 100\n";
  return s.str();
}

// A scratch directory per test with its store, removed afterwards.
class Scratch : public testing::ScratchDirectory {
 public:
  Scratch() : ScratchDirectory("voreltrend_e2e_") {}

  std::string store() const { return path("store.db"); }

  void shifts(const std::vector<RecordedShift>& recorded) const {
    ShiftStoreWriter w(store());
    for (const RecordedShift& s : recorded) writeShift(w, s);
  }

  // trendhost on the script against the store (unless `args` name another), state as JSON.
  HostRun run(const std::string& script, std::vector<std::string> args = {}) const {
    if (args.empty()) args = {"--store", store()};
    // Both panel parameters set, so that a clean run makes no report at all.
    for (const char* param : {"parameter<.aufloesung>=1280", "Ch-1.param_client<.arabisch>=False"}) {
      args.push_back("--param");
      args.push_back(param);
    }
    return runTrendhost(script, args, false, kTimeoutSeconds);
  }
};

// The items of the Lesen requests, in call order.
inline std::vector<std::string> itemsRead(const json& state) {
  std::vector<std::string> items;
  for (const json& q : state["requests"])
    if (q["op"] == "Lesen") items.push_back(q["item"]);
  return items;
}

inline std::vector<int> besetztOfEvents(const json& state) {
  std::vector<int> b;
  for (const json& e : state["events"]) b.push_back(e["Besetzt"]);
  return b;
}

inline std::vector<json> reportsOf(const json& state, const std::string& procedure) {
  std::vector<json> found;
  for (const json& r : state["reports"])
    if (r["procedure"] == procedure) found.push_back(r);
  return found;
}

// The first message round at which `ready` holds, found by a run that dumps every round of the
// reload that `script` starts. Rounds shift whenever a step gains or loses a wait, so tests that
// schedule into a reload look their round up instead of hard-coding it.
inline int firstRoundWhere(const Scratch& s, const std::string& script,
                           const std::function<bool(const json&)>& ready, int lastRound = 80) {
  std::string probe;
  for (int i = 1; i <= lastRound; ++i)
    probe += "at " + std::to_string(i) + " dump r" + std::to_string(i) + "\n";
  HostRun r = s.run(probe + script);
  if (!r.state.is_object()) return -1;
  for (int i = 1; i <= lastRound; ++i) {
    const json& snapshot = r.state["snapshots"]["r" + std::to_string(i)];
    if (snapshot.is_object() && ready(snapshot)) return i;
  }
  return -1;
}

inline bool lastRequestIs(const json& snapshot, const std::string& item) {
  const json& q = snapshot["requests"];
  return !q.empty() && q.back()["item"] == item;
}

// A finished run: exit 0, a state, no failed call of the host.
#define E2E_ASSERT_RAN(r)                                                      \
  do {                                                                         \
    ASSERT_FALSE((r).signaled) << "trendhost crashed or hung: " << (r).err;    \
    ASSERT_EQ((r).status, 0) << (r).err;                                       \
    ASSERT_TRUE((r).state.is_object()) << (r).err;                             \
    EXPECT_TRUE((r).state["failedCalls"].empty()) << (r).state["failedCalls"]; \
  } while (0)

}  // namespace vorel::e2e

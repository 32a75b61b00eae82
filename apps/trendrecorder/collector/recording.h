#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config.h"
#include "source.h"

// When a value becomes a row: on a change beyond the trend's deadband, at least every
// max_interval_s, as a value error (57) when the source marks it bad or the channel falls silent
// for longer than stale_s, and as a row error (66) for all trends when the machine is lost.
namespace trendrecorder::collector {

inline constexpr std::int64_t kValueError = 57;
inline constexpr std::int64_t kConnectionLost = 66;

struct Row {
  Millis at = 0;
  std::int64_t counter = 0;
  int trend = 0;                // 0: a row error for all trends
  std::optional<double> value;  // empty: an error row
  std::int64_t code = 0;        // the error code of an error row
  std::string reason;           // for the log only
};

class RecordingRules {
 public:
  explicit RecordingRules(const std::vector<TrendConfig>& trends);

  void setCounter(std::int64_t counter) { counter_ = counter; }
  std::int64_t counter() const { return counter_; }
  bool connected() const { return connected_; }

  // A reading of trend `number` taken at `at`; `now` is the collector's clock.
  void sample(int number, std::optional<double> value, const std::string& reason, Millis at, Millis now,
              std::vector<Row>& out);
  void lost(const std::string& reason, Millis at, std::vector<Row>& out);
  void restored(Millis now);
  // The rules that need no input: the channels that fell silent and the values due again.
  void tick(Millis now, std::vector<Row>& out);
  // A new shift begins at `start`: every trend's latest state opens it, so that the shift's curves
  // start where the machine stands.
  void newShift(Millis start, std::vector<Row>& out);

 private:
  struct State {
    const TrendConfig* config = nullptr;
    bool known = false;  // a reading arrived since the source connected
    std::optional<double> latest;
    std::string latestReason;
    Millis lastInput = 0;
    bool recorded = false;  // a row of this trend stands in the shift since the last loss
    std::optional<double> recordedValue;
    Millis recordedAt = 0;
    bool stale = false;
  };
  void record(State& s, Millis at, Millis now, std::vector<Row>& out);
  State* find(int number);

  std::vector<State> trends_;
  std::int64_t counter_ = 0;
  bool connected_ = false;
  bool lostRecorded_ = false;
};

}  // namespace trendrecorder::collector

/*
 * Decides which samples become rows: changes beyond the deadband, repeats after the longest
 * interval, stale trends, losses and shift starts. Each trend's State holds the latest input apart
 * from what was last recorded, and sample(), tick() and newShift() all write through record(),
 * which keeps the two in step. The methods append to the caller's `out`.
 */
#include "recording.h"

#include <cmath>

namespace trendrecorder::collector {

RecordingRules::RecordingRules(const std::vector<TrendConfig>& trends) {
  for (const TrendConfig& t : trends) {
    State s;
    // Only a pointer is kept, so the caller's vector must outlive this object and not reallocate.
    s.config = &t;
    trends_.push_back(std::move(s));
  }
}

RecordingRules::State* RecordingRules::find(int number) {
  for (State& s : trends_)
    if (s.config->number == number) return &s;
  return nullptr;
}

void RecordingRules::record(State& s, Millis at, Millis now, std::vector<Row>& out) {
  Row r;
  r.at = at;
  r.counter = counter_;
  r.trend = s.config->number;
  r.value = s.latest;
  r.code = s.latest ? 0 : kValueError;
  r.reason = s.latestReason;
  out.push_back(std::move(r));
  s.recorded = true;
  s.recordedValue = s.latest;
  s.recordedAt = now;  // by the collector's clock, whatever time stamp the source gave
}

void RecordingRules::sample(int number, std::optional<double> value, const std::string& reason, Millis at,
                            Millis now, std::vector<Row>& out) {
  State* s = find(number);
  if (s == nullptr) return;
  if (!connected_) restored(now);  // a value proves the machine answers
  s->known = true;
  s->latest = value;
  s->latestReason = value ? std::string() : reason;
  s->lastInput = now;
  s->stale = false;
  // The first sample, or a switch between value and error, always makes a row. Further errors make
  // none here, even with a new reason.
  bool changed = !s->recorded || s->recordedValue.has_value() != value.has_value();
  if (!changed && value) {
    // Measured from the recorded value, not the previous sample, so slow drift adds up: with
    // deadband 0.5 and 10.0 recorded, 10.2 and 10.4 are skipped and 10.6 is written.
    const double delta = std::fabs(*value - *s->recordedValue);
    changed = s->config->deadband > 0 ? delta > s->config->deadband : *value != *s->recordedValue;
  }
  if (changed) record(*s, at, now, out);
}

void RecordingRules::lost(const std::string& reason, Millis at, std::vector<Row>& out) {
  connected_ = false;
  for (State& s : trends_) {
    // Makes the first sample after the loss a row even if its value is unchanged.
    s.recorded = false;
    s.known = false;
    s.latest.reset();
  }
  if (lostRecorded_) return;  // one row error per loss
  Row r;
  r.at = at;
  r.counter = counter_;
  r.code = kConnectionLost;
  r.reason = reason;
  out.push_back(std::move(r));
  lostRecorded_ = true;
}

void RecordingRules::restored(Millis now) {
  if (connected_) return;
  connected_ = true;
  lostRecorded_ = false;
  // Restarts the stale clock, or the time away would count as silence of the trend.
  for (State& s : trends_) s.lastInput = now;
}

void RecordingRules::tick(Millis now, std::vector<Row>& out) {
  if (!connected_) return;
  for (State& s : trends_) {
    const double staleS = s.config->staleS;
    if (staleS > 0 && !s.stale && now - s.lastInput > static_cast<Millis>(staleS * 1000)) {
      // Gives one error row per silence, until sample() clears the flag; the interval check below
      // may then repeat it.
      s.stale = true;
      s.known = true;
      s.latest.reset();
      s.latestReason = "no reading for " + std::to_string(now - s.lastInput) + " ms";
      record(s, now, now, out);
      continue;
    }
    if (s.known && s.recorded && now - s.recordedAt >= static_cast<Millis>(s.config->maxIntervalS * 1000))
      record(s, now, now, out);
  }
}

void RecordingRules::newShift(Millis start, std::vector<Row>& out) {
  for (State& s : trends_) {
    // Cleared for unknown trends too, so that their first sample in the shift is recorded.
    s.recorded = false;
    if (connected_ && s.known) record(s, start, start, out);
  }
  if (!connected_) {
    // The new shift shows from its first row that the machine is away.
    Row r;
    r.at = start;
    r.counter = counter_;
    r.code = kConnectionLost;
    r.reason = "the machine is still away";
    out.push_back(std::move(r));
  }
}

}  // namespace trendrecorder::collector

#include "collect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>

#include "config.h"
#include "lines_source.h"
#include "modbus_source.h"
#include "mqtt_source.h"
#include "pgstore/buffered_writer.h"
#include "pgstore/pg_store.h"
#include "pgstore/store_choice.h"
#include "platform/error.h"
#include "recording.h"
#include "shift_book.h"
#include "shift_calendar.h"
#include "source.h"
#include "writer_claim.h"

namespace trendrecorder::collector {
namespace {

std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};
extern "C" void onStop(int sig) {
  stopSignal = sig;
  stopRequested = true;
}

// How long a stopping collector keeps trying to write what a server outage held back.
constexpr std::chrono::seconds kLastWriteLimit{30};
// The running shift's current time d!b19 follows the clock at least this often.
constexpr Millis kIdleWrite = 1000;

std::unique_ptr<Source> makeSource(Config& config, const CollectOptions& options) {
  switch (config.source.kind) {
    case SourceKind::mqtt:
      return std::make_unique<MqttSource>(config);
    case SourceKind::modbus:
      return std::make_unique<ModbusSource>(config);
    case SourceKind::lines:
      return std::make_unique<LinesSource>(config.source.command, std::string(),
                                           config.source.command.empty() ? "standard input" : "program");
    case SourceKind::opcua: {
      OpcUaConfig& o = config.source.opcua;
      if (o.pkiDir.empty()) {
        // The bridge's own certificates live beside the store, never in a home folder.
        if (vorel::namesServerStore(options.store))
          throw ConfigError(config.file +
                            ": source.pki_dir: missing (a server store has no folder beside it)");
        o.pkiDir = std::filesystem::absolute(options.store).string() + ".pki";
      }
      // The bridge's private keys live there: only the collector's user may enter.
      std::error_code ec;
      if (std::filesystem::create_directories(o.pkiDir, ec))
        std::filesystem::permissions(o.pkiDir, std::filesystem::perms::owner_all, ec);
      return std::make_unique<LinesSource>(opcuaBridgeCommand(config, options.program),
                                           opcuaBridgeRequest(config), "OPC UA bridge");
    }
  }
  return nullptr;
}

std::string codeText(const Row& r) {
  return r.trend == 0 ? "row error " + std::to_string(r.code)
                      : "trend " + std::to_string(r.trend) + ": value error " + std::to_string(r.code);
}

// A file store has one writer at a time; a server store settles that itself.
std::optional<WriterClaim> claimFileStore(const std::string& store) {
  if (vorel::namesServerStore(store)) return std::nullopt;
  std::string why;
  std::optional<WriterClaim> claim = WriterClaim::take(store, why);
  if (!claim) throw vorel::RuntimeError(vorel::kStoreCallFailed, why);
  return claim;
}

void installStopHandlers() {
  struct sigaction action {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

// The recording loop's state: what the source reported, turned into rows of the running shift.
class Recorder {
 public:
  Recorder(const Config& config, vorel::StoreWriter& writer, Millis clockOffset)
      : offset_(clockOffset), calendar_(config.shifts), book_(writer, config), rules_(config.trends) {
    counter_ = book_.open(calendar_, now());
    if (counter_) rules_.setCounter(*counter_);
  }

  std::int64_t serial() const { return book_.serial(); }

  // Records until a stop is asked for and the events queued before it are recorded.
  void run(Source& source) {
    source.start(queue_);
    latest_ = now();
    for (;;) {
      if (stopRequested.load() && !draining_) {
        source.stop();  // the events it queued before stopping are still recorded
        draining_ = true;
      }
      std::vector<Event> events = queue_.takeAll(std::chrono::milliseconds(draining_ ? 0 : 100));
      const Millis t = now();
      if (t < latest_ - 2000)
        logLine("the clock went back by " + std::to_string((latest_ - t) / 1000) + " s");
      latest_ = t;
      changeShifts(t);
      const std::size_t before = pending_.size();
      for (Event& e : events) apply(e, t);
      if (!draining_) rules_.tick(t, pending_);
      logRefusedValues(before);
      if (const std::size_t dropped = queue_.dropped())
        logLine(std::to_string(dropped) + " readings dropped: the store cannot keep up");
      if (!pending_.empty() || t - lastWrite_ >= kIdleWrite) writePending(t);
      if (draining_ && events.empty()) break;
    }
  }

  // The last write and the closing account; answers the exit status.
  int finish(vorel::StoreWriter& writer) {
    writePending(now());
    logLine("stopped" +
            std::string(stopSignal == SIGHUP   ? " on SIGHUP"
                        : stopSignal == SIGINT ? " on SIGINT"
                                               : "") +
            ": " + std::to_string(written_) + " rows, " + std::to_string(changes_) + " shift change" +
            (changes_ == 1 ? "" : "s"));
    int status = 0;
    if (!pending_.empty()) {
      logLine(std::to_string(pending_.size()) + " rows could not be written");
      status = 1;
    }
    if (auto* server = dynamic_cast<vorel::BufferedServerWriter*>(&writer);
        server != nullptr && !server->drain(kLastWriteLimit)) {
      logLine("server \"" + server->serverName() + "\" cannot be reached; " +
              std::to_string(server->pendingSteps()) + " transaction(s) recorded but not written");
      status = 1;
    }
    return status;
  }

 private:
  Millis now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           offset_;
  }

  void writePending(Millis at) {
    try {
      book_.write(pending_, at, counter_);
      written_ += pending_.size();
      pending_.clear();
      lastWrite_ = at;
    } catch (const vorel::RuntimeError& e) {
      // Rows stay pending and are written with the next attempt; nothing recorded is dropped.
      if (at - lastFailure_ > 10000) logLine("cannot write the store, trying again: " + e.description());
      lastFailure_ = at;
    }
  }

  // A shift begins only once the rows of the one before are written.
  void changeShifts(Millis t) {
    while (t >= book_.shift().end) {
      if (!pending_.empty()) writePending(t);
      if (!pending_.empty()) break;
      try {
        const ShiftSpan next = calendar_.shiftAt(t);
        book_.change(next, counter_);
        ++changes_;
        logLine("shift change: shift " + std::to_string(book_.serial()) + " began");
        rules_.newShift(next.start, pending_);
      } catch (const vorel::RuntimeError& e) {
        if (t - lastFailure_ > 10000) logLine("cannot change the shift, trying again: " + e.description());
        lastFailure_ = t;
        break;
      }
    }
  }

  void apply(Event& e, Millis t) {
    const Millis at = e.at.value_or(t);
    // A reading taken before the counter in force was stamped (a value sampled in one cycle and
    // delivered after the next cycle's counter) keeps its own counter for its row only.
    const bool older = e.counter && counter_ && *e.counter < *counter_ && at < counterAt_;
    if (older) {
      rules_.setCounter(*e.counter);
    } else if (e.counter) {
      noteCounter(*e.counter, at);
    }
    applyKind(e, at, t);
    if (older) rules_.setCounter(*counter_);
  }

  void applyKind(const Event& e, Millis at, Millis t) {
    switch (e.kind) {
      case Event::Kind::counter:
        break;
      case Event::Kind::sample:
        rules_.sample(e.trend, e.quality == Quality::good ? e.value : std::nullopt, e.reason, at, t,
                      pending_);
        break;
      case Event::Kind::lost:
        // A new session's first counter stands, whatever time stamp the one before it had.
        counterAt_ = std::numeric_limits<Millis>::min();
        rules_.lost(e.reason.empty() ? "connection lost" : e.reason, at, pending_);
        break;
      case Event::Kind::restored:
        rules_.restored(t);
        break;
      case Event::Kind::ended:
        stopRequested = true;
        break;
    }
  }

  void noteCounter(std::int64_t counter, Millis at) {
    if (counter > INT32_MAX && !(counter_ && *counter_ > INT32_MAX))
      logLine("the cycle counter " + std::to_string(counter) +
              " is beyond 2147483647, the largest a panel reads; its rows' counters will not be read");
    counter_ = counter;
    counterAt_ = std::max(counterAt_, at);
    rules_.setCounter(counter);
    book_.noteCounter(counter);
  }

  void logRefusedValues(std::size_t from) const {
    for (std::size_t i = from; i < pending_.size(); ++i)
      if (!pending_[i].value && !pending_[i].reason.empty())
        logLine(codeText(pending_[i]) + ": " + pending_[i].reason);
  }

  const Millis offset_;
  const ShiftCalendar calendar_;
  ShiftBook book_;
  std::optional<std::int64_t> counter_;
  Millis counterAt_ = std::numeric_limits<Millis>::min();  // the latest time stamp a counter came with
  RecordingRules rules_;
  EventQueue queue_;
  std::vector<Row> pending_;  // rows not yet written: kept through store failures
  Millis lastWrite_ = 0, lastFailure_ = 0, latest_ = 0;
  int changes_ = 0;
  std::size_t written_ = 0;
  bool draining_ = false;  // the source is stopped; what it queued is still being recorded
};

}  // namespace

int collect(const CollectOptions& options) {
  Config config = loadConfig(options.config);
  useTimeZone(config.timeZone);
  std::unique_ptr<Source> source = makeSource(config, options);
  const std::optional<WriterClaim> claim = claimFileStore(options.store);
  const auto writer = vorel::openStoreWriter(options.store, /*keepThroughOutages=*/true);
  {
    std::string why;
    if (!writer->claimNetwork(config.network, why)) throw vorel::RuntimeError(vorel::kStoreCallFailed, why);
  }
  installStopHandlers();

  Recorder recorder(config, *writer, static_cast<Millis>(options.clockOffsetS * 1000));
  logLine("recording network " + config.network + " from " + describeSource(config.source) + " into " +
          vorel::describeStore(options.store) + ", shift " + std::to_string(recorder.serial()) + " running");
  recorder.run(*source);
  return recorder.finish(*writer);
}

}  // namespace trendrecorder::collector

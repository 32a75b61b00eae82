#include "collect.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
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

}  // namespace

int collect(const CollectOptions& options) {
  Config config = loadConfig(options.config);
  useTimeZone(config.timeZone);
  const Millis offset = static_cast<Millis>(options.clockOffsetS * 1000);
  const auto now = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           offset;
  };
  std::unique_ptr<Source> source = makeSource(config, options);

  std::optional<WriterClaim> claim;
  if (!vorel::namesServerStore(options.store)) {
    std::string why;
    claim = WriterClaim::take(options.store, why);
    if (!claim) throw vorel::RuntimeError(vorel::kStoreCallFailed, why);
  }
  const auto writer = vorel::openStoreWriter(options.store, /*keepThroughOutages=*/true);
  {
    std::string why;
    if (!writer->claimNetwork(config.network, why)) throw vorel::RuntimeError(vorel::kStoreCallFailed, why);
  }

  struct sigaction action {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  const ShiftCalendar calendar(config.shifts);
  ShiftBook book(*writer, config);
  std::optional<std::int64_t> counter = book.open(calendar, now());
  RecordingRules rules(config.trends);
  if (counter) rules.setCounter(*counter);
  logLine("recording network " + config.network + " from " + describeSource(config.source) + " into " +
          vorel::describeStore(options.store) + ", shift " + std::to_string(book.serial()) + " running");

  EventQueue queue;
  source->start(queue);
  std::vector<Row> pending;
  Millis lastWrite = 0, lastFailure = 0, latest = now();
  int changes = 0;
  std::size_t written = 0;
  const auto writePending = [&](Millis at) {
    try {
      book.write(pending, at, counter);
      written += pending.size();
      pending.clear();
      lastWrite = at;
    } catch (const vorel::RuntimeError& e) {
      // Rows stay pending and are written with the next attempt; nothing recorded is dropped.
      if (at - lastFailure > 10000) logLine("cannot write the store, trying again: " + e.description());
      lastFailure = at;
    }
  };
  bool draining = false;
  for (;;) {
    const bool stopping = stopRequested.load();
    if (stopping && !draining) {
      source->stop();  // the events it queued before stopping are still recorded
      draining = true;
    }
    std::vector<Event> events = queue.takeAll(std::chrono::milliseconds(draining ? 0 : 100));
    const Millis t = now();
    if (t < latest - 2000) logLine("the clock went back by " + std::to_string((latest - t) / 1000) + " s");
    latest = t;
    while (t >= book.shift().end) {
      if (!pending.empty()) writePending(t);
      if (!pending.empty()) break;
      try {
        const ShiftSpan next = calendar.shiftAt(t);
        book.change(next, counter);
        ++changes;
        logLine("shift change: shift " + std::to_string(book.serial()) + " began");
        rules.newShift(next.start, pending);
      } catch (const vorel::RuntimeError& e) {
        if (t - lastFailure > 10000) logLine("cannot change the shift, trying again: " + e.description());
        lastFailure = t;
        break;
      }
    }
    const std::size_t before = pending.size();
    for (Event& e : events) {
      const Millis at = e.at.value_or(t);
      if (e.counter) {
        if (*e.counter > INT32_MAX && !(counter && *counter > INT32_MAX))
          logLine("the cycle counter " + std::to_string(*e.counter) +
                  " is beyond 2147483647, the largest a panel reads; its rows' counters will not be read");
        counter = e.counter;
        rules.setCounter(*e.counter);
        book.noteCounter(*e.counter);
      }
      switch (e.kind) {
        case Event::Kind::counter:
          break;
        case Event::Kind::sample:
          rules.sample(e.trend, e.quality == Quality::good ? e.value : std::nullopt, e.reason, at, t,
                       pending);
          break;
        case Event::Kind::lost:
          rules.lost(e.reason.empty() ? "connection lost" : e.reason, at, pending);
          break;
        case Event::Kind::restored:
          rules.restored(t);
          break;
        case Event::Kind::ended:
          stopRequested = true;
          break;
      }
    }
    if (!draining) rules.tick(t, pending);
    for (std::size_t i = before; i < pending.size(); ++i)
      if (!pending[i].value && !pending[i].reason.empty())
        logLine(codeText(pending[i]) + ": " + pending[i].reason);
    if (const std::size_t dropped = queue.dropped())
      logLine(std::to_string(dropped) + " readings dropped: the store cannot keep up");
    if (!pending.empty() || t - lastWrite >= kIdleWrite) writePending(t);
    if (draining && events.empty()) break;
  }
  writePending(now());
  logLine("stopped" +
          std::string(stopSignal == SIGHUP   ? " on SIGHUP"
                      : stopSignal == SIGINT ? " on SIGINT"
                                             : "") +
          ": " + std::to_string(written) + " rows, " + std::to_string(changes) + " shift change" +
          (changes == 1 ? "" : "s"));
  int status = 0;
  if (!pending.empty()) {
    logLine(std::to_string(pending.size()) + " rows could not be written");
    status = 1;
  }
  if (auto* server = dynamic_cast<vorel::BufferedServerWriter*>(writer.get());
      server != nullptr && !server->drain(kLastWriteLimit)) {
    logLine("server \"" + server->serverName() + "\" cannot be reached; " +
            std::to_string(server->pendingSteps()) + " transaction(s) recorded but not written");
    status = 1;
  }
  return status;
}

}  // namespace trendrecorder::collector

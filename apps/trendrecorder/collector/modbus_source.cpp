#include "modbus_source.h"

#include <modbus.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

namespace trendrecorder::collector {

int registerCount(RegisterType type) {
  return type == RegisterType::uint16 || type == RegisterType::int16 ? 1 : 2;
}

std::optional<double> registerValue(const std::uint16_t* words, RegisterType type, bool lowWordFirst,
                                    std::string& why) {
  const std::uint32_t both =
      lowWordFirst ? (std::uint32_t{words[1]} << 16) | words[0] : (std::uint32_t{words[0]} << 16) | words[1];
  switch (type) {
    case RegisterType::uint16:
      return static_cast<double>(words[0]);
    case RegisterType::int16:
      return static_cast<double>(static_cast<std::int16_t>(words[0]));
    case RegisterType::uint32:
      return static_cast<double>(both);
    case RegisterType::int32:
      return static_cast<double>(static_cast<std::int32_t>(both));
    case RegisterType::float32: {
      const float f = std::bit_cast<float>(both);
      if (!std::isfinite(f)) {
        why = std::isnan(f) ? "the register holds NaN" : "the register holds an infinity";
        return std::nullopt;
      }
      return static_cast<double>(f);
    }
  }
  return std::nullopt;
}

void ModbusSource::start(EventQueue& queue) {
  queue_ = &queue;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void ModbusSource::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

namespace {

// Errors that concern one request, not the connection: the server is there and says no.
bool isException(int err) {
  return err == EMBXILFUN || err == EMBXILADD || err == EMBXILVAL || err == EMBXSFAIL || err == EMBXGPATH ||
         err == EMBXGTAR || err == EMBXSBUSY;
}

}  // namespace

void ModbusSource::run() {
  const SourceConfig& src = config_.source;
  Backoff backoff;
  bool lossReported = false;
  const auto reportLoss = [&](const std::string& reason) {
    if (lossReported) return;
    lossReported = true;
    logLine("Modbus server " + src.url + ": " + reason);
    Event e;
    e.kind = Event::Kind::lost;
    e.reason = reason;
    queue_->push(std::move(e));
  };
  const auto sleepFor = [&](std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!stopping_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
          std::chrono::milliseconds(50),
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now() +
                                                                std::chrono::milliseconds(1))));
  };
  while (!stopping_) {
    modbus_t* ctx = modbus_new_tcp_pi(src.host.c_str(), std::to_string(src.port).c_str());
    if (ctx == nullptr) {
      reportLoss(std::string("cannot make a Modbus client: ") + modbus_strerror(errno));
      sleepFor(backoff.next());
      continue;
    }
    modbus_set_slave(ctx, src.unit);
    // A stalled server costs at most this long per request before it counts as lost.
    modbus_set_response_timeout(ctx, 1, 0);
    modbus_set_byte_timeout(ctx, 0, 500000);
    if (modbus_connect(ctx) != 0) {
      reportLoss(std::string("cannot connect: ") + modbus_strerror(errno));
      modbus_free(ctx);
      sleepFor(backoff.next());
      continue;
    }
    bool announced = false;
    std::string lossReason;
    const auto connectedAt = std::chrono::steady_clock::now();
    auto nextPoll = std::chrono::steady_clock::now();
    while (!stopping_ && lossReason.empty()) {
      std::uint16_t words[2] = {0, 0};
      // Answers 1 for a value, 0 for a refused request, -1 for a lost connection.
      const auto readRegisters = [&](const Channel& c) {
        const int count = registerCount(c.type);
        const int got = c.table == RegisterTable::input
                            ? modbus_read_input_registers(ctx, c.address, count, words)
                            : modbus_read_registers(ctx, c.address, count, words);
        if (got == count) return 1;
        if (got >= 0) {
          errno = EMBBADDATA;
          lossReason = "the server answered garbage";
          return -1;
        }
        if (isException(errno)) return 0;
        const bool garbled = errno == EMBBADDATA || errno == EMBBADCRC || errno == EMBBADEXC ||
                             errno == EMBUNKEXC || errno == EMBMDATA || errno == EMBBADSLAVE;
        lossReason = std::string(garbled ? "the server answered garbage: " : "connection lost: ") +
                     modbus_strerror(errno);
        return -1;
      };
      std::vector<Event> events;
      if (config_.hasCounter) {
        const int r = readRegisters(config_.counter);
        std::string why;
        if (r == 1) {
          const auto v = registerValue(words, config_.counter.type, src.lowWordFirst, why);
          if (v && *v >= 0) {
            Event e;
            e.kind = Event::Kind::counter;
            e.counter = static_cast<std::int64_t>(*v);
            events.push_back(std::move(e));
          } else {
            logLine("counter register " + std::to_string(config_.counter.address) +
                    " ignored: " + (why.empty() ? "a negative counter" : why));
          }
        } else if (r == 0) {
          logLine("counter register " + std::to_string(config_.counter.address) +
                  " refused: " + modbus_strerror(errno));
        }
      }
      for (const TrendConfig& t : config_.trends) {
        if (!lossReason.empty()) break;
        const int r = readRegisters(t.channel);
        if (r < 0) break;
        Event e;
        e.kind = Event::Kind::sample;
        e.trend = t.number;
        if (r == 0) {
          e.reason = std::string("register ") + std::to_string(t.channel.address) +
                     " refused: " + modbus_strerror(errno);
        } else if (const auto v = registerValue(words, t.channel.type, src.lowWordFirst, e.reason)) {
          const double scaled = *v * t.channel.scale + t.channel.offset;
          if (std::isfinite(scaled)) {
            e.value = scaled;
          } else {
            e.reason = "the scaled value is not finite";
          }
        }
        e.quality = e.value ? Quality::good : Quality::bad;
        events.push_back(std::move(e));
      }
      if (!lossReason.empty()) break;
      if (!announced) {
        announced = true;
        lossReported = false;
        logLine("Modbus server " + src.url + ": connected");
        Event e;
        e.kind = Event::Kind::restored;
        queue_->push(std::move(e));
      }
      for (Event& e : events) queue_->push(std::move(e));
      nextPoll += std::chrono::milliseconds(src.pollMs);
      const auto now = std::chrono::steady_clock::now();
      if (nextPoll < now) nextPoll = now;  // a slow server is polled as fast as it answers
      sleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll - now));
    }
    modbus_close(ctx);
    modbus_free(ctx);
    if (stopping_) break;
    if (std::chrono::steady_clock::now() - connectedAt > std::chrono::seconds(10)) backoff.reset();
    reportLoss(lossReason);
    sleepFor(backoff.next());
  }
}

}  // namespace trendrecorder::collector

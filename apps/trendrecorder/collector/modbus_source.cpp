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

// What the polling thread's steps share: the queue it reports to and whether a loss is reported.
struct Link {
  const Config& config;
  EventQueue& queue;
  const std::atomic<bool>& stopping;
  bool lossReported = false;

  // A loss is reported once until the server answers again.
  void reportLoss(const std::string& reason) {
    if (lossReported) return;
    lossReported = true;
    logLine("Modbus server " + config.source.url + ": " + reason);
    Event e;
    e.kind = Event::Kind::lost;
    e.reason = reason;
    queue.push(std::move(e));
  }

  void reportConnected() {
    lossReported = false;
    logLine("Modbus server " + config.source.url + ": connected");
    Event e;
    e.kind = Event::Kind::restored;
    queue.push(std::move(e));
  }

  // Sleeps in short steps so that a stop is not kept waiting.
  void sleepFor(std::chrono::milliseconds wait) const {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!stopping && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
          std::chrono::milliseconds(50),
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now() +
                                                                std::chrono::milliseconds(1))));
  }
};

// One round of reading the counter's and the trends' registers over one connection.
class Poller {
 public:
  Poller(modbus_t* ctx, const Config& config) : ctx_(ctx), config_(config) {}

  // Empty where the connection is lost; lossReason() then says why.
  std::vector<Event> poll() {
    std::vector<Event> events;
    words_[0] = words_[1] = 0;
    if (config_.hasCounter) readCounter(events);
    for (const TrendConfig& t : config_.trends) {
      if (!lossReason_.empty()) break;
      const int r = read(t.channel);
      if (r < 0) break;
      events.push_back(sample(t, r));
    }
    if (!lossReason_.empty()) events.clear();
    return events;
  }

  const std::string& lossReason() const { return lossReason_; }

 private:
  // Answers 1 for a value, 0 for a refused request, -1 for a lost connection.
  int read(const Channel& c) {
    const int count = registerCount(c.type);
    const int got = c.table == RegisterTable::input
                        ? modbus_read_input_registers(ctx_, c.address, count, words_)
                        : modbus_read_registers(ctx_, c.address, count, words_);
    if (got == count) return 1;
    if (got >= 0) {
      errno = EMBBADDATA;
      lossReason_ = "the server answered garbage";
      return -1;
    }
    if (isException(errno)) return 0;
    const bool garbled = errno == EMBBADDATA || errno == EMBBADCRC || errno == EMBBADEXC ||
                         errno == EMBUNKEXC || errno == EMBMDATA || errno == EMBBADSLAVE;
    lossReason_ =
        std::string(garbled ? "the server answered garbage: " : "connection lost: ") + modbus_strerror(errno);
    return -1;
  }

  void readCounter(std::vector<Event>& events) {
    const int r = read(config_.counter);
    std::string why;
    if (r == 1) {
      const auto v = registerValue(words_, config_.counter.type, config_.source.lowWordFirst, why);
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

  // `r` is what read() answered for the trend's register: 1 or 0.
  Event sample(const TrendConfig& t, int r) const {
    Event e;
    e.kind = Event::Kind::sample;
    e.trend = t.number;
    if (r == 0) {
      e.reason = std::string("register ") + std::to_string(t.channel.address) +
                 " refused: " + modbus_strerror(errno);
    } else if (const auto v = registerValue(words_, t.channel.type, config_.source.lowWordFirst, e.reason)) {
      const double scaled = *v * t.channel.scale + t.channel.offset;
      if (std::isfinite(scaled)) {
        e.value = scaled;
      } else {
        e.reason = "the scaled value is not finite";
      }
    }
    e.quality = e.value ? Quality::good : Quality::bad;
    return e;
  }

  modbus_t* ctx_;
  const Config& config_;
  std::uint16_t words_[2] = {0, 0};
  std::string lossReason_;  // set by the first read that finds the connection lost
};

// A connected client, or null after the failure is reported.
modbus_t* connectTo(Link& link) {
  const SourceConfig& src = link.config.source;
  modbus_t* ctx = modbus_new_tcp_pi(src.host.c_str(), std::to_string(src.port).c_str());
  if (ctx == nullptr) {
    link.reportLoss(std::string("cannot make a Modbus client: ") + modbus_strerror(errno));
    return nullptr;
  }
  modbus_set_slave(ctx, src.unit);
  // A stalled server costs at most this long per request before it counts as lost.
  modbus_set_response_timeout(ctx, 1, 0);
  modbus_set_byte_timeout(ctx, 0, 500000);
  if (modbus_connect(ctx) != 0) {
    link.reportLoss(std::string("cannot connect: ") + modbus_strerror(errno));
    modbus_free(ctx);
    return nullptr;
  }
  return ctx;
}

// Polls every poll_ms until the source stops or the connection is lost; answers why it was lost.
std::string pollUntilLost(Link& link, modbus_t* ctx) {
  Poller poller(ctx, link.config);
  bool announced = false;
  auto nextPoll = std::chrono::steady_clock::now();
  while (!link.stopping && poller.lossReason().empty()) {
    std::vector<Event> events = poller.poll();
    if (!poller.lossReason().empty()) break;
    if (!announced) {
      announced = true;
      link.reportConnected();
    }
    for (Event& e : events) link.queue.push(std::move(e));
    nextPoll += std::chrono::milliseconds(link.config.source.pollMs);
    const auto now = std::chrono::steady_clock::now();
    if (nextPoll < now) nextPoll = now;  // a slow server is polled as fast as it answers
    link.sleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll - now));
  }
  return poller.lossReason();
}

}  // namespace

void ModbusSource::run() {
  Link link{config_, *queue_, stopping_};
  Backoff backoff;
  while (!stopping_) {
    modbus_t* ctx = connectTo(link);
    if (ctx == nullptr) {
      link.sleepFor(backoff.next());
      continue;
    }
    const auto connectedAt = std::chrono::steady_clock::now();
    const std::string lossReason = pollUntilLost(link, ctx);
    modbus_close(ctx);
    modbus_free(ctx);
    if (stopping_) break;
    if (std::chrono::steady_clock::now() - connectedAt > std::chrono::seconds(10)) backoff.reset();
    link.reportLoss(lossReason);
    link.sleepFor(backoff.next());
  }
}

}  // namespace trendrecorder::collector

/*
 * Runs an MQTT client on a thread of its own and turns broker messages into queue events. start()
 * launches run(), which connects, drives mosquitto_loop() and, after a loss, waits out a back-off
 * and connects again with the same client. The library calls the callbacks on that thread, so the
 * Session they share with run() needs no lock; only `stopping_` and the queue cross threads. The
 * callbacks leave flags and a reason in the Session, and run() looks at them after each loop call.
 */
#include "mqtt_source.h"

#include <mosquitto.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "payload.h"

namespace trendrecorder::collector {

namespace {
// libmosquitto wants one initialisation per process.
void initLibrary() {
  // A second caller waits here until the first has finished, so no constructor returns before the
  // library is ready.
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

Millis wallNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// Lives on run()'s stack and reaches the callbacks as libmosquitto's user pointer, so it must
// outlast the client. run() fills it by position: keep the order of the fields.
struct MqttSource::Session {
  const Config& config;
  EventQueue& queue;
  bool connected = false;
  bool refused = false;
  // The first cause found in a connection attempt; run() clears it before the next one.
  std::string lastReason;
};

namespace {

void onConnect(mosquitto* mosq, void* user, int rc) {
  auto* s = static_cast<MqttSource::Session*>(user);
  if (rc != 0) {
    s->refused = true;
    s->lastReason = std::string("the broker refused the connection: ") + mosquitto_connack_string(rc);
    return;
  }
  // A clean session leaves no subscriptions at the broker, so they are made anew on every connect.
  if (s->config.hasCounter)
    mosquitto_subscribe(mosq, nullptr, s->config.counter.topic.c_str(), s->config.source.qos);
  for (const TrendConfig& t : s->config.trends)
    mosquitto_subscribe(mosq, nullptr, t.channel.topic.c_str(), s->config.source.qos);
  s->connected = true;
  Event e;
  e.kind = Event::Kind::restored;
  s->queue.push(std::move(e));
}

// One message can serve the counter and several trends, as each entry with the same topic text
// takes it. The counter goes into the queue first, ahead of the samples from the same message.
void onMessage(mosquitto*, void* user, const mosquitto_message* m) {
  auto* s = static_cast<MqttSource::Session*>(user);
  if (m->topic == nullptr || m->payloadlen < 0) return;
  // The length comes from the message, as a payload may hold any bytes. An empty one gives an
  // empty view, which the readers turn down with a reason.
  const std::string_view payload(static_cast<const char*>(m->payload),
                                 static_cast<std::size_t>(m->payloadlen));
  const Config& c = s->config;
  if (c.hasCounter && c.counter.topic == m->topic) {
    std::string why;
    if (const auto counter = readCounter(payload, c.counter.jsonPointer, why)) {
      Event e;
      e.kind = Event::Kind::counter;
      e.counter = counter;
      s->queue.push(std::move(e));
    } else {
      logLine("counter on " + c.counter.topic + " ignored: " + why);
    }
  }
  for (const TrendConfig& t : c.trends) {
    if (t.channel.topic != m->topic) continue;
    Reading r = readPayload(payload, t.channel.jsonPointer, t.channel.qualityPointer, c.source.maxPayload);
    Event e;
    e.kind = Event::Kind::sample;
    e.trend = t.number;
    if (r.value) {
      // A raw 250 with scale 0.1 and offset -5 gives 20. A finite reading can still overflow here,
      // hence the second check.
      const double v = *r.value * t.channel.scale + t.channel.offset;
      if (std::isfinite(v)) {
        e.value = v;
      } else {
        r.reason = "the scaled value is not finite";
      }
    }
    // A reading without a value is sent too, so that the gap gets its reason. One flagged
    // uncertain has no value either and goes out as bad, with "marked uncertain".
    e.quality = e.value ? Quality::good : Quality::bad;
    e.reason = r.reason;
    if (!e.value) logLine("trend " + std::to_string(t.number) + " on " + t.channel.topic + ": " + r.reason);
    s->queue.push(std::move(e));
  }
}

void onDisconnect(mosquitto*, void* user, int rc) {
  auto* s = static_cast<MqttSource::Session*>(user);
  s->connected = false;
  // A refusal is followed by a disconnect; the refusal's more exact reason must stay.
  if (s->lastReason.empty())
    s->lastReason = rc == 0 ? "disconnected" : std::string("connection lost: ") + mosquitto_strerror(rc);
}

}  // namespace

MqttSource::MqttSource(const Config& config) : config_(config) {
  initLibrary();
}

MqttSource::~MqttSource() {
  stop();
}

void MqttSource::start(EventQueue& queue) {
  // Set before the thread starts, because run() uses it at once. The queue must live until stop()
  // returns.
  queue_ = &queue;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void MqttSource::stop() {
  stopping_ = true;
  // Joining makes it certain that run() no longer uses the members or the queue. A second call
  // finds nothing to join, so the destructor may follow an explicit stop().
  if (thread_.joinable()) thread_.join();
}

void MqttSource::run() {
  Session session{config_, *queue_, false, false, {}};
  // A broker drops the older of two clients with the same id; the process id keeps two collectors
  // on one network apart.
  const std::string id = config_.source.clientId.empty()
                             ? "trendrecorder-" + config_.network + "-" + std::to_string(getpid())
                             : config_.source.clientId;
  mosquitto* mosq = mosquitto_new(id.c_str(), /*clean_session=*/true, &session);
  if (mosq == nullptr) {
    logLine("cannot make an MQTT client: " + std::string(std::strerror(errno)));
    return;
  }
  mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  if (!config_.source.username.empty())
    mosquitto_username_pw_set(mosq, config_.source.username.c_str(),
                              config_.source.password.empty() ? nullptr : config_.source.password.c_str());
  if (config_.source.tls) {
    // The library takes null, not an empty string, for a file that is not given, and needs either
    // a CA file or a CA directory.
    const auto orNull = [](const std::string& v) { return v.empty() ? nullptr : v.c_str(); };
    const int rc = mosquitto_tls_set(
        mosq, orNull(config_.source.caFile), config_.source.caFile.empty() ? "/etc/ssl/certs" : nullptr,
        orNull(config_.source.certFile), orNull(config_.source.keyFile), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      logLine("MQTT broker " + config_.source.url + ": TLS not usable: " + mosquitto_strerror(rc));
      mosquitto_destroy(mosq);
      return;
    }
  } else if (!config_.source.password.empty() && config_.source.host != "127.0.0.1" &&
             config_.source.host != "localhost" && config_.source.host != "::1") {
    logLine("MQTT broker " + config_.source.url +
            ": the password travels unencrypted; use an mqtts:// address on any network but this machine");
  }
  mosquitto_connect_callback_set(mosq, onConnect);
  mosquitto_message_callback_set(mosq, onMessage);
  mosquitto_disconnect_callback_set(mosq, onDisconnect);

  Backoff backoff;
  bool lossReported = false;
  // Retries that keep failing yield one log line and one event, until a successful connect clears
  // `lossReported`.
  const auto reportLoss = [&](const std::string& reason) {
    if (lossReported) return;
    lossReported = true;
    logLine("MQTT broker " + config_.source.url + ": " + reason);
    Event e;
    e.kind = Event::Kind::lost;
    e.reason = reason;
    queue_->push(std::move(e));
  };
  // A broker that stops answering is noticed by the keep-alive: it is then taken as lost.
  constexpr int kKeepAlive = 5;
  while (!stopping_) {
    session.lastReason.clear();
    session.refused = false;
    // Success means only that the socket is open and the CONNECT is sent. The broker's verdict
    // arrives later through onConnect(), within the loop below.
    int rc = mosquitto_connect(mosq, config_.source.host.c_str(), config_.source.port, kKeepAlive);
    if (rc != MOSQ_ERR_SUCCESS) {
      reportLoss(rc == MOSQ_ERR_ERRNO ? std::string("cannot connect: ") + std::strerror(errno)
                                      : std::string("cannot connect: ") + mosquitto_strerror(rc));
    } else {
      const Millis since = wallNow();
      bool wasConnected = false;
      while (!stopping_) {
        // Waits up to 100 ms for traffic, which also bounds how long a stop goes unnoticed here.
        rc = mosquitto_loop(mosq, 100, 1);
        if (session.connected && !wasConnected) {
          wasConnected = true;
          lossReported = false;
          logLine("MQTT broker " + config_.source.url + ": connected");
        }
        if (session.refused || rc != MOSQ_ERR_SUCCESS) break;
        // A broker that accepts the socket but never answers the CONNECT is lost too.
        if (!session.connected && wallNow() - since > kKeepAlive * 2000) {
          session.lastReason = "the broker does not answer";
          break;
        }
      }
      // A broker that accepts and soon drops the client does not reset the back-off; only a
      // connection that was accepted and lasted over 10 s does.
      if (wasConnected && wallNow() - since > 10000) backoff.reset();
      session.connected = false;
      mosquitto_disconnect(mosq);
      if (stopping_) break;
      reportLoss(!session.lastReason.empty() ? session.lastReason
                                             : std::string("connection lost: ") + mosquitto_strerror(rc));
    }
    const auto wait = backoff.next();
    // Slept in 50 ms slices so that stop() need not wait for the whole back-off.
    for (auto waited = std::chrono::milliseconds(0); waited < wait && !stopping_;
         waited += std::chrono::milliseconds(50))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  mosquitto_destroy(mosq);
}

}  // namespace trendrecorder::collector

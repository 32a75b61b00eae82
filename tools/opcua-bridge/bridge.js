#!/usr/bin/env node
"use strict";
// Feeds the trend collector from an OPC UA server. Reads one line of JSON settings on stdin, keeps
// one session with one subscription to the configured nodes (and the machine's cycle event where the
// server offers one), and writes one JSON line per sample, counter change and connection change on
// stdout. Its log goes to stderr. It exits when stdin closes.

const fs = require("fs");
const util = require("util");
// stdout carries only our own lines; the OPC UA library's messages (console.log) go to the log.
for (const name of ["log", "info", "debug", "warn"]) console[name] = (...args) => process.stderr.write(util.format(...args) + "\n");
const os = require("os");
const path = require("path");
const readline = require("readline");
const {
  OPCUAClient,
  OPCUACertificateManager,
  ClientSubscription,
  ClientMonitoredItem,
  AttributeIds,
  BrowseDirection,
  DataChangeFilter,
  DataChangeTrigger,
  DeadbandType,
  MessageSecurityMode,
  SecurityPolicy,
  TimestampsToReturn,
  UserTokenType,
  constructEventFilter,
  ofType,
  resolveNodeId,
  setErrorLogger,
  setWarningLogger,
} = require("node-opcua");
const crypto = require("crypto");
const { parseConfig, describe, ConfigError } = require("./lib/config");
const { sampleOf, numberOf, formatTime, stampOf, validDate, statusName } = require("./lib/samples");
const { makeLibraryLog, WINDOW_MS } = require("./lib/library_log");

const libraryLog = makeLibraryLog((line) => process.stderr.write(line + "\n"));
setWarningLogger(libraryLog.warning);
setErrorLogger(libraryLog.error);
setInterval(libraryLog.flush, WINDOW_MS).unref();

const CYCLE_EVENT_TYPE = "CycleParametersEventType";
const BASE_EVENT_TYPE = "i=2041";
const SERVER_OBJECT = "i=2253";

function log(message) {
  process.stderr.write(`opcua-bridge: ${message}\n`);
}

// stdout to a pipe is synchronous on Linux, so a slow reader throttles the bridge instead of
// letting its buffer grow; the server's queues then drop the oldest notifications.
function emit(line) {
  process.stdout.write(JSON.stringify(line) + "\n");
}

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

// The user certificate (PEM or DER) and its private key (PEM), checked once at start.
function readUserCertificate(cfg) {
  let certificateData, privateKey;
  try {
    certificateData = Buffer.from(new crypto.X509Certificate(fs.readFileSync(cfg.certificate)).raw);
  } catch (err) {
    throw new ConfigError(`certificate ${cfg.certificate}: not a certificate (${err.message})`);
  }
  try {
    const key = crypto.createPrivateKey(fs.readFileSync(cfg.privateKey));
    privateKey = key.export({ type: "pkcs8", format: "pem" });
  } catch (err) {
    throw new ConfigError(`private_key ${cfg.privateKey}: not a private key (${err.code || "unreadable"})`);
  }
  return { certificateData, privateKey };
}

class Bridge {
  constructor(cfg) {
    this.cfg = cfg;
    this.useServerTime = cfg.timestamps === "server";
    this.counter = undefined;
    // Recent counter values with their times, newest last: a value sampled before the last counter
    // change gets the counter that stood at its time.
    this.counterHistory = [];
    this.stopping = false;
    this.lost = false;
    this.client = null;
    this.session = null;
    this.subscription = null;
    this.failConnection = null;
    if (cfg.certificate) this.userCertificate = readUserCertificate(cfg);
  }

  // Connects, serves until the connection fails, and starts over with a growing pause.
  async run() {
    let pause = 250;
    while (!this.stopping) {
      let failure;
      const failed = new Promise((resolve) => (failure = resolve));
      this.failConnection = (reason) => failure(reason);
      try {
        await this.connect();
        if (this.stopping) break;
        if (this.lost) emit({ t: formatTime(new Date()), connection: "restored", reason: "session open again" });
        this.lost = false;
        pause = 250;
        log(`connected to ${describe(this.cfg)}`);
        const reason = await failed;
        if (this.stopping) break;
        this.reportLost(reason);
      } catch (err) {
        if (this.stopping) break;
        this.reportLost(err.message || String(err));
      }
      await this.disconnect();
      if (this.stopping) break;
      log(`next attempt in ${pause} ms`);
      await delay(pause);
      pause = Math.min(pause * 2, this.cfg.reconnectMaxMs);
    }
  }

  reportLost(reason) {
    log(`connection lost: ${reason}`);
    if (!this.lost) emit({ t: formatTime(new Date()), connection: "lost", reason });
    this.lost = true;
  }

  fail(reason) {
    if (this.failConnection) this.failConnection(reason);
  }

  async certificateManager() {
    let root = this.cfg.pkiDir;
    if (!root) {
      // Unsecured sessions need no trust decisions; a throw-away store keeps the library away from
      // the user's home.
      this.tempPki = this.tempPki || fs.mkdtempSync(path.join(os.tmpdir(), "opcua-bridge-pki-"));
      root = this.tempPki;
    }
    fs.mkdirSync(root, { recursive: true, mode: 0o700 });
    // An unknown server certificate is refused and lands in <pki_dir>/rejected; an operator trusts it
    // by moving it to <pki_dir>/trusted/certs.
    const manager = new OPCUACertificateManager({ rootFolder: root, automaticallyAcceptUnknownCertificate: false });
    await manager.initialize();
    return manager;
  }

  identity() {
    const cfg = this.cfg;
    if (cfg.user) return { type: UserTokenType.UserName, userName: cfg.user, password: cfg.password };
    if (this.userCertificate) return { type: UserTokenType.Certificate, ...this.userCertificate };
    return { type: UserTokenType.Anonymous };
  }

  async connect() {
    const cfg = this.cfg;
    const clientCertificateManager = await this.certificateManager();
    this.client = OPCUAClient.create({
      applicationName: "VorelTrend OPC UA bridge",
      clientName: "VorelTrend bridge",
      securityMode: MessageSecurityMode[cfg.securityMode],
      securityPolicy: SecurityPolicy[cfg.securityPolicy],
      endpointMustExist: false,
      clientCertificateManager,
      // The reconnection is ours (run), so that every loss is seen and reported once.
      connectionStrategy: { maxRetry: 0, initialDelay: 100, maxDelay: 200 },
      requestedSessionTimeout: cfg.sessionTimeoutMs,
      keepSessionAlive: false,
      transportTimeout: 10000,
    });
    const client = this.client;
    client.on("connection_lost", () => this.fail("connection to the server lost"));
    client.on("start_reconnection", () => this.fail("connection to the server lost"));
    client.on("close", () => this.fail("connection closed"));
    await withTimeout(client.connect(cfg.url), 15000, "connect");
    this.session = await withTimeout(client.createSession(this.identity()), 15000, "create session");
    const session = this.session;
    session.on("session_closed", (status) => this.fail(`session closed (${statusName(status)})`));
    session.on("keepalive_failure", () => this.fail("session keep-alive failed"));
    await this.subscribe();
  }

  // As fast as the fastest sampling asked (0: the server's fastest), so that no sample waits a
  // publishing interval longer than its own sampling interval.
  publishingInterval() {
    const asked = [this.cfg.counter, ...this.cfg.trends]
      .filter(Boolean)
      .map((item) => item.samplingMs)
      .filter((ms) => ms !== undefined);
    const fastest = asked.length ? Math.min(...asked) : 100;
    return Math.max(50, Math.min(fastest, 1000));
  }

  async subscribe() {
    const cfg = this.cfg;
    const publishingInterval = this.publishingInterval();
    const keepAliveCount = 10;
    this.subscription = ClientSubscription.create(this.session, {
      requestedPublishingInterval: publishingInterval,
      requestedLifetimeCount: 60,
      requestedMaxKeepAliveCount: keepAliveCount,
      maxNotificationsPerPublish: 1000,
      publishingEnabled: true,
      priority: 10,
    });
    const subscription = this.subscription;
    await withTimeout(
      new Promise((resolve, reject) => {
        subscription.once("started", resolve);
        subscription.once("internal_error", reject);
      }),
      15000,
      "create subscription",
    );
    subscription.on("terminated", () => this.fail("subscription ended by the server"));
    subscription.on("internal_error", (err) => this.fail(`subscription failed: ${err.message}`));
    subscription.on("status_changed", (status) => this.fail(`subscription ended (${statusName(status)})`));

    // The server answers at least every keep-alive period; silence well beyond it means a server (or a
    // network) that hangs, which no socket error would report.
    let lastHeard = Date.now();
    const heard = () => (lastHeard = Date.now());
    subscription.on("keepalive", heard);
    subscription.on("raw_notification", heard);
    const period = subscription.publishingInterval * subscription.maxKeepAliveCount || publishingInterval * keepAliveCount;
    const limit = Math.max(5000, 3 * period + 1000);
    this.watchdog = setInterval(() => {
      const silent = Date.now() - lastHeard;
      if (silent > limit) this.fail(`no answer from the server for ${silent} ms`);
    }, Math.min(1000, period));

    const fieldNames = new Map();
    if (cfg.counter) {
      const item = await this.monitor(cfg.counter, (dv) => this.onCounter(dv), () => {});
      if (item && cfg.cycleEvent) fieldNames.set("counter", await this.browseName(cfg.counter.node));
    }
    for (const trend of cfg.trends) {
      const item = await this.monitor(
        trend,
        (dv) => this.onValue(trend, dv),
        (reason) => emit({ t: formatTime(new Date()), trend: trend.number, value: null, quality: "bad", reason }),
      );
      if (item && cfg.cycleEvent) fieldNames.set(trend.number, await this.browseName(trend.node));
    }
    if (cfg.cycleEvent) await this.subscribeCycleEvent(fieldNames);
  }

  // One monitored item; a node the server refuses is logged and reported, the others go on.
  async monitor(item, onChange, onRefused) {
    const what = item.number ? `trend ${item.number}` : "counter";
    const parameters = { samplingInterval: item.samplingMs ?? 100, discardOldest: true, queueSize: 100 };
    if (item.deadband > 0)
      parameters.filter = new DataChangeFilter({
        trigger: DataChangeTrigger.StatusValue,
        deadbandType: DeadbandType.Absolute,
        deadbandValue: item.deadband,
      });
    const attempt = async (params) => {
      const monitored = ClientMonitoredItem.create(
        this.subscription,
        { nodeId: resolveNodeId(item.node), attributeId: AttributeIds.Value },
        params,
        TimestampsToReturn.Both,
      );
      // Listening from the start: the first values can come in the same network read as the answer
      // that creates the item, before any code awaiting that answer runs.
      monitored.on("changed", onChange);
      const status = await withTimeout(
        new Promise((resolve) => {
          monitored.once("initialized", () => resolve(null));
          monitored.once("err", (message) => resolve(String(message)));
        }),
        15000,
        `monitor ${item.node}`,
      );
      return { monitored, status };
    };
    let { monitored, status } = await attempt(parameters);
    if (status && parameters.filter && /Filter/.test(status)) {
      // Servers take a deadband only on analog items; the collector applies its own anyway.
      log(`${what}: the server takes no deadband on ${item.node} (${status}); subscribing without one`);
      delete parameters.filter;
      ({ monitored, status } = await attempt(parameters));
    }
    if (status) {
      const reason = `node ${item.node}: ${status}`;
      log(`${what}: ${reason}`);
      onRefused(reason);
      return null;
    }
    return monitored;
  }

  async browseName(node) {
    const dv = await this.session.read({ nodeId: resolveNodeId(node), attributeId: AttributeIds.BrowseName });
    const qn = dv.value && dv.value.value;
    return qn ? `${qn.namespaceIndex}:${qn.name}` : null;
  }

  // The event type the machine raises after each cycle, if its server has one.
  async findCycleEventType() {
    const queue = [BASE_EVENT_TYPE];
    const seen = new Set();
    while (queue.length && seen.size < 2000) {
      const nodeId = queue.shift();
      if (seen.has(nodeId)) continue;
      seen.add(nodeId);
      const result = await this.session.browse({
        nodeId,
        referenceTypeId: "HasSubtype",
        browseDirection: BrowseDirection.Forward,
        includeSubtypes: true,
        resultMask: 63,
      });
      for (const ref of result.references || []) {
        if (ref.browseName.name === CYCLE_EVENT_TYPE) return ref.nodeId;
        queue.push(ref.nodeId.toString());
      }
    }
    return null;
  }

  async subscribeCycleEvent(fieldNames) {
    const type = await this.findCycleEventType();
    if (!type) {
      log(`the server offers no ${CYCLE_EVENT_TYPE}; values come from data changes alone`);
      return;
    }
    const keys = [...fieldNames.keys()].filter((k) => fieldNames.get(k));
    const filter = constructEventFilter(["Time", ...keys.map((k) => fieldNames.get(k))], [ofType(type)]);
    const monitored = ClientMonitoredItem.create(
      this.subscription,
      { nodeId: resolveNodeId(SERVER_OBJECT), attributeId: AttributeIds.EventNotifier },
      { samplingInterval: 0, discardOldest: true, queueSize: 1000, filter },
      TimestampsToReturn.Both,
    );
    monitored.on("changed", (fields) => this.onCycleEvent(keys, fields));
    const status = await withTimeout(
      new Promise((resolve) => {
        monitored.once("initialized", () => resolve(null));
        monitored.once("err", (message) => resolve(String(message)));
      }),
      15000,
      "subscribe to the cycle event",
    );
    if (status) {
      log(`the cycle event is refused (${status}); values come from data changes alone`);
      return;
    }
    log(`subscribed to ${CYCLE_EVENT_TYPE} (${type.toString()})`);
  }

  onCounter(dv) {
    const sample = sampleOf(dv);
    if (sample.quality === "bad" || !Number.isInteger(sample.value)) {
      log(`counter: not usable (${sample.reason || `not an integer: ${sample.value}`})`);
      return;
    }
    const stamp = stampOf(dv, this.useServerTime);
    this.noteCounter(sample.value, stamp);
    emit({ t: formatTime(stamp), counter: this.counter });
  }

  noteCounter(counter, stamp) {
    this.counter = counter;
    this.counterHistory.push({ ms: stamp.getTime(), counter });
    if (this.counterHistory.length > 256) this.counterHistory.splice(0, 128);
  }

  counterAt(stamp) {
    const ms = stamp.getTime();
    const h = this.counterHistory;
    for (let i = h.length - 1; i >= 0; i--) if (h[i].ms <= ms) return h[i].counter;
    // Older than all we know: the oldest is the best guess, as the server gave us no earlier one.
    return h.length ? h[0].counter : undefined;
  }

  onValue(trend, dv) {
    const stamp = stampOf(dv, this.useServerTime);
    const line = { t: formatTime(stamp) };
    const counter = this.counterAt(stamp);
    if (counter !== undefined) line.counter = counter;
    line.trend = trend.number;
    Object.assign(line, sampleOf(dv));
    emit(line);
  }

  // One cycle: every value of the event under the event's time and counter.
  onCycleEvent(keys, fields) {
    const time = fields[0] && fields[0].value;
    const stamp = this.useServerTime && validDate(time) ? time : new Date();
    const t = formatTime(stamp);
    const values = new Map(keys.map((k, i) => [k, fields[i + 1]]));
    let counter = this.counter;
    if (values.has("counter")) {
      const c = numberOf(values.get("counter"));
      if (c.value !== undefined && Number.isInteger(c.value)) counter = c.value;
    }
    if (counter !== undefined && counter !== this.counter) {
      this.noteCounter(counter, stamp);
      emit({ t, counter });
    }
    for (const trend of this.cfg.trends) {
      const variant = values.get(trend.number);
      // A field the event does not carry is no sample; the data change stands for it.
      if (!variant || variant.dataType === 0) continue;
      const line = { t };
      if (counter !== undefined) line.counter = counter;
      line.trend = trend.number;
      const n = numberOf(variant);
      Object.assign(line, n.reason ? { value: null, quality: "bad", reason: n.reason } : { value: n.value, quality: "good" });
      emit(line);
    }
  }

  async disconnect() {
    clearInterval(this.watchdog);
    this.watchdog = null;
    const client = this.client;
    const session = this.session;
    const subscription = this.subscription;
    this.client = this.session = this.subscription = null;
    this.failConnection = null;
    try {
      if (subscription) await withTimeout(subscription.terminate(), 2000, "end subscription").catch(() => {});
      if (session) await withTimeout(session.close(true), 2000, "close session").catch(() => {});
      if (client) await withTimeout(client.disconnect(), 3000, "disconnect").catch(() => {});
    } catch (err) {
      log(`while disconnecting: ${err.message}`);
    }
  }

  async stop() {
    this.stopping = true;
    this.fail("stopping");
    await this.disconnect();
    if (this.tempPki) fs.rmSync(this.tempPki, { recursive: true, force: true });
  }
}

function main() {
  process.stdout.on("error", () => process.exit(0));
  const rl = readline.createInterface({ input: process.stdin });
  let bridge = null;
  let finished = false;
  const finish = (code) => {
    if (finished) return;
    finished = true;
    const stopped = bridge ? bridge.stop() : Promise.resolve();
    // A server that does not answer must not keep the bridge alive after the collector let go.
    setTimeout(() => process.exit(code), 4000).unref();
    stopped.finally(() => process.exit(code));
  };
  rl.once("line", (line) => {
    let cfg;
    try {
      cfg = parseConfig(line);
    } catch (err) {
      log(err instanceof ConfigError ? `configuration refused: ${err.message}` : err.stack);
      process.exit(2);
    }
    log(`starting for ${describe(cfg)}`);
    try {
      bridge = new Bridge(cfg);
    } catch (err) {
      log(err instanceof ConfigError ? `configuration refused: ${err.message}` : err.stack);
      process.exit(2);
    }
    bridge.run().catch((err) => {
      log(`stopped: ${err.stack || err}`);
      process.exit(1);
    });
  });
  rl.on("close", () => finish(0));
  for (const sig of ["SIGTERM", "SIGINT", "SIGHUP"]) process.on(sig, () => finish(0));
  process.on("unhandledRejection", (err) => log(`unexpected: ${err && err.stack ? err.stack : err}`));
}

main();

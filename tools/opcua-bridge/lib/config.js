"use strict";
// The one line of JSON the collector hands the bridge on stdin, checked before anything connects:
// a wrong key is a clear message and exit code 2, never a half-configured session.

const fs = require("fs");
const path = require("path");

const MODES = ["SignAndEncrypt", "Sign", "None"];
const POLICIES = ["Basic256Sha256", "Aes128_Sha256_RsaOaep", "Aes256_Sha256_RsaPss"];
const KEYS = new Set([
  "url",
  "security_mode",
  "security_policy",
  "user",
  "password",
  "certificate",
  "private_key",
  "pki_dir",
  "timestamps",
  "counter",
  "trends",
  "cycle_event",
  "session_timeout_ms",
  "reconnect_max_ms",
]);
const NODE_ID = /^(ns=\d+;)?(i=\d+|s=.+|g=[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}|b=[A-Za-z0-9+/]+={0,2})$/;
// The URL shape the client accepts; nothing else of it reaches a shell or a path.
const URL = /^opc\.tcp:\/\/(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(:\d{1,5})?(\/[^\s]*)?$/;

class ConfigError extends Error {}

function fail(message) {
  throw new ConfigError(message);
}

function optionalNumber(obj, key, where, { min = 0, max = Infinity } = {}) {
  if (obj[key] === undefined) return undefined;
  const v = obj[key];
  if (typeof v !== "number" || !Number.isFinite(v) || v < min || v > max)
    fail(`${where}${key} must be a number from ${min} to ${max}`);
  return v;
}

function nodeOf(obj, where) {
  const node = obj.node;
  if (typeof node !== "string" || !NODE_ID.test(node))
    fail(`${where}node must be a node id such as "ns=2;s=Name" (or i=, g=, b=), not ${JSON.stringify(node)}`);
  return node;
}

// Returns the checked settings; throws ConfigError with the key at fault.
function parseConfig(text) {
  let raw;
  try {
    raw = JSON.parse(text);
  } catch (err) {
    fail(`the configuration line is not JSON: ${err.message}`);
  }
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) fail("the configuration line must be a JSON object");
  for (const key of Object.keys(raw)) if (!KEYS.has(key)) fail(`unknown key ${key}`);

  if (typeof raw.url !== "string" || !URL.test(raw.url)) fail('url must look like "opc.tcp://HOST:PORT"');
  const cfg = { url: raw.url };

  cfg.securityMode = raw.security_mode === undefined ? "SignAndEncrypt" : raw.security_mode;
  if (!MODES.includes(cfg.securityMode)) fail(`security_mode must be one of ${MODES.join(", ")}`);
  if (cfg.securityMode === "None") {
    if (raw.security_policy !== undefined && raw.security_policy !== "None")
      fail('security_policy must be "None" (or absent) when security_mode is "None"');
    cfg.securityPolicy = "None";
  } else {
    cfg.securityPolicy = raw.security_policy === undefined ? "Basic256Sha256" : raw.security_policy;
    if (!POLICIES.includes(cfg.securityPolicy)) fail(`security_policy must be one of ${POLICIES.join(", ")}`);
  }

  if (raw.password !== undefined && raw.user === undefined) fail("password wants a user beside it");
  if (raw.user !== undefined) {
    if (typeof raw.user !== "string" || raw.user === "") fail("user must be a non-empty string");
    if (raw.password !== undefined && typeof raw.password !== "string") fail("password must be a string");
    cfg.user = raw.user;
    // An empty password is left out of the settings line.
    cfg.password = raw.password ?? "";
  }
  if ((raw.certificate === undefined) !== (raw.private_key === undefined))
    fail("certificate and private_key go together");
  if (raw.certificate !== undefined) {
    if (cfg.user) fail("give either user and password or certificate and private_key, not both");
    for (const key of ["certificate", "private_key"]) {
      if (typeof raw[key] !== "string" || !fs.existsSync(raw[key])) fail(`${key}: no such file ${raw[key]}`);
    }
    cfg.certificate = path.resolve(raw.certificate);
    cfg.privateKey = path.resolve(raw.private_key);
  }
  // Passwords travel in the clear without encryption; an operator who chose that gets it, knowingly.
  if (cfg.user && cfg.securityMode === "None")
    process.stderr.write("opcua-bridge: warning: a password over security_mode None is readable on the network\n");

  if (raw.pki_dir !== undefined) {
    if (typeof raw.pki_dir !== "string" || raw.pki_dir === "") fail("pki_dir must be a folder");
    cfg.pkiDir = path.resolve(raw.pki_dir);
  } else if (cfg.securityMode !== "None" || cfg.certificate) {
    // The client library would otherwise fall back to a store in the user's home.
    fail("pki_dir is needed for a signed or encrypted connection: the folder of the bridge's certificate store");
  }

  // "collector": the time the line is made, by the clock of the host the bridge and collector share.
  cfg.timestamps = raw.timestamps === undefined ? "server" : raw.timestamps;
  if (!["server", "collector"].includes(cfg.timestamps)) fail('timestamps must be "server" or "collector"');

  if (raw.counter !== undefined) {
    if (!raw.counter || typeof raw.counter !== "object") fail("counter must be an object");
    cfg.counter = {
      node: nodeOf(raw.counter, "counter."),
      samplingMs: optionalNumber(raw.counter, "sampling_ms", "counter.", { max: 3600000 }),
    };
  }

  if (!Array.isArray(raw.trends)) fail("trends must be an array");
  if (raw.trends.length > 5) fail("at most five trends");
  const numbers = new Set();
  cfg.trends = raw.trends.map((t, i) => {
    const where = `trends[${i}].`;
    if (!t || typeof t !== "object") fail(`${where} must be an object`);
    if (!Number.isInteger(t.number) || t.number < 1 || t.number > 5) fail(`${where}number must be 1 to 5`);
    if (numbers.has(t.number)) fail(`${where}number ${t.number} appears twice`);
    numbers.add(t.number);
    return {
      number: t.number,
      node: nodeOf(t, where),
      samplingMs: optionalNumber(t, "sampling_ms", where, { max: 3600000 }),
      deadband: optionalNumber(t, "deadband", where),
    };
  });
  if (cfg.trends.length === 0 && !cfg.counter) fail("nothing to subscribe to: no trends and no counter");

  if (raw.cycle_event !== undefined && typeof raw.cycle_event !== "boolean") fail("cycle_event must be true or false");
  cfg.cycleEvent = raw.cycle_event === true;
  cfg.sessionTimeoutMs = optionalNumber(raw, "session_timeout_ms", "", { min: 1000, max: 3600000 }) ?? 60000;
  cfg.reconnectMaxMs = optionalNumber(raw, "reconnect_max_ms", "", { min: 100, max: 600000 }) ?? 30000;
  return cfg;
}

// The settings as a log may show them: never the password or the key's contents.
function describe(cfg) {
  const who = cfg.user ? `user ${cfg.user}` : cfg.certificate ? `certificate ${cfg.certificate}` : "anonymous";
  return `${cfg.url} (${cfg.securityMode}, ${cfg.securityPolicy}, ${who})`;
}

module.exports = { parseConfig, describe, ConfigError };

#!/usr/bin/env node
"use strict";
// A small OPC UA server for the bridge's and the collector's tests: a cycle counter, five values and a
// cycle event, on a loopback port, driven by one command per line on stdin. Every command is answered
// with "ok ..." or "error ..." on stdout, so a test can wait for its effect.
//
//   node test-server.js [--port N] [--pki DIR] [--reject-unknown] [--users] [--clock-offset MS]
//
// --reject-unknown refuses client and user certificates until "trust"; --users asks for a user name
// and password; --clock-offset shifts the source time stamps, so that a test tells them from its own
// clock.
//
// Commands:
//   set NAME JSON [STATUS]   value of CycleCounter or Value1..Value5 (any JSON: a number, a string,
//                            an array, null), with an optional status code name (GoodLocalOverride, ...)
//   status NAME STATUS       the status only, the value kept
//   cycle JSON               {"counter":N,"values":{"Value1":x,...}}: sets the nodes, then raises one
//                            cycle event carrying the same values
//   flood NAME COUNT         COUNT changes of NAME as fast as the server takes them (its sampling
//                            passes on some of them)
//   cycles COUNT [FIRST]     COUNT cycle events as fast as the server takes them, counters from FIRST;
//                            each carries the counter in all five values, so a reader checks them
//   restart                  shut down and start again on the same port, the values kept
//   down, up                 the two halves of restart, for an outage of a chosen length
//   drop                     closes every session as a session timeout would
//   trust                    moves the certificates this server refused into its trusted folder
//   sessions                 prints the number of open sessions
//   quit                     (or end of input) shuts down and exits

const fs = require("fs");
const util = require("util");
// stdout carries only our own lines; the OPC UA library's messages (console.log) go to the log.
for (const name of ["log", "info", "debug", "warn"]) console[name] = (...args) => process.stderr.write(util.format(...args) + "\n");
const net = require("net");
const path = require("path");
const os = require("os");
const readline = require("readline");
const {
  OPCUAServer,
  OPCUACertificateManager,
  DataType,
  Variant,
  VariantArrayType,
  StatusCodes,
  MessageSecurityMode,
  SecurityPolicy,
} = require("node-opcua");

const VALUE_NAMES = ["Value1", "Value2", "Value3", "Value4", "Value5"];
const NODE_NAMES = ["CycleCounter", ...VALUE_NAMES];

function parseArgs(argv) {
  const opts = { port: 0, pki: null, rejectUnknown: false, users: false, clockOffset: 0 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--port") opts.port = Number(argv[++i]);
    else if (a === "--pki") opts.pki = argv[++i];
    else if (a === "--reject-unknown") opts.rejectUnknown = true;
    else if (a === "--users") opts.users = true;
    else if (a === "--clock-offset") opts.clockOffset = Number(argv[++i]);
    else {
      process.stderr.write(`test-server: unknown argument ${a}\n`);
      process.exit(2);
    }
  }
  return opts;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

function toVariant(name, value) {
  if (name === "CycleCounter" && typeof value === "number") return new Variant({ dataType: DataType.UInt32, value });
  if (value === null) return new Variant({ dataType: DataType.Null });
  if (typeof value === "number") return new Variant({ dataType: DataType.Double, value });
  if (typeof value === "string") return new Variant({ dataType: DataType.String, value });
  if (typeof value === "boolean") return new Variant({ dataType: DataType.Boolean, value });
  if (Array.isArray(value))
    return new Variant({ dataType: DataType.Double, arrayType: VariantArrayType.Array, value: value.map(Number) });
  throw new Error(`no OPC UA value for ${JSON.stringify(value)}`);
}

function statusOf(name) {
  const code = StatusCodes[name];
  if (!code) throw new Error(`unknown status code ${name}`);
  return code;
}

class TestMachine {
  constructor(opts) {
    this.opts = opts;
    this.state = new Map(NODE_NAMES.map((n) => [n, { variant: toVariant(n, 0), status: StatusCodes.Good }]));
    this.nodes = new Map();
  }

  async start() {
    const o = this.opts;
    if (!o.pki && !this.tempPki) {
      this.tempPki = fs.mkdtempSync(path.join(os.tmpdir(), "opcua-test-server-"));
      process.on("exit", () => fs.rmSync(this.tempPki, { recursive: true, force: true }));
    }
    const pki = o.pki || this.tempPki;
    this.pkiRoot = pki;
    const serverCertificateManager = new OPCUACertificateManager({
      rootFolder: path.join(pki, "server"),
      automaticallyAcceptUnknownCertificate: !o.rejectUnknown,
    });
    const userCertificateManager = new OPCUACertificateManager({
      rootFolder: path.join(pki, "user"),
      automaticallyAcceptUnknownCertificate: !o.rejectUnknown,
    });
    this.serverCertificateManager = serverCertificateManager;
    const options = {
      port: o.port,
      host: "127.0.0.1",
      hostname: "127.0.0.1",
      serverCertificateManager,
      userCertificateManager,
      securityModes: [MessageSecurityMode.None, MessageSecurityMode.Sign, MessageSecurityMode.SignAndEncrypt],
      securityPolicies: [SecurityPolicy.None, SecurityPolicy.Basic256Sha256, SecurityPolicy.Aes128_Sha256_RsaOaep],
      allowAnonymous: !o.users,
      disableDiscovery: true,
      buildInfo: { productName: "VorelTrend test machine" },
      serverCapabilities: { maxSessions: 50 },
    };
    if (o.users) {
      // A fixture account: the tests check that a user name and password reach the server.
      options.userManager = { isValidUser: (user, password) => user === "operator" && password === "cycle-test" };
    }
    this.server = new OPCUAServer(options);
    await this.server.initialize();
    this.buildAddressSpace();
    await this.server.start();
    this.certificateFile = this.server.certificateFile;
  }

  buildAddressSpace() {
    const addressSpace = this.server.engine.addressSpace;
    const ns = addressSpace.getOwnNamespace();
    const serverObject = addressSpace.rootFolder.objects.server;
    this.machine = ns.addObject({
      organizedBy: addressSpace.rootFolder.objects,
      browseName: "Machine",
      nodeId: "s=Machine",
      eventNotifier: 1,
      notifierOf: serverObject,
    });
    this.nodes.clear();
    for (const name of NODE_NAMES) {
      const v = ns.addVariable({
        componentOf: this.machine,
        browseName: name,
        nodeId: `s=${name}`,
        // Any type, so that the tests can send what a misconfigured machine would.
        dataType: "BaseDataType",
        minimumSamplingInterval: 0,
      });
      const s = this.state.get(name);
      v.setValueFromSource(s.variant, s.status);
      this.nodes.set(name, v);
    }
    this.cycleEventType = ns.addEventType({ browseName: "CycleParametersEventType", subtypeOf: "BaseEventType" });
    for (const name of NODE_NAMES) {
      ns.addVariable({
        propertyOf: this.cycleEventType,
        browseName: name,
        dataType: name === "CycleCounter" ? "UInt32" : "Double",
        modellingRule: "Mandatory",
      });
    }
  }

  setNode(name, variant, status) {
    const node = this.nodes.get(name);
    if (!node) throw new Error(`no node ${name}`);
    const s = this.state.get(name);
    if (variant) s.variant = variant;
    if (status) s.status = status;
    node.setValueFromSource(s.variant, s.status, new Date(Date.now() + this.opts.clockOffset));
  }

  cycle(cycleData) {
    const data = {
      sourceName: { dataType: DataType.String, value: "Machine" },
      time: { dataType: DataType.DateTime, value: new Date(Date.now() + this.opts.clockOffset) },
    };
    if (cycleData.counter !== undefined) {
      this.setNode("CycleCounter", toVariant("CycleCounter", cycleData.counter), StatusCodes.Good);
      data.cycleCounter = { dataType: DataType.UInt32, value: cycleData.counter };
    }
    for (const [name, value] of Object.entries(cycleData.values || {})) {
      if (!VALUE_NAMES.includes(name)) throw new Error(`no value ${name}`);
      this.setNode(name, toVariant(name, value), StatusCodes.Good);
      // The event's fields are keyed by browse name with a lower-case first letter.
      data[name[0].toLowerCase() + name.slice(1)] = { dataType: DataType.Double, value };
    }
    this.machine.raiseEvent(this.cycleEventType, data);
  }

  async flood(name, count) {
    for (let i = 0; i < count; i++) {
      this.setNode(name, toVariant(name, i), StatusCodes.Good);
      if (i % 500 === 499) await new Promise((r) => setImmediate(r));
    }
  }

  async cycles(count, first) {
    for (let i = 0; i < count; i++) {
      const c = first + i;
      this.cycle({ counter: c, values: Object.fromEntries(VALUE_NAMES.map((n, k) => [n, c + k / 10])) });
      if (i % 100 === 99) await new Promise((r) => setImmediate(r));
    }
  }

  dropSessions() {
    const engine = this.server.engine;
    const sessions = engine.getSessions();
    for (const s of sessions) engine.closeSession(s.authenticationToken, true, "Timeout");
    return sessions.length;
  }

  trustRejected() {
    let moved = 0;
    for (const sub of ["server", "user"]) {
      const root = path.join(this.pkiRoot, sub);
      const rejected = path.join(root, "rejected");
      const trusted = path.join(root, "trusted", "certs");
      if (!fs.existsSync(rejected)) continue;
      fs.mkdirSync(trusted, { recursive: true });
      for (const f of fs.readdirSync(rejected)) {
        fs.renameSync(path.join(rejected, f), path.join(trusted, f));
        moved++;
      }
    }
    return moved;
  }

  async stop() {
    if (this.server) await this.server.shutdown(0);
    this.server = null;
  }
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  if (!opts.port) opts.port = await freePort();
  const machine = new TestMachine(opts);
  await machine.start();
  const say = (line) => process.stdout.write(line + "\n");
  say(`certificate ${machine.certificateFile}`);
  say(`endpoint opc.tcp://127.0.0.1:${opts.port}`);

  let queue = Promise.resolve();
  const run = async (line) => {
    const [cmd, ...rest] = line.trim().split(/\s+/);
    const arg = line.trim().slice(cmd.length).trim();
    switch (cmd) {
      case "":
        return;
      case "set": {
        const [name, ...more] = rest;
        let status = null;
        let json = arg.slice(name.length).trim();
        const m = /^(.*\S)\s+([A-Z][A-Za-z]+)$/.exec(json);
        if (m && !/^"/.test(m[2])) {
          json = m[1];
          status = statusOf(m[2]);
        }
        void more;
        machine.setNode(name, toVariant(name, JSON.parse(json)), status || StatusCodes.Good);
        return say(`ok set ${name}`);
      }
      case "status":
        machine.setNode(rest[0], null, statusOf(rest[1]));
        return say(`ok status ${rest[0]}`);
      case "cycle":
        machine.cycle(JSON.parse(arg));
        return say("ok cycle");
      case "flood":
        await machine.flood(rest[0], Number(rest[1]));
        return say(`ok flood ${rest[0]}`);
      case "cycles":
        await machine.cycles(Number(rest[0]), Number(rest[1] ?? 1));
        return say("ok cycles");
      case "restart":
        await machine.stop();
        await machine.start();
        return say("ok restart");
      case "down":
        await machine.stop();
        return say("ok down");
      case "up":
        await machine.start();
        return say("ok up");
      case "drop":
        return say(`ok drop ${machine.dropSessions()}`);
      case "trust":
        return say(`ok trust ${machine.trustRejected()}`);
      case "sessions":
        return say(`ok sessions ${machine.server ? machine.server.engine.currentSessionCount : 0}`);
      case "quit":
        await machine.stop();
        say("ok quit");
        process.exit(0);
        return;
      default:
        throw new Error(`unknown command ${cmd}`);
    }
  };
  const rl = readline.createInterface({ input: process.stdin });
  rl.on("line", (line) => {
    queue = queue.then(() => run(line)).catch((err) => say(`error ${err.message}`));
  });
  rl.on("close", () => {
    queue.then(() => machine.stop()).finally(() => process.exit(0));
  });
  for (const sig of ["SIGTERM", "SIGINT"]) process.on(sig, () => machine.stop().finally(() => process.exit(0)));
}

main().catch((err) => {
  process.stderr.write(`test-server: ${err.stack || err}\n`);
  process.exit(1);
});

"use strict";
// Security modes and policies, trust in both directions, user names and user certificates.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { TestServer, BridgeProc, node, tempDir, trustServer } = require("./harness");

const TREND = { number: 1, node: node("Value1"), sampling_ms: 0 };

function config(server, pkiDir, extra = {}) {
  return { url: server.endpoint, pki_dir: pkiDir, trends: [TREND], reconnect_max_ms: 1000, ...extra };
}

async function firstValue(bridge) {
  return bridge.waitRecord((r) => r.trend === 1 && r.value === 0, "the first value", 30000);
}

test("each security mode and policy gets a session", async (t) => {
  const server = await new TestServer().ready();
  t.after(() => server.stop());
  const cases = [
    [undefined, undefined, /SignAndEncrypt, Basic256Sha256/],
    ["SignAndEncrypt", "Aes128_Sha256_RsaOaep", /SignAndEncrypt, Aes128_Sha256_RsaOaep/],
    ["Sign", undefined, /Sign, Basic256Sha256/],
    ["None", undefined, /None, None/],
  ];
  for (const [mode, policy, described] of cases) {
    const pki = tempDir("bridge-pki");
    trustServer(pki, server.certificate);
    const extra = {};
    if (mode) extra.security_mode = mode;
    if (policy) extra.security_policy = policy;
    const bridge = new BridgeProc(config(server, pki, extra));
    await firstValue(bridge);
    assert.match(bridge.stderr, described, `${mode} ${policy}`);
    assert.equal(bridge.records.filter((r) => r.connection).length, 0, `${mode} ${policy}`);
    // The bridge's own certificate lives in the folder it was given.
    if (mode !== "None") assert.ok(fs.existsSync(path.join(pki, "own", "certs")), `${mode}: own certificate in pki_dir`);
    await bridge.stop();
  }
});

test("an unknown server certificate is refused until an operator trusts it", async (t) => {
  const server = await new TestServer().ready();
  const pki = tempDir("bridge-pki");
  const bridge = new BridgeProc(config(server, pki));
  t.after(() => Promise.all([bridge.stop(), server.stop()]));
  const lost = await bridge.waitRecord((r) => r.connection === "lost", "the refusal");
  assert.ok(lost.reason.length > 0);
  // The refused certificate waits in <pki_dir>/rejected for the operator's decision.
  const rejected = path.join(pki, "rejected");
  await bridge.waitUntil(() => (fs.existsSync(rejected) && fs.readdirSync(rejected).length > 0 ? true : undefined), "the rejected certificate");
  assert.equal(bridge.records.filter((r) => r.trend).length, 0, "no data over an untrusted server");
  for (const f of fs.readdirSync(rejected)) {
    fs.mkdirSync(path.join(pki, "trusted", "certs"), { recursive: true });
    fs.renameSync(path.join(rejected, f), path.join(pki, "trusted", "certs", f));
  }
  await bridge.waitRecord((r) => r.connection === "restored", "the session once trusted", 30000);
  await firstValue(bridge);
});

test("a server that refuses the bridge's certificate: lost, then restored once trusted", async (t) => {
  const server = await new TestServer(["--reject-unknown"]).ready();
  const pki = tempDir("bridge-pki");
  trustServer(pki, server.certificate);
  const bridge = new BridgeProc(config(server, pki));
  t.after(() => Promise.all([bridge.stop(), server.stop()]));
  await bridge.waitRecord((r) => r.connection === "lost", "the refusal");
  await bridge.waitUntil(() => ((bridge.stderr.match(/next attempt/g) || []).length >= 2 ? true : undefined), "a second attempt");
  assert.equal(bridge.records.filter((r) => r.trend).length, 0);
  assert.match(await server.command("trust"), /ok trust [1-9]/);
  await bridge.waitRecord((r) => r.connection === "restored", "the session once trusted", 30000);
  await firstValue(bridge);
});

test("user name and password: the right one gets in, a wrong one never shows in a line or the log", async (t) => {
  const server = await new TestServer(["--users"]).ready();
  t.after(() => server.stop());
  const pki = tempDir("bridge-pki");
  trustServer(pki, server.certificate);

  const wrong = new BridgeProc(config(server, pki, { user: "operator", password: "not-the-password" }));
  const lost = await wrong.waitRecord((r) => r.connection === "lost", "the refused login");
  assert.match(lost.reason, /Bad/);
  await wrong.stop();
  assert.doesNotMatch(wrong.stderr + wrong.lines.join("\n"), /not-the-password/);

  const anonymous = new BridgeProc(config(server, pki));
  await anonymous.waitRecord((r) => r.connection === "lost", "the refused anonymous session");
  await anonymous.stop();

  const right = new BridgeProc(config(server, pki, { user: "operator", password: "cycle-test" }));
  await firstValue(right);
  await right.stop();
  assert.match(right.stderr, /user operator/);
  assert.doesNotMatch(right.stderr + right.lines.join("\n"), /cycle-test/);
});

test("a user certificate logs in on its own", async (t) => {
  const server = await new TestServer(["--users"]).ready();
  t.after(() => server.stop());
  const pki = tempDir("bridge-pki");
  trustServer(pki, server.certificate);
  // A first, unsecured run leaves the bridge's own certificate and key in pki_dir: a user certificate
  // as good as any other.
  const first = new BridgeProc(config(server, pki, { user: "operator", password: "cycle-test" }));
  await firstValue(first);
  await first.stop();
  const userPki = tempDir("bridge-user");
  const certificate = path.join(userPki, "user.pem");
  const privateKey = path.join(userPki, "user.key");
  fs.copyFileSync(path.join(pki, "own", "certs", "client_certificate.pem"), certificate);
  fs.copyFileSync(path.join(pki, "own", "private", "private_key.pem"), privateKey);

  const bridge = new BridgeProc(config(server, pki, { certificate, private_key: privateKey }));
  await firstValue(bridge);
  assert.match(bridge.stderr, /certificate .*user\.pem/);
  await bridge.stop();
});

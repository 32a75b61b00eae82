"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { parseConfig, describe } = require("../lib/config");
const { BridgeProc, tempDir } = require("./harness");

const base = { url: "opc.tcp://127.0.0.1:4840", pki_dir: "/tmp/x", trends: [{ number: 1, node: "ns=2;s=Speed" }] };
const withKeys = (extra) => JSON.stringify({ ...base, ...extra });

test("secure defaults", () => {
  const cfg = parseConfig(JSON.stringify(base));
  assert.equal(cfg.securityMode, "SignAndEncrypt");
  assert.equal(cfg.securityPolicy, "Basic256Sha256");
  assert.equal(cfg.timestamps, "server");
  assert.equal(cfg.cycleEvent, false);
});

test("every node id form is taken", () => {
  for (const node of [
    "ns=2;s=Machine.Speed",
    "i=2258",
    "ns=3;i=1001",
    "ns=2;g=09087e75-8e5e-499b-954f-f2a9603db28a",
    "ns=4;b=M/RbKBsRVkePCePcx24oRA==",
  ])
    assert.equal(parseConfig(withKeys({ trends: [{ number: 1, node }] })).trends[0].node, node);
});

test("a wrong setting is refused with the key at fault", () => {
  const cases = [
    ["not json", /not JSON/],
    ["[1]", /JSON object/],
    [withKeys({ url: "http://127.0.0.1:4840" }), /url/],
    [withKeys({ url: "opc.tcp://host;rm -rf /" }), /url/],
    [withKeys({ security_mode: "none" }), /security_mode/],
    [withKeys({ security_policy: "Basic128Rsa15" }), /security_policy/],
    [withKeys({ security_mode: "None", security_policy: "Basic256Sha256" }), /security_policy/],
    [withKeys({ password: "x" }), /password wants a user/],
    [withKeys({ certificate: "/nonexistent.pem", private_key: "/nonexistent.key" }), /certificate: no such file/],
    [withKeys({ certificate: "/nonexistent.pem" }), /certificate and private_key/],
    [JSON.stringify({ ...base, pki_dir: undefined }), /pki_dir/],
    [withKeys({ timestamps: "local" }), /timestamps/],
    [withKeys({ trends: [{ number: 1, node: "Speed" }] }), /trends\[0\]\.node/],
    [withKeys({ trends: [{ number: 1, node: "ns=2;s=" }] }), /trends\[0\]\.node/],
    [withKeys({ trends: [{ number: 6, node: "i=1" }] }), /number must be 1 to 5/],
    [withKeys({ trends: [{ number: 1, node: "i=1" }, { number: 1, node: "i=2" }] }), /twice/],
    [withKeys({ trends: [{ number: 1, node: "i=1", deadband: -1 }] }), /deadband/],
    [withKeys({ trends: [{ number: 1, node: "i=1", sampling_ms: "fast" }] }), /sampling_ms/],
    [withKeys({ counter: { node: 42 } }), /counter\.node/],
    [withKeys({ trends: [] }), /nothing to subscribe/],
    [withKeys({ cycle_event: "yes" }), /cycle_event/],
    [withKeys({ passwrd: "x" }), /unknown key passwrd/],
  ];
  for (const [text, message] of cases) assert.throws(() => parseConfig(text), message, text);
});

test("a user without a password has an empty one", () => {
  assert.equal(parseConfig(withKeys({ user: "operator" })).password, "");
});

test("the description a log shows holds no password", () => {
  const cfg = parseConfig(withKeys({ user: "operator", password: "s3cret-pw" }));
  assert.match(describe(cfg), /user operator/);
  assert.doesNotMatch(describe(cfg), /s3cret-pw/);
});

test("the bridge exits 2 on a refused configuration, naming the key and never the password", async () => {
  const bridge = new BridgeProc(withKeys({ user: "operator", password: "s3cret-pw", security_mode: "Fast" }));
  const { code } = await bridge.exited;
  assert.equal(code, 2);
  assert.match(bridge.stderr, /security_mode/);
  assert.doesNotMatch(bridge.stderr, /s3cret-pw/);
  assert.equal(bridge.lines.length, 0);
});

test("a user certificate that is no certificate is refused at start", async () => {
  const dir = tempDir("cert");
  const junk = require("path").join(dir, "junk.pem");
  require("fs").writeFileSync(junk, "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  const bridge = new BridgeProc(withKeys({ certificate: junk, private_key: junk }));
  const { code } = await bridge.exited;
  assert.equal(code, 2);
  assert.match(bridge.stderr, /certificate .*junk\.pem: not a certificate/);
});

test("the bridge exits when its stdin closes before any configuration", async () => {
  const bridge = new BridgeProc();
  bridge.child.stdin.end();
  const { code } = await bridge.exited;
  assert.equal(code, 0);
});

"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { makeLibraryLog } = require("../lib/library_log");

const at = (filename, callerline) => ({ filename, callerline });

test("a repeated library warning is written once per window and counted after it", () => {
  const lines = [];
  let clock = 0;
  const log = makeLibraryLog((l) => lines.push(l), { now: () => clock, windowMs: 1000 });
  // Each reconnection attempt repeats the same explanation, one warning per place in the library.
  for (let attempt = 0; attempt < 5; attempt++) {
    log.warning(at("client_base_impl", 1388), "verification has failed", attempt);
    log.warning(at("client_base_impl", 1434), "verify that the server certificate is trusted");
    clock += 100;
  }
  assert.deepEqual(lines, [
    "opcua-bridge: node-opcua warning (client_base_impl:1388): verification has failed 0",
    "opcua-bridge: node-opcua warning (client_base_impl:1434): verify that the server certificate is trusted",
  ]);
  // A new window: the count of what was left out, then the warning once more.
  clock = 1000;
  log.warning(at("client_base_impl", 1388), "verification has failed", 5);
  assert.equal(lines.length, 4);
  assert.match(lines[2], /^opcua-bridge: 8 repeated node-opcua warning\(s\) left out/);
  assert.match(lines[3], /\(client_base_impl:1388\): verification has failed 5$/);
  // The timer's flush reports a count even when no warning follows; nothing when none was left out.
  log.warning(at("client_base_impl", 1388), "again");
  log.flush();
  assert.match(lines[4], /^opcua-bridge: 1 repeated/);
  log.flush();
  assert.equal(lines.length, 5);
});

test("library errors are never left out", () => {
  const lines = [];
  const log = makeLibraryLog((l) => lines.push(l), { now: () => 0, windowMs: 1000 });
  for (let i = 0; i < 3; i++) log.error(at("client_session_impl", 77), "BadSessionIdInvalid", { id: i });
  log.error(undefined, "no context");
  assert.equal(lines.length, 4);
  assert.equal(lines[2], "opcua-bridge: node-opcua error (client_session_impl:77): BadSessionIdInvalid { id: 2 }");
  assert.equal(lines[3], "opcua-bridge: node-opcua error (node-opcua): no context");
});

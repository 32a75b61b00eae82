"use strict";
// Losing the server and getting it back: restart, an outage at start, dropped and timed-out sessions.
const test = require("node:test");
const assert = require("node:assert/strict");
const { TestServer, BridgeProc, node } = require("./harness");

function config(server, extra = {}) {
  return {
    url: server.endpoint,
    security_mode: "None",
    trends: [{ number: 1, node: node("Value1"), sampling_ms: 0 }],
    reconnect_max_ms: 1000,
    ...extra,
  };
}

// Waits for one "lost" and then one "restored" line after index `from`, and a value set afterwards.
async function expectLostAndRestored(bridge, server, from, value) {
  const lost = await bridge.waitRecord((r) => r.connection === "lost", "the lost line", 20000, from);
  assert.ok(lost.reason.length > 0);
  await bridge.waitRecord((r) => r.connection === "restored", "the restored line", 30000, from);
  const after = bridge.lines.length;
  await server.command(`set Value1 ${value}`);
  await bridge.waitRecord((r) => r.trend === 1 && r.value === value, "a value after the return", 30000, after);
  // One loss, one return: the collector writes one row error, not one per attempt.
  const changes = bridge.records.slice(from).filter((r) => r.connection);
  assert.deepEqual(changes.map((r) => r.connection), ["lost", "restored"]);
  return lost;
}

test("a server restart: one lost line, one restored line, then values again", async (t) => {
  const server = await new TestServer().ready();
  const bridge = new BridgeProc(config(server));
  t.after(() => Promise.all([bridge.stop(), server.stop()]));
  await bridge.waitRecord((r) => r.trend === 1, "the first value");
  const from = bridge.lines.length;
  await server.command("down");
  await new Promise((r) => setTimeout(r, 3000));
  await server.command("up");
  await expectLostAndRestored(bridge, server, from, 17.5);
  const from2 = bridge.lines.length;
  await server.command("restart");
  await expectLostAndRestored(bridge, server, from2, 18.5);
});

test("a server that is not there at start: lost at once, restored when it comes", async (t) => {
  const port = await require("./harness").freePort();
  const bridge = new BridgeProc({ ...config({ endpoint: `opc.tcp://127.0.0.1:${port}` }) });
  t.after(() => bridge.stop());
  const lost = await bridge.waitRecord((r) => r.connection === "lost", "the lost line");
  assert.match(lost.t, /^\d{4}-/);
  // It keeps trying, with a growing pause, without writing the loss again.
  await bridge.waitUntil(() => ((bridge.stderr.match(/next attempt/g) || []).length >= 3 ? true : undefined), "three attempts");
  assert.equal(bridge.records.filter((r) => r.connection).length, 1);
  const server = await new TestServer(["--port", String(port)]).ready();
  t.after(() => server.stop());
  await bridge.waitRecord((r) => r.connection === "restored", "the restored line", 30000);
  await bridge.waitRecord((r) => r.trend === 1 && r.value === 0, "the first value");
});

test("sessions the server drops or lets time out are opened again", async (t) => {
  const server = await new TestServer().ready();
  t.after(() => server.stop());

  await t.test("dropped by the server", async () => {
    const bridge = new BridgeProc(config(server));
    await bridge.waitRecord((r) => r.trend === 1, "the first value");
    const from = bridge.lines.length;
    assert.match(await server.command("drop"), /ok drop 1/);
    await expectLostAndRestored(bridge, server, from, 21.25);
    await bridge.stop();
  });

  await t.test("timed out while the bridge stood still", async () => {
    const bridge = new BridgeProc(config(server, { session_timeout_ms: 1500 }));
    await bridge.waitRecord((r) => r.trend === 1, "the first value");
    const from = bridge.lines.length;
    // A bridge that cannot answer for longer than its session timeout, as on an overloaded host.
    bridge.child.kill("SIGSTOP");
    await new Promise((r) => setTimeout(r, 5000));
    assert.match(await server.command("sessions"), /ok sessions 0/);
    bridge.child.kill("SIGCONT");
    await expectLostAndRestored(bridge, server, from, 22.25);
    await bridge.stop();
  });
});

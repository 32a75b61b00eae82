"use strict";
// The data path against a real server: values, qualities, the counter and the cycle event.
const test = require("node:test");
const assert = require("node:assert/strict");
const { TestServer, BridgeProc, node } = require("./harness");

const TRENDS = [1, 2, 3, 4].map((n) => ({ number: n, node: node(`Value${n}`), sampling_ms: 0 }));

function config(server, extra = {}) {
  return {
    url: server.endpoint,
    security_mode: "None",
    counter: { node: node("CycleCounter"), sampling_ms: 0 },
    trends: [...TRENDS, { number: 5, node: node("Missing") }],
    ...extra,
  };
}

test("values, qualities and the counter arrive; a missing node is one bad line", async (t) => {
  const server = await new TestServer().ready();
  const bridge = new BridgeProc(config(server));
  t.after(() => Promise.all([bridge.stop(), server.stop()]));

  const missing = await bridge.waitRecord((r) => r.trend === 5, "the missing node's line");
  assert.equal(missing.quality, "bad");
  assert.equal(missing.value, null);
  assert.match(missing.reason, /ns=1;s=Missing.*BadNodeIdUnknown/);
  assert.match(bridge.stderr, /trend 5: .*BadNodeIdUnknown/);
  // The other four start with the server's initial values.
  for (const n of [1, 2, 3, 4]) await bridge.waitRecord((r) => r.trend === n && r.value === 0, `trend ${n}'s first value`);

  await server.command("set CycleCounter 123456");
  await bridge.waitRecord((r) => r.counter === 123456 && r.trend === undefined, "the counter line");

  const steps = [
    ["set Value1 12.5", 1, { value: 12.5, quality: "good" }],
    ["set Value2 -3", 2, { value: -3, quality: "good" }],
    ["set Value1 7 UncertainLastUsableValue", 1, { value: 7, quality: "uncertain", reason: /UncertainLastUsableValue/ }],
    ["status Value3 BadSensorFailure", 3, { value: null, quality: "bad", reason: /BadSensorFailure/ }],
    ['set Value4 "12.5"', 4, { value: null, quality: "bad", reason: /String/ }],
    ["set Value4 [1,2,3]", 4, { value: null, quality: "bad", reason: /array/ }],
    ["set Value4 null", 4, { value: null, quality: "bad", reason: /null/ }],
    ["set Value3 99", 3, { value: 99, quality: "good" }],
  ];
  for (const [cmd, trend, want] of steps) {
    const from = bridge.lines.length;
    await server.command(cmd);
    const rec = await bridge.waitRecord((r) => r.trend === trend, `the line after "${cmd}"`, 30000, from);
    assert.equal(rec.value, want.value, cmd);
    assert.equal(rec.quality, want.quality, cmd);
    if (want.reason) assert.match(rec.reason, want.reason, cmd);
    else assert.equal(rec.reason, undefined, cmd);
    // Every sample carries the counter as it stood then.
    assert.equal(rec.counter, 123456, cmd);
    assert.match(rec.t, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$/, cmd);
  }
});

test("a cycle event: all values of one cycle share its time and counter", async (t) => {
  // The server's clock an hour behind, so that its time stamps are told from the bridge's clock.
  const server = await new TestServer(["--clock-offset", "-3600000"]).ready();
  t.after(() => server.stop());
  const cases = [
    ["server", (ms) => Math.abs(ms - (Date.now() - 3600000)) < 60000],
    ["collector", (ms) => Math.abs(ms - Date.now()) < 60000],
  ];
  const trends = [...TRENDS, { number: 5, node: node("Value5") }];
  for (const [timestamps, plausible] of cases) {
    const bridge = new BridgeProc(config(server, { timestamps, cycle_event: true, trends }));
    t.after(() => bridge.stop());
    await bridge.waitUntil(() => (/subscribed to CycleParametersEventType/.test(bridge.stderr) ? true : undefined), "the event subscription");
    for (const n of [1, 2, 3, 4, 5]) await bridge.waitRecord((r) => r.trend === n, `trend ${n}'s first value`);
    const counter = timestamps === "server" ? 777 : 778;
    const values = { Value1: 1.5, Value2: 2.5, Value3: 3.5, Value4: 4.5, Value5: 5.5 };
    const from = bridge.lines.length;
    await server.command(`cycle ${JSON.stringify({ counter, values })}`);
    // The event's lines: one time for all five trends (the data changes of the same nodes may add
    // lines of their own, with the same values).
    const time = await bridge.waitUntil(() => {
      const recs = bridge.records.slice(from).filter((r) => r.counter === counter && r.trend !== undefined);
      for (const r of recs) if (new Set(recs.filter((x) => x.t === r.t).map((x) => x.trend)).size === 5) return r.t;
      return undefined;
    }, `five lines of one cycle (${timestamps})`);
    const recs = bridge.records.slice(from).filter((r) => r.counter === counter && r.trend !== undefined);
    for (const r of recs) assert.deepEqual([r.value, r.quality], [r.trend + 0.5, "good"], JSON.stringify(r));
    assert.ok(plausible(Date.parse(time)), `${timestamps}: ${time}`);
    assert.ok(
      bridge.records.slice(from).some((r) => r.counter === counter && r.trend === undefined),
      "a counter line for the cycle",
    );
    await bridge.stop();
  }
});

test("a flood of changes and of cycle events: the bridge keeps up and the last ones arrive", async (t) => {
  const server = await new TestServer().ready();
  const bridge = new BridgeProc(config(server, { cycle_event: true, trends: [...TRENDS, { number: 5, node: node("Value5") }] }));
  t.after(() => Promise.all([bridge.stop(), server.stop()]));
  await bridge.waitUntil(() => (/subscribed to CycleParametersEventType/.test(bridge.stderr) ? true : undefined), "the event subscription");
  await server.command("flood Value1 50000", 120000);
  await server.command("set Value1 -42.25");
  await bridge.waitRecord((r) => r.trend === 1 && r.value === -42.25, "the value after the flood", 30000);
  const started = Date.now();
  await server.command("cycles 3000 1000", 120000);
  t.diagnostic(`3000 cycle events raised in ${Date.now() - started} ms`);
  await bridge.waitRecord((r) => r.trend === 5 && r.counter === 3999 && r.value === 3999.4, "the last cycle", 60000);
  t.diagnostic(`the last of them arrived after ${Date.now() - started} ms`);
  const recs = bridge.records;
  assert.equal(recs.filter((r) => r.connection).length, 0, "never a lost session");
  const cycleLines = recs.filter((r) => r.trend !== undefined && r.counter >= 1000);
  assert.ok(cycleLines.length > 3000, `the flood reached the bridge: ${cycleLines.length} lines`);
  // Whatever the queues dropped, each cycle that arrived is whole: five lines under one time and
  // counter, each with that cycle's own value.
  const groups = new Map();
  for (const r of cycleLines) groups.set(`${r.t} ${r.counter}`, [...(groups.get(`${r.t} ${r.counter}`) || []), r]);
  const cycles = [...groups.values()].filter((g) => g.length >= 5);
  assert.ok(cycles.length > 500, `whole cycles: ${cycles.length}`);
  for (const g of cycles) {
    const own = g.filter((r) => Math.abs(r.value - (r.counter + (r.trend - 1) / 10)) < 1e-9);
    assert.deepEqual([...new Set(own.map((r) => r.trend))].sort(), [1, 2, 3, 4, 5], JSON.stringify(g));
  }
});

test("the bridge exits when the collector closes its stdin", async (t) => {
  const server = await new TestServer().ready();
  t.after(() => server.stop());
  const bridge = new BridgeProc(config(server, { trends: [TRENDS[0]] }));
  await bridge.waitRecord((r) => r.trend === 1, "the first value");
  const started = Date.now();
  bridge.child.stdin.end();
  const { code } = await bridge.exited;
  assert.equal(code, 0);
  assert.ok(Date.now() - started < 5000, "within the shutdown bound");
  assert.match(await server.command("sessions"), /ok sessions 0/);
});

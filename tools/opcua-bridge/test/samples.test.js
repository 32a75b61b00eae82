"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { DataType, Variant, VariantArrayType, StatusCodes, DataValue } = require("node-opcua");
const { sampleOf, formatTime, stampOf } = require("../lib/samples");

const v = (dataType, value, arrayType) => new Variant({ dataType, value, arrayType });

test("values and status codes become a value and a quality", () => {
  const cases = [
    // [variant, status, expected fields]
    [v(DataType.Double, 12.5), StatusCodes.Good, { value: 12.5, quality: "good" }],
    [v(DataType.Float, 0.5), StatusCodes.Good, { value: 0.5, quality: "good" }],
    [v(DataType.UInt32, 4294967295), StatusCodes.Good, { value: 4294967295, quality: "good" }],
    [v(DataType.Int16, -7), StatusCodes.GoodLocalOverride, { value: -7, quality: "good" }],
    [v(DataType.Int64, [-1, 4294967295], VariantArrayType.Scalar), StatusCodes.Good, { value: -1, quality: "good" }],
    [v(DataType.UInt64, [1, 0], VariantArrayType.Scalar), StatusCodes.Good, { value: 4294967296, quality: "good" }],
    [v(DataType.Boolean, true), StatusCodes.Good, { value: 1, quality: "good" }],
    [v(DataType.Double, 3), StatusCodes.UncertainLastUsableValue, { value: 3, quality: "uncertain" }],
    // A bad status carries no value, whatever the server put beside it.
    [v(DataType.Double, 3), StatusCodes.BadSensorFailure, { value: null, quality: "bad" }],
    [v(DataType.Double, 3), StatusCodes.BadNoCommunication, { value: null, quality: "bad" }],
    [v(DataType.String, "12.5"), StatusCodes.Good, { value: null, quality: "bad" }],
    [v(DataType.Double, [1, 2], VariantArrayType.Array), StatusCodes.Good, { value: null, quality: "bad" }],
    [new Variant({ dataType: DataType.Null }), StatusCodes.Good, { value: null, quality: "bad" }],
    [v(DataType.Double, NaN), StatusCodes.Good, { value: null, quality: "bad" }],
    [v(DataType.Double, Infinity), StatusCodes.Good, { value: null, quality: "bad" }],
    [v(DataType.DateTime, new Date()), StatusCodes.Good, { value: null, quality: "bad" }],
    // Uncertain but unusable is still bad: the line must never carry a non-number.
    [v(DataType.String, "x"), StatusCodes.UncertainInitialValue, { value: null, quality: "bad" }],
  ];
  for (const [variant, statusCode, expected] of cases) {
    const s = sampleOf(new DataValue({ value: variant, statusCode }));
    const label = `${DataType[variant.dataType]} ${JSON.stringify(variant.value)} ${statusCode.name}`;
    assert.equal(s.value, expected.value, label);
    assert.equal(s.quality, expected.quality, label);
    if (expected.quality === "good") assert.equal(s.reason, undefined, label);
    else assert.ok(typeof s.reason === "string" && s.reason.length > 0, `${label}: a reason`);
  }
});

test("the reason names the status code or the wrong type", () => {
  const bad = sampleOf(new DataValue({ value: v(DataType.Double, 1), statusCode: StatusCodes.BadSensorFailure }));
  assert.match(bad.reason, /BadSensorFailure/);
  const str = sampleOf(new DataValue({ value: v(DataType.String, "on"), statusCode: StatusCodes.Good }));
  assert.match(str.reason, /String/);
  const arr = sampleOf(
    new DataValue({ value: v(DataType.Int32, [1], VariantArrayType.Array), statusCode: StatusCodes.Good }),
  );
  assert.match(arr.reason, /array/);
});

test("times carry milliseconds and the local offset", () => {
  const saved = process.env.TZ;
  try {
    // The zone is read per call in Node, so the test can switch it.
    process.env.TZ = "Europe/Berlin";
    assert.equal(formatTime(new Date("2026-05-14T04:00:01.250Z")), "2026-05-14T06:00:01.250+02:00");
    assert.equal(formatTime(new Date("2026-01-14T05:00:00.005Z")), "2026-01-14T06:00:00.005+01:00");
    process.env.TZ = "America/St_Johns";
    assert.equal(formatTime(new Date("2026-01-14T12:00:00.000Z")), "2026-01-14T08:30:00.000-03:30");
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
});

test("the line's time: source, then server time stamp, else the bridge's clock", () => {
  const now = new Date("2026-05-14T06:00:00Z");
  const source = new Date("2026-05-14T05:00:00Z");
  const server = new Date("2026-05-14T05:30:00Z");
  const none = new Date("1601-01-01T00:00:00Z");
  const cases = [
    [{ sourceTimestamp: source, serverTimestamp: server }, true, source],
    [{ sourceTimestamp: null, serverTimestamp: server }, true, server],
    [{ sourceTimestamp: none, serverTimestamp: none }, true, now],
    [{ sourceTimestamp: source, serverTimestamp: server }, false, now],
  ];
  for (const [dv, useServer, expected] of cases) assert.equal(stampOf(dv, useServer, now), expected);
});

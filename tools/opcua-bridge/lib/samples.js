"use strict";
// What one OPC UA value becomes on the collector's line: a number with its quality, or a bad sample
// with the reason. Pure functions, so that the mapping is tested without a server.

const { DataType, VariantArrayType } = require("node-opcua");

const NUMERIC = new Set([
  DataType.SByte,
  DataType.Byte,
  DataType.Int16,
  DataType.UInt16,
  DataType.Int32,
  DataType.UInt32,
  DataType.Float,
  DataType.Double,
]);

// The two top bits of a status code give its severity: 00 good, 01 uncertain, 10 and 11 bad.
function qualityOf(statusCode) {
  const value = statusCode ? statusCode.value >>> 0 : 0;
  const severity = value >>> 30;
  if (severity === 0) return "good";
  if (severity === 1) return "uncertain";
  return "bad";
}

function statusName(statusCode) {
  if (!statusCode) return "Good";
  return statusCode.name || `0x${(statusCode.value >>> 0).toString(16).padStart(8, "0")}`;
}

// 64-bit integers arrive as [high, low] words; beyond 2^53 they are no longer exact, which the
// store's double would lose anyway.
function int64ToNumber(words, signed) {
  if (!Array.isArray(words) || words.length !== 2) return NaN;
  const [high, low] = words;
  const h = signed ? high | 0 : high >>> 0;
  return h * 4294967296 + (low >>> 0);
}

// The number a variant holds, or the reason why it holds none.
function numberOf(variant) {
  if (!variant || variant.dataType === DataType.Null || variant.value === null || variant.value === undefined)
    return { reason: "no value (null)" };
  if (variant.arrayType !== undefined && variant.arrayType !== VariantArrayType.Scalar)
    return { reason: `an array of ${DataType[variant.dataType]}, not a number` };
  let n;
  if (NUMERIC.has(variant.dataType)) n = Number(variant.value);
  else if (variant.dataType === DataType.Int64) n = int64ToNumber(variant.value, true);
  else if (variant.dataType === DataType.UInt64) n = int64ToNumber(variant.value, false);
  else if (variant.dataType === DataType.Boolean) n = variant.value ? 1 : 0;
  else return { reason: `a ${DataType[variant.dataType]}, not a number` };
  if (!Number.isFinite(n)) return { reason: `not a finite number (${n})` };
  return { value: n };
}

// A data value as the fields of a sample line: value, quality and, unless good, a reason.
function sampleOf(dataValue) {
  const quality = qualityOf(dataValue.statusCode);
  if (quality === "bad") return { value: null, quality, reason: statusName(dataValue.statusCode) };
  const n = numberOf(dataValue.value);
  if (n.reason !== undefined) return { value: null, quality: "bad", reason: n.reason };
  if (quality === "uncertain") return { value: n.value, quality, reason: statusName(dataValue.statusCode) };
  return { value: n.value, quality };
}

function pad(n, width = 2) {
  return String(n).padStart(width, "0");
}

// Local time with its offset, in milliseconds: what the collector's lines carry.
function formatTime(date) {
  const offsetMin = -date.getTimezoneOffset();
  const sign = offsetMin >= 0 ? "+" : "-";
  const abs = Math.abs(offsetMin);
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}.${pad(date.getMilliseconds(), 3)}` +
    `${sign}${pad(Math.floor(abs / 60))}:${pad(abs % 60)}`
  );
}

function validDate(d) {
  // OPC UA's "no time stamp" is its minimum date, 1601-01-01.
  return d instanceof Date && Number.isFinite(d.getTime()) && d.getUTCFullYear() > 1601;
}

// The line's time: the one the server gave (the source's time stamp, else the server's) when the
// configuration asks for server time, else the bridge's clock.
function stampOf(dataValue, useServerTime, now = new Date()) {
  if (useServerTime && dataValue) {
    if (validDate(dataValue.sourceTimestamp)) return dataValue.sourceTimestamp;
    if (validDate(dataValue.serverTimestamp)) return dataValue.serverTimestamp;
  }
  return now;
}

module.exports = { qualityOf, numberOf, sampleOf, formatTime, stampOf, validDate, statusName };

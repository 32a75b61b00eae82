"use strict";
// node-opcua's own log, sent on to the collector's. The library explains a refused certificate or a
// failed connection in about a dozen warning lines and repeats them with every reconnection attempt;
// each warning (one place in the library) is written the first time in a window, the repeats are
// counted into one line when the window ends. Errors are always written.

const util = require("util");

const WINDOW_MS = 10 * 60 * 1000;

function placeOf(context) {
  if (!context || typeof context !== "object") return "node-opcua";
  return `${context.filename || "node-opcua"}:${context.callerline || "?"}`;
}

// write(text) takes one line; now() gives milliseconds. Answers { warning, error, flush }, the first
// two in the form the library's logger hooks call them: (context, ...args).
function makeLibraryLog(write, { now = Date.now, windowMs = WINDOW_MS } = {}) {
  let windowStart = now();
  let seen = new Set();
  let repeats = 0;

  function flush() {
    if (repeats > 0) {
      const minutes = Math.max(1, Math.round((now() - windowStart) / 60000));
      write(`opcua-bridge: ${repeats} repeated node-opcua warning(s) left out in the last ${minutes} min`);
    }
    windowStart = now();
    seen = new Set();
    repeats = 0;
  }

  function warning(context, ...args) {
    if (now() - windowStart >= windowMs) flush();
    const place = placeOf(context);
    if (seen.has(place)) {
      repeats++;
      return;
    }
    seen.add(place);
    write(`opcua-bridge: node-opcua warning (${place}): ${util.format(...args)}`);
  }

  function error(context, ...args) {
    write(`opcua-bridge: node-opcua error (${placeOf(context)}): ${util.format(...args)}`);
  }

  return { warning, error, flush };
}

module.exports = { makeLibraryLog, WINDOW_MS };

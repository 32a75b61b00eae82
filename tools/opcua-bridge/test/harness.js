"use strict";
// Starts the test server and the bridge as the collector would, and waits on their lines.

const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");

const ROOT = path.join(__dirname, "..");

// One child process whose stdout lines are collected and can be awaited.
class Proc {
  constructor(args, { env } = {}) {
    this.lines = [];
    this.waiters = [];
    this.stderr = "";
    this.child = spawn(process.execPath, args, { cwd: ROOT, stdio: ["pipe", "pipe", "pipe"], env: env || process.env });
    this.exited = new Promise((resolve) => this.child.on("exit", (code, signal) => resolve({ code, signal })));
    readline.createInterface({ input: this.child.stdout }).on("line", (line) => {
      this.lines.push(line);
      this.check();
    });
    this.child.stderr.on("data", (d) => {
      this.stderr += d;
      this.check();
    });
    this.child.stdin.on("error", () => {});
  }

  check() {
    this.waiters = this.waiters.filter((w) => {
      const found = w.test();
      if (found !== undefined) {
        clearTimeout(w.timer);
        w.resolve(found);
        return false;
      }
      return true;
    });
  }

  // Resolves with the first result of test() that is not undefined; test runs on every new output.
  waitUntil(test, what, ms = 30000) {
    const found = test();
    if (found !== undefined) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const w = { test, resolve };
      w.timer = setTimeout(() => {
        this.waiters = this.waiters.filter((x) => x !== w);
        reject(new Error(`timed out waiting for ${what}\n--- stdout:\n${this.lines.join("\n")}\n--- stderr:\n${this.stderr}`));
      }, ms);
      this.waiters.push(w);
    });
  }

  write(line) {
    this.child.stdin.write(line + "\n");
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.stdin.end();
      const timer = setTimeout(() => this.child.kill("SIGKILL"), 8000);
      await this.exited;
      clearTimeout(timer);
    }
  }
}

class TestServer extends Proc {
  constructor(args = []) {
    super(["test-server.js", ...args]);
  }

  async ready() {
    this.endpoint = await this.waitUntil(() => {
      const l = this.lines.find((x) => x.startsWith("endpoint "));
      return l && l.slice("endpoint ".length);
    }, "the server's endpoint");
    this.certificate = this.lines.find((x) => x.startsWith("certificate ")).slice("certificate ".length);
    return this;
  }

  // Sends a command and waits for its answer.
  async command(cmd, ms = 30000) {
    const before = this.lines.length;
    this.write(cmd);
    const answer = await this.waitUntil(() => {
      for (let i = before; i < this.lines.length; i++) if (/^(ok|error) /.test(this.lines[i])) return this.lines[i];
      return undefined;
    }, `the answer to ${cmd}`, ms);
    if (answer.startsWith("error ")) throw new Error(`test server: ${answer}`);
    return answer;
  }
}

class BridgeProc extends Proc {
  constructor(config, { env } = {}) {
    super(["bridge.js"], { env });
    if (config !== undefined) this.write(typeof config === "string" ? config : JSON.stringify(config));
  }

  get records() {
    return this.lines.map((l) => JSON.parse(l));
  }

  // The first record from index `from` on that matches.
  waitRecord(match, what, ms, from = 0) {
    return this.waitUntil(() => {
      const recs = this.lines.slice(from).map((l) => JSON.parse(l));
      return recs.find(match);
    }, what, ms);
  }
}

// A scratch folder, removed when the test file's process ends.
function tempDir(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `opcua-${name}-`));
  process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Puts the server's certificate where the bridge trusts it, as an operator would.
function trustServer(pkiDir, certificateFile) {
  const trusted = path.join(pkiDir, "trusted", "certs");
  fs.mkdirSync(trusted, { recursive: true });
  fs.copyFileSync(certificateFile, path.join(trusted, "test-server.pem"));
}

const node = (name) => `ns=1;s=${name}`;

function freePort() {
  return new Promise((resolve, reject) => {
    const s = require("net").createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

module.exports = { TestServer, BridgeProc, tempDir, trustServer, node, freePort };

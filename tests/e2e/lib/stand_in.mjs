// The local HTTPS stand-in of the vendor service (tests/service/stand_in.py):
// started once per group, reconfigured between tests, its request log read back.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { onExit, waitFor } from "./harness.mjs";

export class StandIn {
  constructor({ child, port, dir }) {
    this.child = child;
    this.port = port;
    this.dir = dir;
    this.baseUrl = `https://127.0.0.1:${port}`;
    this.caFile = join(dir, "certs", "ca.pem");
    this.configFile = join(dir, "routes.json");
    this.logFile = join(dir, "requests.jsonl");
  }

  /** Routes as the stand-in reads them: {"GET /api/products": {...}, ...}; the rest answer by default. */
  configure(routes = {}) {
    const next = `${this.configFile}.next`;
    writeFileSync(next, JSON.stringify(routes));
    renameSync(next, this.configFile); // read afresh by every request, so never half-written
  }

  /** Every request received so far, oldest first. */
  requests() {
    if (!existsSync(this.logFile)) return [];
    return readFileSync(this.logFile, "utf8")
      .split("\n")
      .filter((line) => line.trim() !== "")
      .map((line) => JSON.parse(line));
  }

  requestsTo(method, path) {
    return this.requests().filter((r) => r.method === method && r.path === path);
  }

  async waitForRequests(method, path, count, options) {
    return waitFor(`${count} ${method} ${path} request(s) at the stand-in`, () => {
      const seen = this.requestsTo(method, path);
      return seen.length >= count && seen;
    }, options);
  }

  stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill("SIGTERM");
  }
}

export async function startStandIn({ python, script, dir }) {
  mkdirSync(dir, { recursive: true });
  const child = spawn(
    python,
    [script, "--cert-dir", join(dir, "certs"), "--config", join(dir, "routes.json"), "--log", join(dir, "requests.jsonl"), "--watch-stdin"],
    { stdio: ["pipe", "pipe", "pipe"] },
  );
  const forget = onExit(() => child.kill("SIGKILL"));
  child.on("exit", forget);
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const port = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`the stand-in did not start: ${stderr}`)), 20_000);
    lines.once("line", (line) => {
      clearTimeout(timer);
      resolve(Number(line.trim()));
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the stand-in ended with status ${code}: ${stderr}`));
    });
  });
  return new StandIn({ child, port, dir });
}

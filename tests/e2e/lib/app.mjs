// One run of the real program: its own HOME, working folder, DevTools port
// and stand-in opener, its output captured, its windows reached with
// puppeteer-core over the DevTools protocol.
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { onExit, waitFor } from "./harness.mjs";
import { attachNative } from "./native.mjs";

export const ORIGIN = "ribbonfall://localhost";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Variables of the machine that would make the run depend on the desktop it was started from.
const UNSET = [
  "QT_QPA_PLATFORM",
  "QTWEBENGINE_CHROMIUM_FLAGS",
  "XDG_CONFIG_HOME",
  "XDG_DATA_HOME",
  "XDG_CACHE_HOME",
  "XDG_CONFIG_DIRS",
  "XDG_DATA_DIRS",
  "LC_ALL",
  "RIBBONFALL_VENDOR_BASE_URL",
  "RIBBONFALL_CA_FILE",
];

// Records each call as one JSON line instead of opening anything.
function writeFakeOpener(binDir, logFile) {
  mkdirSync(binDir, { recursive: true });
  const script = join(binDir, "xdg-open");
  writeFileSync(
    script,
    `#!/usr/bin/env python3
import json, sys
with open(${JSON.stringify(logFile)}, "a", encoding="utf-8") as log:
    log.write(json.dumps(sys.argv[1:]) + "\\n")
`,
  );
  chmodSync(script, 0o755);
}

export class AppSession {
  constructor({ child, root, home, work, openedLog, port, puppeteer }) {
    this.child = child;
    this.root = root;
    this.home = home;
    this.work = work;
    this.openedLog = openedLog;
    this.port = port;
    this.puppeteer = puppeteer;
    this.stdout = "";
    this.stderr = "";
    this.exit = null;
    this.exited = new Promise((resolve) => {
      child.on("exit", (code, signal) => {
        this.exit = { code, signal, at: Date.now() };
        resolve(this.exit);
      });
    });
    child.stdout.setEncoding("utf8");
    child.stderr.setEncoding("utf8");
    child.stdout.on("data", (text) => (this.stdout += text));
    child.stderr.on("data", (text) => (this.stderr += text));
    this.browser = null;
    this.startedAt = Date.now();
  }

  get running() {
    return this.exit === null;
  }

  stdoutLines() {
    return this.stdout.split("\n").filter((line) => line !== "");
  }

  stderrLines() {
    return this.stderr.split("\n").filter((line) => line !== "");
  }

  /** Addresses handed to the system opener so far, one argument list per call. */
  opened() {
    if (!existsSync(this.openedLog)) return [];
    return readFileSync(this.openedLog, "utf8")
      .split("\n")
      .filter((line) => line !== "")
      .map((line) => JSON.parse(line));
  }

  async waitForStdout(pattern, options) {
    return waitFor(`standard output to match ${pattern}`, () => {
      if (!this.running && !pattern.test(this.stdout)) throw new Error(`the program ended: ${JSON.stringify(this.exit)}`);
      return this.stdout.match(pattern);
    }, options);
  }

  async connect() {
    const browserURL = `http://127.0.0.1:${this.port}`;
    await waitFor("the DevTools endpoint", async () => {
      if (!this.running) throw new Error(`the program ended: ${JSON.stringify(this.exit)}\n${this.stderr}`);
      const response = await fetch(`${browserURL}/json/version`);
      return response.ok;
    }, { timeout: 30_000, interval: 100 });
    this.browser = await this.puppeteer.connect({ browserURL, defaultViewport: null, protocolTimeout: 30_000 });
  }

  /** The page of the window showing `path`, once its view has rendered. */
  async page(path = "/", { timeout = 20_000 } = {}) {
    const target = await this.browser.waitForTarget((t) => t.url() === ORIGIN + path, { timeout });
    const page = await target.page();
    page.setDefaultTimeout(10_000);
    await page.waitForSelector("#app > *", { timeout });
    return page;
  }

  /** How many windows show `path` right now. */
  async windowCount(path) {
    return this.browser.targets().filter((t) => t.type() === "page" && t.url() === ORIGIN + path).length;
  }

  /** Native calls from inside a page, the way the page itself makes them. */
  async native(page) {
    return attachNative(page);
  }

  /** Proportional memory of the program and its web engine helpers, in kB. */
  memoryPss() {
    let total = 0;
    for (const entry of readdirSync("/proc")) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        // Field 5 of stat is the process group; the name before it may hold blanks.
        const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
        const group = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]);
        if (group !== this.child.pid) continue;
        const rollup = readFileSync(`/proc/${entry}/smaps_rollup`, "utf8");
        total += Number(rollup.match(/^Pss:\s+(\d+) kB/m)[1]);
      } catch {
        // gone meanwhile, or not ours to read
      }
    }
    return total;
  }

  async waitForExit({ timeout = 10_000 } = {}) {
    return waitFor("the program to end", () => this.exit, { timeout, interval: 20 });
  }

  /** Ends the run: the program's process group goes, whatever state it is in. */
  async close() {
    try {
      await this.browser?.disconnect();
    } catch {
      // the connection dies with the program
    }
    this.killGroup();
    await Promise.race([this.exited, new Promise((r) => setTimeout(r, 5000))]);
  }

  killGroup() {
    try {
      process.kill(-this.child.pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
}

/**
 * Starts the program. `standIn` points it at the local vendor service;
 * `productId` (text) is written to .product_id in its working folder; `lang`
 * is the desktop's language (LANG).
 */
export async function launch({
  appPath,
  tmpRoot,
  puppeteer,
  standIn,
  productId,
  name = "app",
  home: keptHome,
  lang = "C.UTF-8",
}) {
  const root = mkdtempSync(join(tmpRoot, `${name}-`));
  // `home` starts the program again with an earlier run's HOME (and so its settings).
  const home = keptHome ?? join(root, "home");
  // Two empty levels above the working folder, so the launch report's
  // search one and two levels up stays inside this run.
  const work = join(root, "up2", "up1", "work");
  const runtime = join(root, "runtime");
  const bin = join(root, "bin");
  const openedLog = join(root, "opened.jsonl");
  for (const dir of [home, work]) mkdirSync(dir, { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  writeFakeOpener(bin, openedLog);
  if (productId !== undefined) writeFileSync(join(work, ".product_id"), productId);

  const port = await freePort();
  const env = { ...process.env };
  for (const key of UNSET) delete env[key];
  Object.assign(env, {
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    LANG: lang,
    PATH: `${bin}:${process.env.PATH}`,
    QTWEBENGINE_DISABLE_SANDBOX: "1",
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  });
  if (standIn) {
    env.RIBBONFALL_VENDOR_BASE_URL = standIn.baseUrl;
    env.RIBBONFALL_CA_FILE = standIn.caFile;
  }

  // A process group of its own, so that the web engine's helpers go with it.
  const child = spawn(appPath, [], { cwd: work, env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  const session = new AppSession({ child, root, home, work, openedLog, port, puppeteer });
  const forget = onExit(() => session.killGroup());
  session.exited.then(() => setTimeout(() => {
    session.killGroup(); // helpers left behind by an abrupt end
    forget();
  }, 2000).unref());
  try {
    await session.connect();
  } catch (error) {
    await session.close();
    throw error;
  }
  return session;
}

// Runs the page tests: serves the built page, drives /usr/bin/chromium with a
// fresh profile, injects the fake native channel and the settings, and prints
// "N passed, N failed".
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, mkdirSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { serveDist } from "./server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const WEB = resolve(here, "..");
export const OUT = join(WEB, "test-output");
const FAKE_CHANNEL = readFileSync(join(here, "fake-channel.js"), "utf8");

export const SIZES = {
  main: { width: 680, height: 840 },
  about: { width: 350, height: 280 },
  feedback: { width: 500, height: 512 },
  preview: { width: 960, height: 540 },
};

/** What the native side injects into every window; a test overrides members, or passes `settings: null` for none. */
export const SETTINGS = {
  version: "0.1.0",
  vendorBaseUrl: "https://vendor.ribbonfall.example",
  siteUrl: "https://www.ribbonfall.example",
};

const registered = [];
export function test(name, fn) {
  registered.push({ name, fn });
}

class Context {
  constructor(browser, origin) {
    this.browser = browser;
    this.origin = origin;
    this.pages = [];
  }

  /** Opens the page at `path` the way a window of the program would. */
  async open({ path = "/", size = SIZES.main, scheme = "light", bridge = true, settings = {}, answers } = {}) {
    const page = await this.browser.newPage();
    page.setDefaultTimeout(5000);
    const record = { page, errors: [], foreign: [] };
    this.pages.push(record);
    page.on("pageerror", (error) => record.errors.push(error.message));
    page.on("request", (request) => {
      const url = request.url();
      if (!url.startsWith(this.origin + "/") && !url.startsWith("data:")) record.foreign.push(url);
    });
    await page.setViewport(size);
    // Less motion: each state is drawn at once, so a test need not wait out transitions.
    await page.emulateMediaFeatures([
      { name: "prefers-color-scheme", value: scheme },
      { name: "prefers-reduced-motion", value: "reduce" },
    ]);
    if (settings !== null) {
      await page.evaluateOnNewDocument((s) => (window.__RIBBONFALL__ = Object.freeze(s)), { ...SETTINGS, ...settings });
    }
    // Scripted answers for calls made while the page starts.
    if (answers) await page.evaluateOnNewDocument((a) => (window.__fakeAnswers = a), answers);
    if (bridge) await page.evaluateOnNewDocument(FAKE_CHANNEL);
    await page.goto(this.origin + path, { waitUntil: "load" });
    await page.waitForSelector("#app > *");
    return page;
  }

  /** Problems seen on any page of the test: script errors and requests that left the local server. */
  problems() {
    return this.pages.flatMap(({ errors, foreign }) => [
      ...errors.map((message) => `page error: ${message}`),
      ...foreign.map((url) => `request outside the page files: ${url}`),
    ]);
  }

  async close() {
    await Promise.all(this.pages.map(({ page }) => page.close().catch(() => {})));
  }
}

/**
 * The built page to serve: the folder named by RIBBONFALL_WEB_DIST (built
 * elsewhere, e.g. by CMake), else dist/, built first when `build` is asked.
 */
function builtPage(build) {
  const given = process.env.RIBBONFALL_WEB_DIST;
  const root = given ? resolve(given) : join(WEB, "dist");
  if (build && !given) {
    const built = spawnSync("npm", ["run", "build"], { cwd: WEB, stdio: "inherit" });
    if (built.status !== 0) process.exit(built.status ?? 1);
  }
  if (!existsSync(join(root, "index.html"))) {
    console.error(
      `${join(root, "index.html")} is missing: ${given ? "build the page there first" : "run `npm run build` first"}`,
    );
    process.exit(1);
  }
  return root;
}

/** `node test-page/run.mjs [--build] [WORDS]`: runs the tests whose names contain WORDS, or all. */
export async function run() {
  const args = process.argv.slice(2);
  const filter = args.find((arg) => !arg.startsWith("--"));
  const root = builtPage(args.includes("--build"));
  mkdirSync(OUT, { recursive: true });
  const server = await serveDist(root);
  const profile = mkdtempSync(join(tmpdir(), "ribbonfall-page-"));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    userDataDir: profile,
    protocolTimeout: 30000,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-background-networking",
      "--disable-gpu",
      "--no-first-run",
      "--disable-component-update",
      "--disable-sync",
      "--force-device-scale-factor=1",
    ],
  });

  let passed = 0;
  let failed = 0;
  try {
    for (const { name, fn } of registered) {
      if (filter && !name.includes(filter)) continue;
      const context = new Context(browser, server.origin);
      const started = performance.now();
      let error = null;
      try {
        await fn(context);
        const problems = context.problems();
        if (problems.length) error = new Error(problems.join("\n"));
      } catch (caught) {
        error = caught;
      } finally {
        await context.close();
      }
      if (error) {
        failed++;
        console.log(
          `FAIL ${name}\n     ${String(error?.stack ?? error)
            .split("\n")
            .slice(0, 8)
            .join("\n     ")}`,
        );
      } else {
        passed++;
        console.log(`ok   ${name} (${((performance.now() - started) / 1000).toFixed(1)} s)`);
      }
    }
  } finally {
    await browser.close();
    await server.close();
    rmSync(profile, { recursive: true, force: true });
  }
  console.log(`\n${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}

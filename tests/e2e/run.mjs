// End-to-end runner: drives the real program under an X server (xvfb-run)
// over the DevTools protocol and the X test extension.
//
//   node run.mjs --app build/ribbonfall [--source .] [--out build/test-output/e2e] [--python python3] [--keep] [GROUP...]
//
// GROUP is one of shell, boundary, generator, vendor, preview, fit, daily, chinese (all when none is named). --keep
// leaves the runs' temporary folders (HOME, files, stand-in logs) in place;
// they are always kept when a test fails.
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs, promisify } from "node:util";
import { launch } from "./lib/app.mjs";
import { describeWindows } from "./lib/desktop.mjs";
import { runGroups } from "./lib/harness.mjs";
import { startStandIn } from "./lib/stand_in.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const GROUPS = ["shell", "boundary", "generator", "vendor", "preview", "fit", "daily", "chinese"];

const { values, positionals } = parseArgs({
  options: {
    app: { type: "string" },
    source: { type: "string", default: resolve(here, "../..") },
    out: { type: "string" },
    python: { type: "string", default: "python3" },
    keep: { type: "boolean", default: false },
  },
  allowPositionals: true,
});

const unknown = positionals.filter((name) => !GROUPS.includes(name));
if (!values.app || unknown.length) {
  console.error(`usage: node run.mjs --app PATH [--source DIR] [--out DIR] [--python PATH] [--keep] [${GROUPS.join("|")}...]`);
  if (unknown.length) console.error(`unknown group(s): ${unknown.join(", ")}`);
  process.exit(2);
}
if (!process.env.DISPLAY) {
  console.error("no DISPLAY: run under xvfb-run");
  process.exit(2);
}

const source = resolve(values.source);
const out = resolve(values.out ?? join(source, "build", "test-output", "e2e"));
mkdirSync(out, { recursive: true });
const tmpRoot = mkdtempSync(join(tmpdir(), "ribbonfall-e2e-"));
const puppeteer = createRequire(join(source, "web", "package.json"))("puppeteer-core");

const context = {
  source,
  out,
  tmpRoot,
  /** Starts the program (see lib/app.mjs for the options). */
  launch: (options = {}) => launch({ appPath: resolve(values.app), tmpRoot, puppeteer, ...options }),
  /** Starts a stand-in of the vendor service with its own folder. */
  startStandIn: (name) =>
    startStandIn({
      python: values.python,
      script: join(source, "tests", "service", "stand_in.py"),
      dir: mkdtempSync(join(tmpRoot, `${name}-stand-in-`)),
    }),
  screenshot: (name) => join(out, `${name}.png`),
  /** What the screen showed when a test failed, for the log reader. */
  onFailure: async (testName) => {
    const file = join(out, `FAIL-${testName.replace(/[^A-Za-z0-9]+/g, "-").replace(/^-|-$/g, "")}.png`);
    await promisify(execFile)("import", ["-window", "root", file]);
    console.log(`      screen at failure: ${file}`);
    console.log(`      visible windows: ${JSON.stringify(await describeWindows())}`);
  },
};

const selected = positionals.length ? positionals : GROUPS;
for (const file of readdirSync(out)) {
  // Captures of failures from an earlier run of the same groups.
  if (selected.some((name) => file.startsWith(`FAIL-${name}-`))) rmSync(join(out, file));
}
for (const name of selected) await import(`./${name}.test.mjs`);

const failed = await runGroups(selected, context);
if (failed || values.keep) console.log(`the runs' folders are kept in ${tmpRoot}`);
else rmSync(tmpRoot, { recursive: true, force: true });
console.log(`screenshots: ${out}`);
process.exit(failed ? 1 : 0);

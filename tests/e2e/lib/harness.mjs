// A small test runner for the end-to-end suites: named groups of tests that
// share fixtures, a time limit per test, process clean-up on every way out,
// and a closing "N passed, M failed" line.
import { setTimeout as sleep } from "node:timers/promises";

const groups = [];

/** Registers a group; `body` receives { before, after, test }. */
export function group(name, body) {
  const entry = { name, before: [], after: [], tests: [] };
  body({
    before: (fn) => entry.before.push(fn),
    after: (fn) => entry.after.push(fn),
    test: (testName, fn, { timeout = 60_000 } = {}) => entry.tests.push({ name: testName, fn, timeout }),
  });
  groups.push(entry);
}

// Processes to end when the runner ends, however it ends.
const cleanups = new Set();
export function onExit(fn) {
  cleanups.add(fn);
  return () => cleanups.delete(fn);
}
function runCleanups() {
  for (const fn of [...cleanups]) {
    try {
      fn();
    } catch {
      // best effort: the process may be gone already
    }
  }
  cleanups.clear();
}
process.on("exit", runCleanups);
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, () => {
    runCleanups();
    process.exit(130);
  });
}

/**
 * Polls `probe` until it returns a truthy value (which is returned) or the
 * time is up; the error names `what` and the last value or error seen.
 */
export async function waitFor(what, probe, { timeout = 10_000, interval = 50 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      const seen = last instanceof Error ? last.message : JSON.stringify(last);
      throw new Error(`timed out after ${timeout} ms waiting for ${what} (last seen: ${seen})`);
    }
    await sleep(interval);
  }
}

function withTimeout(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

function describe(error) {
  const text = String(error?.stack ?? error);
  return text.split("\n").slice(0, 12).join("\n      ");
}

/** Runs the groups whose names are in `only` (all when empty); resolves to the failure count. */
export async function runGroups(only, context) {
  let passed = 0;
  let failed = 0;
  const fail = async (name, error) => {
    failed++;
    console.log(`FAIL  ${name}\n      ${describe(error)}`);
    try {
      await context.onFailure?.(name);
    } catch (captureError) {
      console.log(`      (no capture of the screen: ${captureError.message})`);
    }
  };
  for (const entry of groups) {
    if (only.length && !only.includes(entry.name)) continue;
    console.log(`# ${entry.name}`);
    let ready = true;
    for (const fn of entry.before) {
      try {
        await withTimeout(fn(context), 60_000, `${entry.name}: set-up`);
      } catch (error) {
        await fail(`${entry.name}: set-up`, error);
        ready = false;
        break;
      }
    }
    for (const test of entry.tests) {
      const name = `${entry.name}: ${test.name}`;
      if (!ready) {
        await fail(name, new Error("not run: the group's set-up failed"));
        continue;
      }
      const started = Date.now();
      try {
        await withTimeout(test.fn(context), test.timeout, name);
        passed++;
        console.log(`ok    ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (error) {
        await fail(name, error);
      }
    }
    for (const fn of entry.after) {
      try {
        await withTimeout(fn(context), 30_000, `${entry.name}: tear-down`);
      } catch (error) {
        await fail(`${entry.name}: tear-down`, error);
      }
    }
  }
  runCleanups();
  console.log(`\n${passed} passed, ${failed} failed`);
  return failed;
}

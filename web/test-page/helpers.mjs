// Small page helpers shared by the page tests.
import assert from "node:assert/strict";

export { assert };

export const text = (page, selector) => page.$eval(selector, (element) => element.textContent);
export const value = (page, selector) => page.$eval(selector, (element) => element.value);
export const exists = async (page, selector) => (await page.$(selector)) !== null;

/** Sets a field's whole text as one edit (keeps characters such as "\r" that typing cannot). */
export async function setValue(page, selector, text) {
  await page.$eval(
    selector,
    (element, text) => {
      const proto = Object.getPrototypeOf(element);
      Object.getOwnPropertyDescriptor(proto, "value").set.call(element, text);
      element.dispatchEvent(new Event("input", { bubbles: true }));
    },
    text,
  );
}

/** Replaces a field's text by typing over it, key by key; no keys empties it. */
export async function retype(page, selector, keys) {
  // Scrolled to the middle first, as a user would, so the sticky actions bar cannot cover it.
  await page.$eval(selector, (element) => element.scrollIntoView({ block: "center" }));
  await page.click(selector, { clickCount: 3 });
  if (keys) await page.keyboard.type(keys);
  else await page.keyboard.press("Backspace");
}

export async function waitText(page, selector, expected) {
  try {
    await page.waitForFunction(
      (selector, expected) => document.querySelector(selector)?.textContent === expected,
      {},
      selector,
      expected,
    );
  } catch {
    const actual = await page.$eval(selector, (element) => element.textContent).catch(() => "(missing)");
    assert.equal(actual, expected, `text of ${selector}`);
  }
}

export async function waitGone(page, selector) {
  await page.waitForFunction((selector) => !document.querySelector(selector), {}, selector);
}

/** Scripted answers for the next calls of a command: {ok, value} or {hold: true}. */
export const script = (page, command, ...answers) =>
  page.evaluate((command, answers) => window.__fake.script(command, ...answers), command, answers);

export const calls = (page, command) =>
  page.evaluate((command) => window.__fake.callsOf(command).map((call) => call.args), command);

export const rawCalls = (page, command) =>
  page.evaluate((command) => window.__fake.callsOf(command).map((call) => call.argsJson), command);

export async function waitCalls(page, command, count) {
  await page.waitForFunction((command, count) => window.__fake.callsOf(command).length >= count, {}, command, count);
  return calls(page, command);
}

export const release = (page, command, ok, value, detail = null) =>
  page.evaluate(
    (command, ok, value, detail) => window.__fake.release(command, ok, value, detail),
    command,
    ok,
    value,
    detail,
  );

export const emit = (page, name, payload) =>
  page.evaluate((name, payload) => window.__fake.emit(name, payload), name, payload);

/** Lets pending replies and renders settle. */
export const settle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));

export const style = (page, selector, property) =>
  page.$eval(selector, (element, property) => getComputedStyle(element)[property], property);

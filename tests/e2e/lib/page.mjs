// Small helpers for working the page's forms the way a user does: clicks and
// keys sent to the real window over the DevTools protocol.
import { waitFor } from "./harness.mjs";

export async function selectAll(page) {
  await page.keyboard.down("Control");
  await page.keyboard.press("KeyA");
  await page.keyboard.up("Control");
}

/** Replaces a field's text by typing; an empty `text` empties it with Backspace. */
export async function retype(page, selector, text) {
  await page.focus(selector);
  await selectAll(page);
  if (text === "") await page.keyboard.press("Backspace");
  else await page.keyboard.type(text);
}

export const value = (page, selector) => page.$eval(selector, (e) => e.value);
export const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

/** The result line as { text, style }, or null while it is hidden. */
export async function resultLine(page) {
  return page.evaluate(() => {
    const line = document.querySelector(".result");
    if (!line) return null;
    const style = ["success", "neutral"].find((name) => line.classList.contains(name)) ?? "error";
    return { text: line.textContent, style };
  });
}

export async function waitForResult(page, expected, options) {
  return waitFor(`the result line to read ${JSON.stringify(expected)}`, async () => {
    const line = await resultLine(page);
    const matches = expected instanceof RegExp ? expected.test(line?.text ?? "") : line?.text === expected;
    return matches && line;
  }, options);
}

/** Switches the colour scheme and waits for the eased colour changes to end. */
export async function useScheme(page, scheme) {
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
  await waitFor(`the ${scheme} look to settle`, () =>
    page.evaluate(() => document.getAnimations().every((a) => a.playState !== "running")),
  );
}

/** Shoots the page in the light and the dark scheme, leaving it light. */
export async function shootBothSchemes(page, screenshot, name) {
  await page.mouse.move(0, 0); // no hover look left on the last element clicked
  for (const scheme of ["light", "dark"]) {
    await useScheme(page, scheme);
    await page.screenshot({ path: screenshot(`${name}-${scheme}`) });
  }
  await useScheme(page, "light");
}

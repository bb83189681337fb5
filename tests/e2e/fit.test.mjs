// The windows on the X screen this run was given (tests/e2e/CMakeLists.txt
// runs this group at several sizes): the main window's frame inside the
// screen with the action row in sight, 布局 open; on a screen that holds it,
// the fixed 680x840 page; the preview resizable down to 480 wide.
import assert from "node:assert/strict";
import { geometry, MENU_BAR_HEIGHT, screenSize, sizeHints, TITLES, waitForWindow, xdotool } from "./lib/desktop.mjs";
import { group, waitFor } from "./lib/harness.mjs";

const PREVIEW_TITLE = "预览 - Ribbonfall";
const ACTIONS = ["button.generate-btn", "button.preview-btn", "select.video-format", "button.video-btn"];

/** Each action control's box against the page's viewport. */
const actionBoxes = (page) =>
  page.evaluate((selectors) => {
    return selectors.map((selector) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      return { selector, top: box.top, bottom: box.bottom, height: window.innerHeight };
    });
  }, ACTIONS);

group("fit", ({ before, after, test }) => {
  let app;
  let main;
  let screen;

  before(async (ctx) => {
    app = await ctx.launch({ name: "fit" });
    main = await app.page("/");
    screen = await screenSize();
  });

  after(async () => {
    await app?.close();
  });

  test("the main window is inside the screen and the actions are in sight with 布局 open", async (ctx) => {
    const id = await waitForWindow(TITLES.main);
    const box = await geometry(id);
    const where = `${JSON.stringify(box)} on ${screen.width}x${screen.height}`;
    assert.ok(box.x >= 0 && box.y >= 0, `the title bar is off screen: ${where}`);
    assert.ok(box.x + box.width <= screen.width && box.y + box.height <= screen.height, `past the screen: ${where}`);

    // Scrolled to the middle first: at the window's bottom the action row lies over it.
    await main.$eval("details.layout-section > summary", (summary) => summary.scrollIntoView({ block: "center" }));
    await main.click("details.layout-section > summary");
    await waitFor("the layout section open", () => main.$eval("details.layout-section", (d) => d.open));
    for (const action of await actionBoxes(main)) {
      assert.ok(action.top >= 0 && action.bottom <= action.height, `${action.selector} out of sight: ${JSON.stringify(action)}`);
    }
    // The form itself scrolls when it is taller than the window.
    const { scroll, client } = await main.$eval(".container", (c) => ({ scroll: c.scrollHeight, client: c.clientHeight }));
    const fits = box.height >= 840 + MENU_BAR_HEIGHT;
    if (!fits) assert.ok(scroll > client, "a short window's form scrolls");
    // At the end of the form the actions are still in sight, not covered by anything else.
    await main.$eval(".container", (c) => c.scrollTo(0, c.scrollHeight));
    for (const action of await actionBoxes(main)) {
      assert.ok(action.bottom <= action.height, `${action.selector} after scrolling: ${JSON.stringify(action)}`);
    }
    const topmost = await main.$eval("button.generate-btn", (b) => {
      const r = b.getBoundingClientRect();
      return b.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
    });
    assert.ok(topmost, "the generate button is covered");
    await main.screenshot({ path: ctx.screenshot(`fit-${screen.width}x${screen.height}-layout-open`) });

    const hints = await sizeHints(id);
    if (screen.width >= 1920 && screen.height >= 1200) {
      // Room enough: the page keeps its 680x840 and the window does not resize.
      assert.deepEqual([box.width, box.height], [680, 840 + MENU_BAR_HEIGHT]);
      assert.deepEqual(hints.min, hints.max, `resizable: ${JSON.stringify(hints)}`);
      assert.deepEqual(hints.max, [680, 840 + MENU_BAR_HEIGHT]);
    } else {
      assert.ok(box.height < 840 + MENU_BAR_HEIGHT, `not shrunk on a short screen: ${where}`);
    }
  });

  test("the preview opens within the screen and resizes down to 480 wide", async () => {
    await main.click("button.preview-btn");
    const id = await waitForWindow(PREVIEW_TITLE);
    const preview = await app.page("/preview");
    const box = await geometry(id);
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= screen.width && box.y + box.height <= screen.height,
      `the preview past the screen: ${JSON.stringify(box)}`);
    const hints = await sizeHints(id);
    assert.ok(hints.min && hints.min[0] <= 480, `the preview's minimum: ${JSON.stringify(hints)}`);

    await xdotool("windowsize", String(id), "480", String(270 + MENU_BAR_HEIGHT));
    await waitFor("the preview page at 480 wide", async () => {
      const [width, height] = await preview.evaluate(() => [window.innerWidth, window.innerHeight]);
      return width === 480 && height === 270 && [width, height];
    });
    // The picture and the play button still show.
    const shown = await preview.evaluate(() =>
      [".preview-canvas", ".play-btn"].map((s) => {
        const r = document.querySelector(s).getBoundingClientRect();
        return r.width > 0 && r.height > 0 && r.right <= window.innerWidth + 1;
      }),
    );
    assert.deepEqual(shown, [true, true]);
  });
});

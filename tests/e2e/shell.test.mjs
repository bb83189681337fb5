// The native shell as the page reaches it: commands, refusals, the save
// dialog, the menu and its windows, the system opener, quitting.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import {
  answerSaveDialog,
  captureWindow,
  chooseMenuItem,
  geometry,
  imageStats,
  screenSize,
  TITLES,
  visibleWindows,
  waitForNoWindow,
  waitForWindow,
  xdotool,
} from "./lib/desktop.mjs";
import { group, waitFor } from "./lib/harness.mjs";
import { readTimeline, textCounts } from "./lib/otio.mjs";

const MENU_BAR = 19;

function request(outputPath, overrides = {}) {
  return {
    output_path: outputPath,
    total_danmaku: 12,
    colorful_ratio: 0.3,
    outside_stroke_enabled: true,
    duration_seconds: 8,
    frame_rate: 50,
    level1_texts: ["first"],
    level2_texts: [],
    level3_texts: ["third", "第三"],
    ...overrides,
  };
}

// Nothing is pending in the UI thread once a call made after it has come back.
async function settle(native) {
  assert.equal((await native.call("get_app_version")).value, "0.1.0");
}

group("shell", ({ before, after, test }) => {
  let app;
  let standIn;
  let main;
  let native;
  let files;

  before(async (ctx) => {
    standIn = await ctx.startStandIn("shell");
    app = await ctx.launch({ name: "shell", standIn });
    main = await app.page("/");
    const loaded = Date.now() - app.startedAt;
    native = await app.native(main);
    files = join(app.root, "files");
    mkdirSync(files);
    console.log(`      start-up to generator view shown: ${loaded} ms; memory (PSS) of the process tree: ${Math.round(app.memoryPss() / 1024)} MB`);
  });

  after(async () => {
    await app?.close();
    standIn?.stop();
  });

  test("get_app_version answers 0.1.0 whatever the page sends, as the injected settings say", async () => {
    for (const args of [{}, { version: "9.9.9" }, { config: null }]) {
      assert.deepEqual(await native.call("get_app_version", args), { ok: true, value: "0.1.0" }, JSON.stringify(args));
    }
    const injected = await main.evaluate(() => window.__RIBBONFALL__);
    assert.equal(injected.version, "0.1.0");
    assert.equal(await main.evaluate(() => Object.isFrozen(window.__RIBBONFALL__)), true);
  });

  test("generate_danmaku writes the timeline and answers the success text", async () => {
    const path = join(files, "direct.otio");
    const answer = await native.call("generate_danmaku", { config: request(path) });
    assert.deepEqual([answer.ok, answer.value], [true, "Successfully generated 12 danmaku items"]);
    assert.deepEqual([answer.detail.path, answer.detail.titles, answer.detail.tracks], [path, 12, 12]);
    const { tracks } = readTimeline(path);
    assert.equal(tracks.length, 12);
    assert.equal(textCounts(tracks).first, 1);
    assert.ok(tracks.every((t) => ["first", "third", "第三"].includes(t.text)), JSON.stringify(textCounts(tracks)));
  });

  test("refused calls answer the shell's texts and write nothing", async () => {
    const dir = join(files, "refused");
    mkdirSync(dir);
    const cases = [
      {
        what: "config under another key",
        command: "generate_danmaku",
        args: { cfg: request(join(dir, "a.otio")) },
        reason: "invalid args `config` for command `generate_danmaku`: command generate_danmaku missing required key config",
      },
      { what: "no arguments", command: "generate_danmaku", args: {}, reason: /^invalid args `config` for command `generate_danmaku`: / },
      {
        what: "a count given as text",
        command: "generate_danmaku",
        args: { config: request(join(dir, "b.otio"), { total_danmaku: "12" }) },
        reason: /^invalid args `config` for command `generate_danmaku`: .*"12"/,
      },
      {
        what: "a name differing only in case",
        command: "Generate_danmaku",
        args: { config: request(join(dir, "c.otio")) },
        reason: "command Generate_danmaku not found",
      },
      {
        what: "an unknown name",
        command: "generate_danmaku_now",
        args: { config: request(join(dir, "d.otio")) },
        reason: "command generate_danmaku_now not found",
      },
    ];
    for (const { what, command, args, reason } of cases) {
      const answer = await native.call(command, args);
      assert.equal(answer.ok, false, `${what}: ${JSON.stringify(answer)}`);
      if (reason instanceof RegExp) assert.match(answer.value, reason, what);
      else assert.equal(answer.value, reason, what);
    }
    assert.deepEqual(readdirSync(dir), []);
  });

  test("the save dialog answers the chosen path, adds .otio, and answers null when cancelled", async () => {
    const options = { filters: [{ name: "OTIO File", extensions: ["otio"] }], defaultPath: "弹幕e2e.otio" };
    const cases = [
      // A bare default name is proposed in the user's folder (this run's HOME has no Documents).
      { what: "the proposed name kept", answer: {}, expected: join(app.home, "弹幕e2e.otio") },
      { what: "a typed path without extension", answer: { path: join(files, "typed") }, expected: join(files, "typed.otio") },
      { what: "a typed path with extension", answer: { path: join(files, "kept.otio") }, expected: join(files, "kept.otio") },
      { what: "cancelled", answer: { cancel: true }, expected: null },
    ];
    for (const { what, answer, expected } of cases) {
      const call = native.call("plugin:dialog|save", { options });
      await answerSaveDialog(answer);
      assert.deepEqual(await call, { ok: true, value: expected }, what);
    }
    // Choosing a path writes nothing by itself.
    assert.equal(existsSync(join(files, "typed.otio")), false);
  });

  test("the main window shows the page under its menu bar, the heading at the top", async (ctx) => {
    const file = ctx.screenshot("shell-main-window");
    await captureWindow(await waitForWindow(TITLES.main), file);
    await main.screenshot({ path: ctx.screenshot("shell-main-page") });
    const capture = await imageStats(file);
    assert.deepEqual([capture.width, capture.height], [680, 840 + MENU_BAR]);
    assert.ok((await imageStats(file, { x: 0, y: 0, width: 680, height: MENU_BAR })).deviation > 0.02, "an empty menu bar");

    const heading = await main.$eval("h1", (h) => {
      const box = h.getBoundingClientRect();
      return { text: h.textContent, x: box.x, y: box.y, width: box.width, height: box.height };
    });
    assert.match(heading.text, /弹幕生成器/);
    assert.ok(heading.width > 0 && heading.height > 0, JSON.stringify(heading));
    assert.ok(heading.y >= 0 && heading.y + heading.height <= 840 / 4, `the heading is not at the top: ${JSON.stringify(heading)}`);
    // Where the page says its heading is, the window shows more than background.
    const painted = await imageStats(file, { ...heading, y: heading.y + MENU_BAR });
    assert.ok(painted.deviation > 0.05, `nothing painted at the heading's place (spread ${painted.deviation})`);
    const below = await imageStats(file, { x: 0, y: MENU_BAR + 840 - 40, width: 680, height: 40 });
    assert.ok(below.deviation < painted.deviation, "the bottom margin looks busier than the heading");
  });

  test("About chosen twice from the menu gives one centred 350x280 window", async (ctx) => {
    await chooseMenuItem(TITLES.main, "about");
    const about = await app.page("/about");
    await waitFor("the version in the About view", () => about.$eval(".version", (e) => e.textContent === "0.1.0"));
    const [id] = await visibleWindows(TITLES.about);

    // The second choice brings the open window forward with the keyboard focus.
    await xdotool("windowfocus", "--sync", await waitForWindow(TITLES.main));
    await chooseMenuItem(TITLES.main, "about");
    await settle(native);
    await sleep(500); // a second window, if any, would be registered by now
    assert.equal(await app.windowCount("/about"), 1, "DevTools targets at /about");
    assert.deepEqual(await visibleWindows(TITLES.about), [id], "X windows titled About");
    await waitFor("the About window to have the focus", async () => (await xdotool("getwindowfocus")) === id);

    assert.deepEqual(await about.evaluate(() => [innerWidth, innerHeight]), [350, 280]);
    const box = await geometry(id);
    const screen = await screenSize();
    assert.deepEqual([box.width, box.height], [350, 280 + MENU_BAR]);
    assert.ok(Math.abs(box.x - (screen.width - box.width) / 2) <= 1, `x ${box.x}`);
    assert.ok(Math.abs(box.y - (screen.height - box.height) / 2) <= 1, `y ${box.y}`);

    await captureWindow(id, ctx.screenshot("shell-about-window"));
    await about.screenshot({ path: ctx.screenshot("shell-about-page") });
  });

  test("Feedback from the About window's menu opens its own 500x512 window", async () => {
    await chooseMenuItem(TITLES.about, "feedback");
    const feedback = await app.page("/feedback");
    await feedback.waitForSelector("form.feedback-form");
    assert.deepEqual(await feedback.evaluate(() => [innerWidth, innerHeight]), [500, 512]);
    const box = await geometry(await waitForWindow(TITLES.feedback));
    assert.deepEqual([box.width, box.height], [500, 512 + MENU_BAR]);
    assert.equal(await app.windowCount("/feedback"), 1);
    assert.equal(await app.windowCount("/about"), 1, "the About window stays open");
    assert.equal(await app.windowCount("/"), 1);
  });

  test("shell operations outside the grant are refused and do nothing", async () => {
    const base = standIn.baseUrl;
    const other = `https://localhost:${standIn.port}`; // the same server under another host name
    const plain = base.replace("https:", "http:");
    const refused = [
      ["plugin:http|fetch", { url: `${other}/api/products`, method: "GET", headers: {} }],
      ["plugin:http|fetch", { url: `${plain}/api/products`, method: "GET", headers: {} }],
      ["plugin:http|fetch", { url: "https://example.com/api/products", method: "GET", headers: {} }],
      ["plugin:dialog|message", { message: "hello" }],
      ["plugin:dialog|ask", { message: "sure?" }],
      ["plugin:opener|open_url", { url: "file:///etc/passwd" }],
      ["plugin:opener|open_path", { path: "/etc/passwd" }],
      ["plugin:window|close", {}],
    ];
    const pages = { main, about: await app.page("/about") };
    const aboutNative = await app.native(pages.about);
    for (const [label, caller] of [["main", native], ["about", aboutNative]]) {
      for (const [operation, args] of refused) {
        const answer = await caller.call(operation, args);
        assert.equal(answer.ok, false, `${label}: ${operation} ${JSON.stringify(args)} answered ${JSON.stringify(answer)}`);
        assert.match(answer.value, /not allowed/, `${label}: ${operation}`);
      }
    }
    // The vendor service itself is reachable the same way.
    const allowed = await native.call("plugin:http|fetch", { url: `${base}/api/products`, method: "GET", headers: {} });
    assert.equal(allowed.ok, true, JSON.stringify(allowed));
    assert.equal(allowed.value.status, 200);
    assert.equal(JSON.parse(allowed.value.body)[0].titleEn, "Ribbonfall");

    await settle(native);
    assert.deepEqual(await visibleWindows("Open File"), []);
    const seen = standIn.requests().filter((r) => r.path !== "/api/tracker");
    assert.deepEqual(
      seen.map((r) => [r.method, r.path, r.headers.find(([k]) => k.toLowerCase() === "host")?.[1]]),
      [["GET", "/api/products", `127.0.0.1:${standIn.port}`]],
    );
    assert.deepEqual(app.opened(), []);
  });

  test("open_url opens only http and https addresses and answers null either way", async () => {
    const cases = [
      { url: "https://example.com/download?v=0.2.0&os=linux", opens: true },
      { url: "http://example.com/", opens: true },
      { url: "file:///etc/passwd", opens: false },
      { url: "javascript:alert(1)", opens: false },
      { url: "--help", opens: false },
      { url: "", opens: false },
    ];
    for (const { url } of cases) {
      assert.deepEqual(await native.call("open_url", { url }), { ok: true, value: null }, url);
    }
    const refusedCount = cases.filter((c) => !c.opens).length;
    await waitFor("a failure line per refused address", () =>
      app.stderrLines().filter((l) => l.startsWith("Failed to open URL: ")).length >= refusedCount,
    );
    const expected = cases.filter((c) => c.opens).map((c) => [c.url]);
    await waitFor("the opener to be called", () => app.opened().length >= expected.length);
    assert.deepEqual(app.opened().sort(), expected.sort());
    const failures = app.stderrLines().filter((l) => l.startsWith("Failed to open URL: "));
    assert.equal(failures.length, refusedCount, failures.join("\n"));
    for (const { url } of cases.filter((c) => !c.opens && c.url)) {
      assert.ok(failures.some((l) => l.includes(url)), `no failure line names ${url}`);
    }
  });

  test("a new-window link in the About view opens in the system browser", async () => {
    const about = await app.page("/about");
    const opened = app.opened().length;
    const href = await about.$eval("a[target=_blank]", (a) => a.href);
    await about.click("a[target=_blank]");
    await waitFor("the site's address at the system opener", () => app.opened().length > opened);
    assert.deepEqual(app.opened().slice(opened), [[href]]);
    assert.match(href, /^https:\/\/[^/]+\/$/);
    assert.equal(about.url(), "ribbonfall://localhost/about", "the view stays where it was");
    assert.equal(await app.windowCount("/about"), 1);
  });

  test("open_url without a text url is rejected", async () => {
    for (const args of [{}, { url: 42 }, { address: "https://example.com/" }]) {
      const answer = await native.call("open_url", args);
      assert.equal(answer.ok, false, JSON.stringify(args));
      assert.match(answer.value, /^invalid args `url` for command `open_url`: /);
    }
  });

  test("events reach a page only while it listens to them", async () => {
    const about = await app.native(await app.page("/about"));
    const heard = async () => (await about.events()).filter((event) => event.name === "preview-request").length;
    const hand = async (outputPath) =>
      assert.equal((await native.call("set_preview_request", { config: { output_path: outputPath } })).ok, true);
    const before = await heard();
    await hand("a.otio");
    await settle(about);
    assert.equal(await heard(), before, "the About page does not listen to preview-request");
    const id = (await about.call("plugin:event|listen", { event: "preview-request" })).value;
    await hand("b.otio");
    await waitFor("the request at the page that listens", async () => (await heard()) === before + 1);
    assert.equal((await about.call("plugin:event|unlisten", { event: "preview-request", id })).ok, true);
    await hand("c.otio");
    await settle(about);
    assert.equal(await heard(), before + 1, "nothing once it stopped listening");
  });

  test("Escape closes the Feedback and About windows, not the main one", async () => {
    for (const title of [TITLES.feedback, TITLES.about]) {
      await xdotool("windowfocus", "--sync", await waitForWindow(title));
      await xdotool("key", "Escape");
      await waitForNoWindow(title);
    }
    await xdotool("windowfocus", "--sync", await waitForWindow(TITLES.main));
    await xdotool("key", "Escape");
    await sleep(500);
    assert.equal((await visibleWindows(TITLES.main)).length, 1);
  });

  test("Quit from the menu ends the program with status 0", async () => {
    const before = Date.now();
    await chooseMenuItem(TITLES.main, "quit");
    const exit = await app.waitForExit({ timeout: 10_000 });
    assert.deepEqual([exit.code, exit.signal], [0, null]);
    assert.ok(exit.at - before < 5000, `took ${exit.at - before} ms`);
  });
});

// A day's work in the window on a small laptop screen (1024x700): what did
// not fit, the written file's folder, fields marked as typed, the font list,
// the preview's keys, the preview closing with the main window, and the
// dialogs starting in the last folder after a restart.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { answerOpenDialog, answerSaveDialog, captureWindow, closeWindow, TITLES, waitForWindow } from "./lib/desktop.mjs";
import { group, waitFor } from "./lib/harness.mjs";
import { readClips } from "./lib/otio.mjs";
import { retype, shootBothSchemes, text, value, waitForResult } from "./lib/page.mjs";

const PREVIEW_TITLE = "预览 - Ribbonfall";
const SUCCESS = /^✅ Successfully generated \d+ danmaku items$/;
const DROPPED = /^⚠️ 有 (\d+) 条弹幕放不下（共 (\d+) 条）：可延长时长、加快滚动、扩大区域，或把“放不下时”改为允许重叠$/;
const FIELD = (name) => `input[name="${name}"]`;
const DAY_TEXT = "这一段太精彩了\n前方高能预警\n哈哈哈哈哈哈哈哈\n名场面打卡";

const warnings = (page, within) =>
  page.$$eval(`${within} .warning`, (lines) => lines.map((line) => line.textContent));

async function openLayout(page) {
  const open = await page.$eval("details.layout-section", (d) => d.open);
  if (!open) {
    // Scrolled to the middle first: at the window's bottom the action row lies over it.
    await page.$eval("details.layout-section > summary", (summary) => summary.scrollIntoView({ block: "center" }));
    await page.click("details.layout-section > summary");
  }
}

group("daily", ({ before, after, test }) => {
  let app;
  let main;
  let native;
  let files;
  let comments;

  before(async (ctx) => {
    app = await ctx.launch({ name: "daily" });
    main = await app.page("/");
    native = await app.native(main);
    files = join(app.root, "files");
    comments = join(app.root, "comments");
    mkdirSync(files);
    mkdirSync(comments);
    copyFileSync(join(ctx.source, "examples", "bilibili.xml"), join(comments, "live.xml"));
    await main.click(".tabs button:nth-child(3)");
    await main.focus(".tab-content textarea");
    await main.keyboard.type(DAY_TEXT);
  });

  after(async () => {
    await app?.close();
  });

  test("lanes, 200 comments in 8 s: the warning before and after the run, and the folder button", async (ctx) => {
    await openLayout(main);
    await main.select('select[name="layout_mode"]', "lanes");
    const [before] = await waitFor("the preview's warning under the actions", () =>
      warnings(main, ".actions-bar").then((lines) => lines.length && lines),
    { timeout: 15_000 });
    const [, dropped, total] = before.match(DROPPED) ?? assert.fail(before);
    assert.equal(Number(total), 200);
    assert.ok(Number(dropped) > 0 && Number(dropped) < 200, before);

    const target = join(files, "lanes.otio");
    await main.click("button.generate-btn");
    await answerSaveDialog({ path: target });
    assert.equal((await waitForResult(main, SUCCESS, { timeout: 20_000 })).style, "success");
    // After the run: the same count under the result, from the run; none left under the actions.
    assert.deepEqual(await warnings(main, ".result-live"), [before]);
    assert.match(await text(main, ".result-detail"), new RegExp(`丢弃 ${dropped} `));
    assert.deepEqual(await warnings(main, ".actions-bar"), []);
    assert.equal(readClips(target).length, 200 - Number(dropped), "the file holds the titles that fit");

    assert.equal(await text(main, ".written-path"), target);
    await main.$eval(".container", (c) => c.scrollTo(0, c.scrollHeight));
    await shootBothSchemes(main, ctx.screenshot, "daily-warning-1024x700");
    const opened = app.opened().length;
    await main.click("button.open-folder");
    await waitFor("the folder at the system opener", () => app.opened().length > opened);
    assert.deepEqual(app.opened().at(-1), [pathToFileURL(files).href]);
    // Only a folder just written to may be opened.
    const refused = await native.call("open_written_folder", { path: "/etc/passwd" });
    assert.equal(refused.ok, false);
    assert.equal(app.opened().length, opened + 1);
  });

  test("an import: tracks packed, the save dialog beside the comment file under its name", async () => {
    await main.click('input[name="source"][value="import"]');
    await main.click("button.pick-file");
    await answerOpenDialog({ path: join(comments, "live.xml") });
    await waitFor("the import's counts", () => main.$(".import-counts, .import-result"));
    await main.click("button.generate-btn");
    await answerSaveDialog({}); // the proposed place, as it is
    await waitForResult(main, SUCCESS, { timeout: 20_000 });
    const written = join(comments, "live.otio");
    assert.ok(existsSync(written), `nothing at ${written}`);
    const clips = readClips(written);
    const tracks = new Set(clips.map((clip) => clip.track)).size;
    assert.ok(tracks < clips.length, `${tracks} tracks for ${clips.length} titles: not packed`);
    assert.equal(await main.$eval('input[name="packed_tracks"]', (box) => box.checked), true);
    await main.click('input[name="source"][value="lists"]');
  });

  test("a number out of the engine's range is marked as it is typed", async (ctx) => {
    await retype(main, FIELD("duration_seconds"), "-5");
    try {
      const marked = await waitFor("the duration marked", () =>
        main.$eval(FIELD("duration_seconds"), (input) => {
          const line = input.closest(".config-group").querySelector(".field-error");
          const outline = getComputedStyle(input).outlineStyle;
          return input.getAttribute("aria-invalid") === "true" && line && { line: line.textContent, outline };
        }),
      );
      assert.equal(marked.line, "时长必须大于 0 秒 且不超过 10000000 秒");
      assert.equal(marked.outline, "solid");
      await main.$eval(FIELD("duration_seconds"), (input) => input.scrollIntoView({ block: "center" }));
      await shootBothSchemes(main, ctx.screenshot, "daily-invalid-1024x700");
      // The button still sends the request; the engine's refusal comes back, the field named beneath it.
      await main.click("button.generate-btn");
      await answerSaveDialog({ path: join(files, "refused.otio") });
      const refused = await waitForResult(main, /^❌ 错误: Invalid configuration: duration_seconds /, { timeout: 10_000 });
      assert.equal(refused.style, "error");
      assert.match(await main.$eval(".result-explain", (line) => line.textContent), /^时长必须大于 0 秒/);
      assert.equal(existsSync(join(files, "refused.otio")), false);
    } finally {
      await retype(main, FIELD("duration_seconds"), "8");
    }
    await waitFor("the mark gone", () =>
      main.$eval(FIELD("duration_seconds"), (input) => !input.hasAttribute("aria-invalid") && !input.closest(".config-group").querySelector(".field-error")),
    );
  });

  test("the font field offers the installed families and notes a missing one", async (ctx) => {
    await openLayout(main);
    const families = await waitFor("the installed families", () =>
      main.$$eval("datalist#installed-fonts option", (options) => options.length && options.map((o) => o.value)),
    );
    assert.ok(families.includes("Noto Sans CJK SC"), families.slice(0, 20).join(", "));
    await retype(main, FIELD("font"), "Nowhere Sans 9");
    await waitFor("the notice", async () =>
      (await main.$("#font-notice")) &&
      (await text(main, "#font-notice")) === "本机未安装“Nowhere Sans 9”，排布按 Noto Sans CJK SC 测量；剪辑软件里请安装该字体或改选字体",
    );
    await main.$eval(".container", (c) => c.scrollTo(0, c.scrollHeight));
    await shootBothSchemes(main, ctx.screenshot, "daily-main-1024x700");
    await captureWindow(await waitForWindow(TITLES.main), ctx.screenshot("daily-window-1024x700"));
    await retype(main, FIELD("font"), "Noto Sans CJK SC");
    await waitFor("the notice gone", async () => (await main.$("#font-notice")) === null);
  });

  test("the preview's keys work after a click on 播放/暂停", async (ctx) => {
    await main.click("button.preview-btn");
    await waitForWindow(PREVIEW_TITLE);
    const preview = await app.page("/preview");
    await waitFor("the scene", () => preview.evaluate(() => (window.__ribbonfallPreview?.scene?.frames ?? 0) > 10));
    const frame = () => preview.evaluate(() => window.__ribbonfallPreview.frame);
    const playing = () => preview.evaluate(() => window.__ribbonfallPreview.playing);
    await preview.click(".play-btn");
    await waitFor("playing", playing);
    await preview.click(".play-btn");
    await waitFor("paused", async () => !(await playing()));
    assert.equal(await preview.evaluate(() => document.activeElement?.classList.contains("play-btn")), true);

    const last = await preview.evaluate(() => window.__ribbonfallPreview.scene.frames - 1);
    const at = await frame();
    const steps = [
      ["ArrowRight", Math.min(at + 1, last)],
      ["ArrowLeft", at],
      ["End", last],
      ["Home", 0],
      ["ArrowRight", 1],
    ];
    for (const [key, expected] of steps) {
      await preview.keyboard.press(key);
      await waitFor(`${key} to reach frame ${expected}`, async () => (await frame()) === expected, { timeout: 3000 });
    }
    await preview.keyboard.press("Space");
    await waitFor("Space to play", playing, { timeout: 3000 });
    await preview.keyboard.press("Space");
    await waitFor("Space to pause", async () => !(await playing()), { timeout: 3000 });
    await shootBothSchemes(preview, ctx.screenshot, "daily-preview");
  });

  test("the form is kept in the settings as it is edited, without the seed", async () => {
    await retype(main, FIELD("total_danmaku"), "300");
    await main.select('select[name="timeline-format"]', "fcpxml");
    await main.select('select[name="video-format"]', "webm");
    const kept = await waitFor("the edits kept", async () => {
      const { form } = (await native.call("load_form")).value;
      return form?.config?.total_danmaku === 300 && form.timeline_format === "fcpxml" && form.video_format === "webm" && form;
    });
    assert.deepEqual(kept.texts, ["", "", DAY_TEXT]);
    assert.equal(kept.layout.mode, "lanes");
    assert.deepEqual(kept.import.paths, [join(comments, "live.xml")]);
    assert.equal("seed" in kept, false);
  });

  test("closing the main window with only the preview open ends the program", async () => {
    await closeWindow(await waitForWindow(TITLES.main));
    const exit = await app.waitForExit({ timeout: 15_000 });
    assert.deepEqual([exit.code, exit.signal], [0, null]);
  });

  test("after a restart the form is back as it was left, and 恢复默认 starts afresh", async (ctx) => {
    const again = await ctx.launch({ name: "daily-form", home: app.home });
    try {
      const page = await again.page("/");
      await waitFor("the kept form", () => page.$eval(FIELD("total_danmaku"), (input) => input.value === "300"));
      assert.deepEqual(
        {
          tab: await text(page, ".tab.active"),
          typed: await value(page, ".tab-content textarea"),
          duration: await value(page, FIELD("duration_seconds")),
          mode: await value(page, 'select[name="layout_mode"]'),
          timeline: await value(page, 'select[name="timeline-format"]'),
          video: await value(page, 'select[name="video-format"]'),
          source: await page.$eval('input[name="source"]:checked', (radio) => radio.value),
        },
        { tab: "3级弹幕 (剩余平分)", typed: DAY_TEXT, duration: "8", mode: "lanes", timeline: "fcpxml", video: "webm", source: "lists" },
      );
      assert.equal(await page.$(".form-note"), null, "a note about a form that was read");
      // The import's file is back too, with its counts.
      await page.click('input[name="source"][value="import"]');
      await waitFor("the kept file's counts", () => page.$(".import-counts, .import-result"));

      await page.click("button.reset-form");
      await waitFor("the defaults", () => page.$eval(FIELD("total_danmaku"), (input) => input.value === "200"));
      assert.equal(await page.$eval('input[name="source"]:checked', (radio) => radio.value), "lists");
      assert.equal(await value(page, ".tab-content textarea"), "");
      assert.equal(await value(page, 'select[name="timeline-format"]'), "otio");
      // The kept copy is gone: the next start is the defaults'.
      const native = await again.native(page);
      assert.deepEqual((await native.call("load_form")).value, { form: null, unreadable: false });
    } finally {
      await again.close();
    }
  });

  test("after a restart the dialogs start in the folders last used", async (ctx) => {
    const again = await ctx.launch({ name: "daily-again", home: app.home });
    try {
      const page = await again.page("/");
      await page.click(".tabs button:nth-child(3)");
      await page.focus(".tab-content textarea");
      await page.keyboard.type("重启之后");
      // The timeline's dialog proposes its name in the folder of the last timeline.
      await page.click("button.generate-btn");
      await answerSaveDialog({});
      await waitForResult(page, SUCCESS, { timeout: 20_000 });
      // The last timeline's dialog was answered in files/ (the refused run), after one beside the import.
      assert.ok(existsSync(join(files, "弹幕重启之后.otio")), "not in the folder of the last timeline dialog");
      // The open dialog starts where the last comment file was: a bare name finds it.
      await page.click('input[name="source"][value="import"]');
      await page.click("button.pick-file");
      await answerOpenDialog({ path: "live.xml" });
      await waitFor("the import from the remembered folder", () => page.$(".import-counts, .import-result"));
    } finally {
      await again.close();
    }
  });
});

// The preview window next to the real main window: it draws what the file
// holds, follows the seed, shows an imported file; the keyboard reaches every
// new control. Files go through the native dialogs, answered with xdotool.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { answerOpenDialog, answerSaveDialog, captureWindow, geometry, TITLES, waitForWindow } from "./lib/desktop.mjs";
import { group, waitFor } from "./lib/harness.mjs";
import { clipsAt, readClips } from "./lib/otio.mjs";
import { retype, shootBothSchemes, value, waitForResult } from "./lib/page.mjs";

const run = promisify(execFile);

const PREVIEW_TITLE = "预览 - Ribbonfall";
const FRAME = [1920, 1080]; // the request leaves the layout at its defaults
const BUTTON = "button.generate-btn";
const FIELD = (name) => `input[name="${name}"]`;
const REROLL = 'button[aria-label="换一个种子"]';
const SEED = "20261217";
const LEVELS = { 1: "前方高能\n名场面", 2: "哈哈哈", 3: "好耶\nawsl\n233" };

async function typeLevels(page) {
  for (const level of [1, 2, 3]) {
    await page.click(`.tabs button:nth-child(${level})`);
    await page.focus(".tab-content textarea");
    await page.keyboard.type(LEVELS[level]);
  }
}

/** Generates through the save dialog into `path` and waits for the success line. */
async function generateTo(page, path) {
  await page.click(BUTTON);
  await answerSaveDialog({ path });
  return waitForResult(page, /^✅ Successfully generated \d+ danmaku items$/, { timeout: 20_000 });
}

/** How many of the titles are alive at frame f. */
const titlesAlive = (titles, f) => titles.filter((t) => t.start <= f && f < t.start + t.duration).length;

const probeScene = (preview) =>
  preview.evaluate(() => JSON.stringify(window.__ribbonfallPreview?.scene?.titles ?? null));

/** Pixels within 40 of `colour` in each channel inside `rect` of an image file. */
async function colourPixels(file, rect, colour) {
  const crop = `${Math.round(rect.width)}x${Math.round(rect.height)}+${Math.round(rect.x)}+${Math.round(rect.y)}`;
  const { stdout } = await run("convert", [file, "-crop", crop, "+repage", "-depth", "8", "rgb:-"], {
    encoding: "buffer",
    maxBuffer: 64 << 20,
  });
  const want = [1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16));
  let count = 0;
  for (let at = 0; at + 2 < stdout.length; at += 3) {
    if (want.every((v, c) => Math.abs(stdout[at + c] - v) <= 40)) count++;
  }
  return count;
}

const overlaps = (a, b, margin) =>
  a.x - margin < b.x + b.width &&
  b.x - margin < a.x + a.width &&
  a.y - margin < b.y + b.height &&
  b.y - margin < a.y + a.height;

/** The focused element: what it is, and whether it shows the keyboard focus ring. */
const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return null;
    // Buttons ease into their focused look: skip to its end.
    for (const animation of element.getAnimations()) animation.finish();
    const style = getComputedStyle(element);
    const name =
      element.getAttribute("aria-label") ??
      element.getAttribute("name") ??
      (element.tagName === "SUMMARY" ? element.firstChild.textContent.trim() : element.textContent.trim());
    return {
      name,
      tag: element.tagName.toLowerCase(),
      style: [element.matches(":focus-visible"), style.outlineStyle, style.outlineWidth, style.outlineColor],
      ring:
        element.matches(":focus-visible") &&
        style.outlineStyle === "solid" &&
        parseFloat(style.outlineWidth) >= 2 &&
        !/rgba\(.*, 0\)$/.test(style.outlineColor),
      closedDisclosure: element.tagName === "SUMMARY" && !element.parentElement.open,
    };
  });

/** Tabs from the heading to the page's end; a closed disclosure met on the way is opened with Enter. */
async function tabWalk(page) {
  // A click on the heading moves the start of Tab navigation there.
  await page.click("h1");
  const stops = [];
  for (let i = 0; i < 80; i++) {
    await page.keyboard.press("Tab");
    const now = await focused(page);
    if (!now || (stops.length && stops[0].name === now.name && stops[0].tag === now.tag)) break;
    stops.push(now);
    if (now.closedDisclosure) await page.keyboard.press("Enter");
  }
  return stops;
}

function assertStops(stops, names, where) {
  for (const name of names) {
    const stop = stops.find((s) => s.name === name);
    assert.ok(stop, `${where}: ${name} is a Tab stop (stops: ${stops.map((s) => s.name).join(", ")})`);
    assert.ok(stop.ring, `${where}: ${name} shows the focus ring: ${JSON.stringify(stop)}`);
  }
}

group("preview", ({ before, after, test }) => {
  let app;
  let main;
  let native;
  let preview;
  let files;
  let firstScene;

  before(async (ctx) => {
    app = await ctx.launch({ name: "preview" });
    main = await app.page("/");
    native = await app.native(main);
    files = join(app.root, "files");
    mkdirSync(files);
    await typeLevels(main);
    await retype(main, FIELD("total_danmaku"), "60");
    await retype(main, FIELD("colorful_ratio"), "1");
    await retype(main, FIELD("seed"), SEED);
  });

  after(async () => {
    await app?.close();
  });

  /** Seeks the preview to `frame` and checks that it draws exactly the file's titles there; returns what it drew. */
  async function compareAt(clips, frame) {
    await preview.evaluate((f) => window.__ribbonfallPreview.seek(f), frame);
    await waitFor(`frame ${frame}`, () => preview.evaluate((f) => window.__ribbonfallPreview.frame === f, frame));
    assert.equal(await preview.evaluate(() => window.__ribbonfallPreview.playing), false);
    const scale = await preview.evaluate(() => window.__ribbonfallPreview.scale);
    const drawn = await preview.evaluate(() => window.__ribbonfallPreview.drawnTitles());
    const alive = clipsAt(clips, frame, FRAME);
    assert.equal(drawn.length, alive.length, `titles drawn at frame ${frame}`);
    const unmatched = [...drawn];
    for (const clip of alive) {
      const [x, y] = clip.centre.map((v) => v * scale);
      const distance = (d) => Math.hypot(d.rect.x + d.rect.width / 2 - x, d.rect.y + d.rect.height / 2 - y);
      const candidates = unmatched.filter((d) => d.text === clip.text && d.colour === clip.colour);
      candidates.sort((a, b) => distance(a) - distance(b));
      assert.ok(
        candidates.length && distance(candidates[0]) <= 1,
        `frame ${frame}: ${clip.text} (${clip.colour}) on track ${clip.track} at (${x.toFixed(1)}, ${y.toFixed(1)}): drawn ${JSON.stringify(candidates[0])}`,
      );
      unmatched.splice(unmatched.indexOf(candidates[0]), 1);
    }
    return drawn;
  }

  test("the preview window draws each title where the written file puts it, in its colour", async (ctx) => {
    await main.click(".preview-btn");
    const windowId = await waitForWindow(PREVIEW_TITLE);
    preview = await app.page("/preview");
    assert.equal(await app.windowCount("/preview"), 1);

    // Two seconds is shorter than a title's crossing: titles are pulled back
    // before the timeline's start, and the file plays them from frame 0.
    for (const duration of ["2", "8"]) {
      await retype(main, FIELD("duration_seconds"), duration);
      const path = join(files, `seeded-${duration}s.otio`);
      const line = await generateTo(main, path);
      const clips = readClips(path);
      assert.equal(line.text, `✅ Successfully generated ${clips.length} danmaku items`);
      // The preview shows this request once the scene it holds has the file's titles.
      const fileTitles = JSON.stringify(clips.map((c) => `${c.text} ${c.duration}`).sort());
      await waitFor(`the preview to show the titles of ${path}`, () =>
        preview.evaluate((want) => {
          const scene = window.__ribbonfallPreview?.scene;
          return scene && JSON.stringify(scene.titles.map((t) => `${t.text} ${t.duration}`).sort()) === want;
        }, fileTitles),
      );
      const crowds = Array.from({ length: 500 }, (_, f) => [f, clipsAt(clips, f, FRAME).length]);
      const busiest = crowds.sort((a, b) => b[1] - a[1])[0];
      assert.ok(busiest[1] >= 5, `${busiest[1]} titles on screen at frame ${busiest[0]}`);
      await compareAt(clips, 3);
      await compareAt(clips, busiest[0]);
    }
    firstScene = await probeScene(preview);
    const drawn = await preview.evaluate(() => window.__ribbonfallPreview.drawnTitles());

    // On the screen: a title clear of the others is painted in its colour inside its box.
    const shot = ctx.screenshot("preview-window-screen");
    await captureWindow(windowId, shot);
    const box = await geometry(windowId);
    const page = await preview.evaluate(() => {
      const canvas = document.querySelector(".preview-canvas").getBoundingClientRect();
      return { x: canvas.x, y: canvas.y, innerWidth, innerHeight };
    });
    // The web view fills the window under its menu bar.
    const origin = [box.width - page.innerWidth + page.x, box.height - page.innerHeight + page.y];
    const clear = drawn.filter((d) => drawn.every((o) => o === d || !overlaps(d.rect, o.rect, 4)));
    assert.ok(clear.length > 0, "a title clear of the others");
    for (const d of clear.slice(0, 3)) {
      const rect = { ...d.rect, x: d.rect.x + origin[0], y: d.rect.y + origin[1] };
      const pixels = await colourPixels(shot, rect, d.colour);
      assert.ok(pixels > 15, `${d.text} painted in ${d.colour} at ${JSON.stringify(rect)}: ${pixels} pixels`);
    }
    await shootBothSchemes(preview, ctx.screenshot, "preview-window");
  });

  test("the same seed writes the same bytes; 🎲 brings a new seed, a new preview and a new file", async () => {
    const first = readFileSync(join(files, "seeded-8s.otio"));
    await generateTo(main, join(files, "seeded-again.otio"));
    assert.ok(first.equals(readFileSync(join(files, "seeded-again.otio"))), "same seed, same bytes");

    await main.click(REROLL);
    const seed = await waitFor("a new seed in the field", async () => {
      const now = await value(main, FIELD("seed"));
      return now !== SEED && now;
    });
    assert.match(seed, /^\d+$/);
    const rerolled = await waitFor("the preview to show another scene", async () => {
      const scene = await probeScene(preview);
      return scene !== firstScene && scene !== "null" && scene;
    });
    // The preview draws the request the main window now describes, seed included.
    const request = (await native.call("get_preview_request")).value;
    assert.equal(String(request.seed), seed);
    const answer = await native.call("preview_danmaku", { config: request });
    assert.equal(answer.ok, true);
    const answerTitles = answer.value.titles.map((t) => ({ ...t }));
    assert.equal(rerolled, JSON.stringify(answerTitles));

    await generateTo(main, join(files, "rerolled.otio"));
    assert.ok(!first.equals(readFileSync(join(files, "rerolled.otio"))), "another seed, other bytes");

    // Typing the first seed back brings the first scene back.
    await retype(main, FIELD("seed"), SEED);
    await waitFor("the first scene again", async () => (await probeScene(preview)) === firstScene);
  });

  test("lanes: each title drawn as wide as the layout measured it; a character no installed font has is named", async (ctx) => {
    // Runes are in no installed font: the video draws them as boxes, and the preview says so.
    const RUNES = "ᚠᚢᚦ";
    const LEVEL3 = ".tab-content textarea";
    await main.click(".tabs button:nth-child(3)");
    await main.$eval(LEVEL3, (e) => e.setSelectionRange(e.value.length, e.value.length));
    await main.focus(LEVEL3);
    await main.keyboard.type(`\n${RUNES}`);
    await main.select('select[name="layout_mode"]', "lanes");
    await waitFor(
      "the preview to show the measured scene",
      () =>
        preview.evaluate(
          (runes) => window.__ribbonfallPreview?.scene?.titles.some((t) => t.text === runes && t.width > 0),
          RUNES,
        ),
      { timeout: 15_000 },
    );
    const notice = await waitFor("the missing-glyph line", () =>
      preview.evaluate(() => document.querySelector(".preview-glyphs")?.textContent),
    );
    assert.equal(
      notice,
      "3 个字符在已安装的字体里都没有（U+16A0、U+16A2、U+16A6），见于「ᚠᚢᚦ」：" +
        "导出的视频里显示为方框；时间线和字幕里由剪辑软件或播放器用自己的字体替换显示",
    );

    const titles = JSON.parse(await probeScene(preview));
    const frames = Array.from({ length: 400 }, (_, f) => f);
    const busiest = frames.sort((a, b) => titlesAlive(titles, b) - titlesAlive(titles, a))[0];
    await preview.evaluate((f) => window.__ribbonfallPreview.seek(f), busiest);
    await waitFor(`frame ${busiest}`, () => preview.evaluate((f) => window.__ribbonfallPreview.frame === f, busiest));
    const scale = await preview.evaluate(() => window.__ribbonfallPreview.scale);
    const drawn = await preview.evaluate(() => window.__ribbonfallPreview.drawnTitles());
    assert.ok(drawn.length >= 5, `${drawn.length} titles at frame ${busiest}`);
    for (const d of drawn) {
      const want = titles[d.index].width * scale;
      assert.ok(Math.abs(d.drawnWidth - want) <= 0.01 * want, `${d.text}: drawn ${d.drawnWidth}, measured ${want}`);
    }
    await shootBothSchemes(preview, ctx.screenshot, "preview-window-lanes");

    // Back to the random layout and the three lists as they were.
    await main.focus(LEVEL3);
    await main.$eval(LEVEL3, (e) => e.setSelectionRange(e.value.length, e.value.length));
    for (let i = 0; i <= RUNES.length; i++) await main.keyboard.press("Backspace");
    await main.select('select[name="layout_mode"]', "random");
    await waitFor("the first scene again", async () => (await probeScene(preview)) === firstScene, { timeout: 15_000 });
    await waitFor("no missing-glyph line", () => preview.evaluate(() => !document.querySelector(".preview-glyphs")));
  });

  test("a Bilibili file chosen in the open dialog: format and counts, then a file of the kept comments", async (ctx) => {
    const example = resolve(ctx.source, "examples", "bilibili.xml");
    await main.click('input[name="source"][value="import"]');
    await main.click(".pick-file");
    await answerOpenDialog({ path: example });
    await waitFor("the file's name", () => main.$eval(".file-name", (e) => e.textContent === "bilibili.xml"));
    const report = await waitFor("the file's format and counts", () =>
      main.evaluate(() => {
        const format = document.querySelector(".import-format")?.textContent;
        const counts = [...document.querySelectorAll(".import-counts li")].map((li) => li.textContent);
        return format && counts.length && { format, counts };
      }),
    );
    assert.equal(report.format, "识别为: 哔哩哔哩 XML");
    const [, read, kept] = report.counts[0].match(/^读取 (\d+) 条，保留 (\d+) 条$/).map(Number);
    const direct = await native.call("inspect_comments", { import: { path: example } });
    assert.deepEqual([read, kept], [direct.value.counts.read, direct.value.counts.kept]);
    assert.ok(kept > 0 && kept < read, `some comments skipped: ${report.counts.join(" / ")}`);

    const path = join(files, "imported.otio");
    const line = await generateTo(main, path);
    const made = Number(line.text.match(/generated (\d+) danmaku/)[1]);
    const detail = await main.$eval(".result-detail", (e) => e.textContent);
    const [, readAgain, keptAgain, tracks, placed, dropped, delayed] = detail
      .match(/^读取 (\d+) · 保留 (\d+) · 轨道 (\d+) 条 · 放置 (\d+) · 丢弃 (\d+) · 延后 (\d+)$/)
      .map(Number);
    assert.deepEqual([readAgain, keptAgain], [read, kept], "the run's summary leads with what the import read and kept");
    const clips = readClips(path);
    assert.equal(clips.length, made, "the success line counts the file's clips");
    assert.equal(made, kept - dropped, `kept ${kept} less dropped ${dropped}`);
    assert.equal(placed, made);
    assert.equal(tracks, new Set(clips.map((c) => c.track)).size);
    assert.ok(delayed >= 0);
    const texts = new Set(clips.map((c) => c.text));
    assert.ok(texts.has("前排！") && texts.has("字幕组辛苦了"), [...texts].join(" / "));

    // The preview follows the main window to the imported comments.
    await waitFor("the preview to show the imported comments", () =>
      preview.evaluate((n) => window.__ribbonfallPreview.scene?.titles.length === n, made),
    );
  });

  test("keyboard: every new control is a Tab stop with a focus ring; the scrubber steps and plays", async () => {
    assertStops(
      await tabWalk(main),
      [
        "source",
        "📂 选择弹幕文件",
        "import_format",
        "offset",
        "range_in",
        "range_out",
        "merge_seconds",
        "max_per_second",
        "merge_count_suffix",
        "block",
        "seed",
        "换一个种子",
        "布局",
        "layout_mode",
        "预览",
      ],
      "import",
    );
    // The source switch is one radio group: the arrow keys leave the import.
    await main.focus('input[name="source"]:checked');
    await main.keyboard.press("ArrowLeft");
    await waitFor("the level lists again", () => main.$(".tabs"));
    const stops = await tabWalk(main);
    assertStops(
      stops,
      [
        "source",
        "total_danmaku",
        "seed",
        "换一个种子",
        "布局",
        "layout_mode",
        "layout_frame",
        // Motion, band and overflow are the lanes layout's, disabled in random mode.
        "font",
        "font_min",
        "font_max",
        "packed_tracks",
        "预览",
      ],
      "lists",
    );
    const order = stops.map((s) => s.name);
    assert.ok(
      order.indexOf("seed") < order.indexOf("换一个种子") && order.indexOf("换一个种子") < order.indexOf("布局"),
      order.join(", "),
    );

    // The preview's scrubber: one frame per arrow, Space plays and pauses.
    await preview.evaluate(() => document.activeElement?.blur());
    let reached = null;
    for (let i = 0; i < 10 && reached?.tag !== "input"; i++) {
      await preview.keyboard.press("Tab");
      reached = await focused(preview);
    }
    assert.equal(reached?.tag, "input", "the scrubber is a Tab stop");
    assert.ok(reached.ring, "the scrubber shows the focus ring");
    const frame = () => preview.evaluate(() => window.__ribbonfallPreview.frame);
    await preview.evaluate(() => window.__ribbonfallPreview.seek(40));
    await waitFor("frame 40", async () => (await frame()) === 40);
    for (const [key, expected] of [
      ["ArrowRight", 41],
      ["ArrowRight", 42],
      ["ArrowLeft", 41],
    ]) {
      await preview.keyboard.press(key);
      await waitFor(`frame ${expected} after ${key}`, async () => (await frame()) === expected);
    }
    await preview.keyboard.press("Space");
    await waitFor("playing", () => preview.evaluate(() => window.__ribbonfallPreview.playing));
    await waitFor("the playhead to move", async () => (await frame()) > 45);
    await preview.keyboard.press("Space");
    await waitFor("paused", () => preview.evaluate(() => !window.__ribbonfallPreview.playing));
    const paused = await frame();
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await frame(), paused, "paused stays put");
  });

  test(
    "a million comments: the bar rises, the window answers, and 取消 leaves the target as it was",
    async (ctx) => {
      // A program of its own without the preview window, so that the run is the only work beside the page.
      await app.close();
      app = await ctx.launch({ name: "long-run" });
      main = await app.page("/");
      native = await app.native(main);
      await typeLevels(main);
      await retype(main, FIELD("total_danmaku"), "1000000");
      const folder = join(app.root, "long");
      mkdirSync(folder);
      const target = join(folder, "existing.otio");
      const earlier = Buffer.from("earlier bytes\n");
      writeFileSync(target, earlier);

      // Every percentage the bar shows, as the page shows it.
      await main.evaluate(() => {
        const shown = (window.__shownPercents = []);
        new MutationObserver(() => {
          const bar = document.querySelector('[role="progressbar"]');
          const percent = bar && Number(bar.getAttribute("aria-valuenow"));
          if (bar && shown[shown.length - 1] !== percent) shown.push(percent);
        }).observe(document.body, {
          subtree: true,
          childList: true,
          attributes: true,
          attributeFilter: ["aria-valuenow"],
        });
      });
      await main.click(BUTTON);
      await answerSaveDialog({ path: target, replace: true });

      const bar = '[role="progressbar"]';
      await main.waitForSelector(bar);
      const trips = [];
      const percents = await waitFor(
        "the bar past 10 % in several steps",
        async () => {
          trips.push(await native.roundTrip("get_app_version"));
          const shown = await main.evaluate(() => window.__shownPercents.slice());
          return shown[shown.length - 1] >= 10 && new Set(shown).size >= 3 && shown;
        },
        { timeout: 90_000, interval: 50 },
      );
      assert.deepEqual(
        percents,
        [...percents].sort((a, b) => a - b),
        `the bar never goes back: ${percents}`,
      );
      // A window held up by the run answers no call until it ends (seconds);
      // one slow answer on a busy machine is the scheduler, not the window.
      const worst = Math.max(...trips);
      const median = [...trips].sort((a, b) => a - b)[Math.floor(trips.length / 2)];
      assert.ok(
        worst < 500 && median < 50,
        `the page's round trips while it runs, worst ${Math.round(worst)} ms, median ${Math.round(median)} ms: ${trips.map(Math.round)}`,
      );

      // Typing still reaches the page.
      await main.click(".tabs button:nth-child(1)");
      await main.focus(".tab-content textarea");
      await main.keyboard.type("\n又一条");
      await waitFor("the typed line counted", () =>
        main.$eval(".tab-content .text-count", (e) => e.textContent.startsWith("已输入 3 条")),
      );
      assert.equal(await main.$eval(BUTTON, (b) => b.textContent), "生成中...", "still running");

      // 取消 comes after the action buttons in the Tab order while a run goes on.
      await main.focus(".preview-btn");
      let stop = null;
      for (let i = 0; i < 5 && stop?.name !== "取消"; i++) {
        await main.keyboard.press("Tab");
        stop = await focused(main);
      }
      assert.deepEqual([stop?.name, stop?.ring], ["取消", true], JSON.stringify(stop));
      const pressed = Date.now();
      await main.keyboard.press("Enter");
      const cancelled = await waitForResult(main, "已取消", { timeout: 5_000 });
      const took = Date.now() - pressed;
      assert.equal(cancelled.style, "neutral", "a cancel asked for is no error");
      assert.ok(took < 3_000, `cancelled after ${took} ms`);
      assert.equal(await main.$(bar), null, "the bar is gone");
      assert.ok(readFileSync(target).equals(earlier), "the target keeps its bytes");
      assert.deepEqual(readdirSync(folder), ["existing.otio"], "no temporary file left");
    },
    { timeout: 120_000 },
  );

  test("导出透明视频: the format chosen, the video's own dialog, a PNG sequence with alpha", async () => {
    await retype(main, FIELD("total_danmaku"), "20");
    await retype(main, FIELD("duration_seconds"), "1");
    await main.select('select[name="video-format"]', "png");
    await main.click("button.video-btn");
    // The dialog asks for the folder to hold the sequence, which gets a folder of its own there.
    const videos = join(app.root, "videos");
    mkdirSync(videos);
    await answerSaveDialog({ path: videos, title: TITLES.videoDialog });
    await waitForResult(main, "✅ 已导出透明视频：50 帧，20 条弹幕", { timeout: 60_000 });
    const [sequence, ...others] = readdirSync(videos);
    assert.deepEqual(others, []);
    assert.match(sequence, /-png$/);
    const frames = join(videos, sequence);
    const names = readdirSync(frames).sort();
    assert.equal(names.length, 50);
    assert.deepEqual([names[0], names[49]], [`${sequence}_000001.png`, `${sequence}_000050.png`]);
    const png = readFileSync(join(frames, names[0]));
    // IHDR: width, height, bit depth 8, colour type 6 (RGBA).
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [1920, 1080, 8, 6]);
  });
});

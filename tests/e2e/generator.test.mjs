// The generator view in the real main window: typing, counters, tabs, the
// native save dialog, the written file, native refusals, and every view in
// light and dark.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answerOpenDialog, answerSaveDialog, chooseMenuItem, TITLES } from "./lib/desktop.mjs";
import { group, waitFor } from "./lib/harness.mjs";
import { readClips, readTimeline, textCounts } from "./lib/otio.mjs";
import { resultLine, retype, selectAll, shootBothSchemes, text, useScheme, value, waitForResult } from "./lib/page.mjs";

const TAB = (level) => `.tabs button:nth-child(${level})`;
const AREA = ".tab-content textarea";
const COUNTER = ".tab-content .text-count";
const BUTTON = "button.generate-btn";
const FIELD = (name) => `input[name="${name}"]`;

// What the user types in each level's text area, blank lines and edge spaces included.
const RAW = {
  1: "一级A\n\n   一级B  ",
  2: "二级X",
  3: "三级弹幕甲\n三级弹幕乙",
};

async function chooseTab(page, level) {
  await page.click(TAB(level));
  await waitFor(`tab ${level} to be active`, () =>
    page.$eval(TAB(level), (tab) => tab.getAttribute("aria-selected") === "true"),
  );
}

async function typeInArea(page, raw) {
  await page.focus(AREA);
  await selectAll(page);
  await page.keyboard.press("Backspace");
  await page.keyboard.type(raw);
}

async function button(page) {
  return page.$eval(BUTTON, (b) => ({ disabled: b.disabled, label: b.textContent }));
}

// A background luminance, 0 (black) to 255 (white), of the element.
function backgroundLightness(page, selector) {
  return page.$eval(selector, (element) => {
    let node = element;
    for (; node; node = node.parentElement) {
      const colour = getComputedStyle(node).backgroundColor;
      const [r, g, b, a = 1] = colour.match(/[\d.]+/g).map(Number);
      if (a > 0) return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    }
    return 255;
  });
}

group("generator", ({ before, after, test }) => {
  let app;
  let main;
  let native;
  let files;

  before(async (ctx) => {
    // No stand-in: the launch report fails quietly in the background.
    app = await ctx.launch({ name: "generator" });
    main = await app.page("/");
    native = await app.native(main);
    files = join(app.root, "files");
    mkdirSync(files);
  });

  after(async () => {
    await app?.close();
  });

  test("the generate button stays disabled while no text area holds a non-blank line", async () => {
    assert.deepEqual(await button(main), { disabled: true, label: "🚀 生成弹幕" });
    await typeInArea(main, "   \n\u3000\u3000\n\t");
    assert.equal(await text(main, COUNTER), "已输入 0 条 × 1次 = 0 条弹幕");
    assert.equal((await button(main)).disabled, true);
    await typeInArea(main, "x");
    await waitFor("the button to be enabled", async () => !(await button(main)).disabled);
    await typeInArea(main, "");
    await waitFor("the button to be disabled again", async () => (await button(main)).disabled);
    assert.equal(await resultLine(main), null);
  });

  test("each tab counts its lines and keeps its raw text across tab switches", async () => {
    const counters = {
      1: "已输入 2 条 × 1次 = 2 条弹幕",
      2: "已输入 1 条 × 7次 = 7 条弹幕",
      // 200 planned, 2 + 7 fixed: 191 left for two lines, 95 each.
      3: "已输入 2 条 × 约95次 = 约190 条弹幕 （剩余 191 条弹幕平均分配）",
    };
    for (const level of [1, 2, 3]) {
      await chooseTab(main, level);
      await typeInArea(main, RAW[level]);
      assert.equal(await value(main, AREA), RAW[level]);
    }
    for (const level of [1, 3, 2, 1, 3]) {
      await chooseTab(main, level);
      assert.equal(await value(main, AREA), RAW[level], `raw text of tab ${level}`);
      assert.equal(await text(main, COUNTER), counters[level], `counter of tab ${level}`);
    }
    assert.equal((await button(main)).disabled, false);
  });

  test("generating through the save dialog writes the file the form describes", async (ctx) => {
    await retype(main, FIELD("total_danmaku"), "40");
    await retype(main, FIELD("frame_rate"), "30");
    await main.click(".checkbox-label input");
    assert.equal(await main.$eval(".checkbox-label input", (c) => c.checked), false);

    // The proposed name comes from the first level-3 line; keep it.
    await main.click(BUTTON);
    await answerSaveDialog();
    const line = await waitForResult(main, "✅ Successfully generated 40 danmaku items");
    assert.equal(line.style, "success");
    const path = join(app.home, "弹幕三级弹幕甲.otio");
    const { tracks } = readTimeline(path);
    assert.equal(tracks.length, 40);
    const counts = textCounts(tracks);
    assert.deepEqual(
      [counts["一级A"], counts["一级B"], counts["二级X"], (counts["三级弹幕甲"] ?? 0) + (counts["三级弹幕乙"] ?? 0)],
      [1, 1, 7, 31],
      JSON.stringify(counts),
    );
    assert.ok(tracks.every((t) => t.rate === 30), "every clip counted at 30 frames per second");
    assert.ok(tracks.every((t) => t.outsideOnly === false), "no outside-only outline");
    await shootBothSchemes(main, ctx.screenshot, "generator-success");

    // The chosen path is not remembered: the next generation asks again.
    await main.click(BUTTON);
    await answerSaveDialog({ path: join(files, "second") });
    await waitFor("the second file", () => existsSync(join(files, "second.otio")));
    await waitForResult(main, "✅ Successfully generated 40 danmaku items");
    assert.equal(readTimeline(join(files, "second.otio")).tracks.length, 40);
  });

  test("the timeline format menu: each format through the save dialog, with its own extension", async () => {
    const heads = { fcpxml: '<fcpxml version="1.10">', mlt: "<mlt LC_NUMERIC=", ass: "ScriptType: v4.00+" };
    const titles = { fcpxml: "保存 FCPXML 文件", mlt: "保存 MLT 文件", ass: "保存 ASS 字幕文件" };
    for (const [format, head] of Object.entries(heads)) {
      await main.select('select[name="timeline-format"]', format);
      await main.click(BUTTON);
      // The dialog names the format it saves.
      await answerSaveDialog({ path: join(files, `format-${format}`), title: titles[format] });
      const path = join(files, `format-${format}.${format}`);
      await waitFor(`the ${format} file`, () => existsSync(path));
      await waitForResult(main, "✅ Successfully generated 40 danmaku items");
      assert.ok(readFileSync(path, "utf8").includes(head), `${path} is ${format}`);
    }
    await main.select('select[name="timeline-format"]', "otio");
  });

  test("cancelling the save dialog changes nothing", async () => {
    const before = await resultLine(main);
    await main.click(BUTTON);
    await answerSaveDialog({ cancel: true });
    assert.deepEqual(await resultLine(main), before);
    assert.deepEqual(await button(main), { disabled: false, label: "🚀 生成弹幕" });
  });

  test("a native refusal shows after ❌ 错误: and the form keeps its content", async (ctx) => {
    await retype(main, FIELD("duration_seconds"), "");
    assert.equal(await value(main, FIELD("duration_seconds")), "0");

    await main.click(BUTTON);
    await answerSaveDialog({ path: join(files, "refused") });
    const line = await waitForResult(main, /^❌ 错误: /);
    assert.equal(line.style, "error");

    // The page shows the engine's own text for this request, unchanged.
    const direct = await native.call("generate_danmaku", {
      config: {
        output_path: join(files, "refused-direct.otio"),
        total_danmaku: 40,
        colorful_ratio: 0.3,
        outside_stroke_enabled: false,
        duration_seconds: 0,
        frame_rate: 30,
        level1_texts: ["一级A", "一级B"],
        level2_texts: ["二级X"],
        level3_texts: ["三级弹幕甲", "三级弹幕乙"],
      },
    });
    assert.equal(direct.ok, false);
    assert.match(direct.value, /duration_seconds/);
    // The engine's text as it is, and the page's own words about the field beneath.
    assert.equal(line.text, `❌ 错误: ${direct.value}`);
    assert.match(await text(main, ".result-explain"), /^时长必须大于 0 秒.*（填写的是 0 秒）$/);
    assert.equal(existsSync(join(files, "refused.otio")), false);
    assert.equal(existsSync(join(files, "refused-direct.otio")), false);

    for (const [name, expected] of [["total_danmaku", "40"], ["duration_seconds", "0"], ["colorful_ratio", "0.3"], ["frame_rate", "30"]]) {
      assert.equal(await value(main, FIELD(name)), expected, name);
    }
    assert.equal(await main.$eval(".checkbox-label input", (c) => c.checked), false);
    for (const level of [3, 1, 2]) {
      await chooseTab(main, level);
      assert.equal(await value(main, AREA), RAW[level], `raw text of tab ${level}`);
    }
    await shootBothSchemes(main, ctx.screenshot, "generator-error");
    await retype(main, FIELD("duration_seconds"), "8");
  });

  test("two comment files of different formats from one open dialog: counts per file and in total, one timeline", async (ctx) => {
    // ASCII names: xdotool types them into the dialogs.
    const folder = join(files, "two");
    mkdirSync(folder);
    const xml = join(folder, "bilibili.xml");
    copyFileSync(join(ctx.source, "examples", "bilibili.xml"), xml);
    // The first comment of the XML file again (same time, text and sender), and two of its own.
    const json = join(folder, "dandanplay.json");
    const own = ["弹弹play 顶部", "弹弹play 滚动"];
    writeFileSync(
      json,
      JSON.stringify({
        count: 3,
        comments: [
          { cid: 1, p: "0.80,1,16777215,5e1a2b3c", m: "前排！" },
          { cid: 2, p: "2.50,5,16711680,dd01", m: own[0] },
          { cid: 3, p: "7.25,1,65280,dd02", m: own[1] },
        ],
      }),
    );
    const alone = {};
    for (const path of [xml, json]) {
      const answer = await native.call("inspect_comments", { import: { path } });
      assert.equal(answer.ok, true, JSON.stringify(answer));
      alone[path] = answer.value.counts;
    }

    await main.click('input[name="source"][value="import"]');
    try {
      await importBoth(ctx, folder, xml, json, own, alone);
    } finally {
      await main.click('input[name="source"][value="lists"]');
    }
  });

  /** The import of the two files through the open dialog, their counts, and the timeline of both. */
  async function importBoth(ctx, folder, xml, json, own, alone) {
    await main.click("button.pick-file");
    await answerOpenDialog({ paths: [xml, json] });
    await waitFor("the total of both files", () => main.$(".import-total"));
    assert.equal(await text(main, ".file-name"), "已选择 2 个文件");
    const entries = await main.$$eval(".import-file-entry", (items) =>
      items.map((item) => ({
        path: item.querySelector(".import-file-name").title,
        format: item.querySelector(".import-file-format").textContent,
        lines: [...item.querySelectorAll(".import-file-counts li")].map((line) => line.textContent),
      })),
    );
    assert.deepEqual(entries.map((e) => e.path).sort(), [xml, json].sort());
    const formats = { [xml]: "哔哩哔哩 XML", [json]: "弹弹play JSON" };
    // The file read second loses the comment the first one has already given.
    entries.forEach(({ path, format, lines }, order) => {
      assert.equal(format, formats[path]);
      assert.equal(lines[0], `读取 ${alone[path].read} 条，保留 ${alone[path].kept - order} 条`);
      assert.equal(lines.includes("跳过 · 文件间重复: 1"), order === 1, `${path}: ${lines}`);
    });
    const read = alone[xml].read + alone[json].read;
    const kept = alone[xml].kept + alone[json].kept - 1;
    assert.equal(await text(main, ".import-total"), "合计 2 个文件:");
    const totals = await main.$$eval(".import-counts li", (items) => items.map((item) => item.textContent));
    assert.equal(totals[0], `读取 ${read} 条，保留 ${kept} 条`);
    assert.ok(totals.includes("跳过 · 文件间重复: 1"), totals.join(" | "));
    await main.$eval(".import-panel", (panel) => panel.scrollIntoView({ block: "start" }));
    await shootBothSchemes(main, ctx.screenshot, "generator-import-two-files");

    await main.click(BUTTON);
    const written = join(folder, "merged.otio");
    await answerSaveDialog({ path: written });
    await waitForResult(main, `✅ Successfully generated ${kept} danmaku items`, { timeout: 20_000 });
    const clips = readClips(written);
    assert.equal(clips.length, kept, "every kept comment a title");
    const counts = textCounts(clips);
    assert.deepEqual([counts["前排！"], counts[own[0]], counts[own[1]]], [1, 1, 1], JSON.stringify(counts));
  }

  test("every view in light and dark", async (ctx) => {
    await chooseMenuItem(TITLES.main, "about");
    const about = await app.page("/about");
    await waitFor("the version in the About view", () => about.$eval(".version", (e) => e.textContent === "0.1.0"));
    await chooseMenuItem(TITLES.main, "feedback");
    const feedback = await app.page("/feedback");

    await chooseTab(main, 1);
    const views = [
      ["main", main, ".container"],
      ["about", about, ".about-container"],
      ["feedback", feedback, ".feedback-container"],
    ];
    for (const [name, page, selector] of views) {
      await shootBothSchemes(page, ctx.screenshot, `view-${name}`);
      await useScheme(page, "dark");
      const dark = await backgroundLightness(page, selector);
      await useScheme(page, "light");
      const light = await backgroundLightness(page, selector);
      assert.ok(light > 180 && dark < 80, `${name}: background lightness ${light} in light, ${dark} in dark`);
    }
  });
});

// The main window on a Chinese desktop (LANG=zh_CN.UTF-8): a refused field,
// comment files that cannot be read, a refused preview and the overlay
// video's success, failure and cancel are all said in the page's own Chinese.
// Only the fixed texts (generate's answer after ❌ 错误:), file names and
// format names may be in English.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answerOpenDialog, answerSaveDialog, TITLES } from "./lib/desktop.mjs";
import { group, waitFor } from "./lib/harness.mjs";
import { retype, shootBothSchemes, text, waitForResult } from "./lib/page.mjs";

const FIELD = (name) => `input[name="${name}"]`;
const AREA = ".tab-content textarea";

// Names the page shows as they are: paths, file names, formats, products and the editors they open in,
// and the outline option's usual name beside its Chinese one.
const NAMES = [
  /(?:^|\s)\/\S+/g,
  /[\w.-]+\.(xml|otio|json|csv|mov|webm|pb)\b/g,
  /\b(OTIO|Ribbonfall|ProRes 4444|WebM VP9|QT Animation|PNG|CSV|TSV|XML|JSON|DaVinci Resolve|Final Cut Pro|YouTube|Twitch|niconico|Outside Stroke)\b/g,
];

/**
 * Runs of two or more English words in what the page shows, once names and
 * the fixed text of a timeline's refusal ("❌ 错误: " and the engine's text) are taken out.
 */
async function englishIn(page) {
  let shown = await page.evaluate(() => document.body.innerText);
  const fixed = await page.evaluate(() => document.querySelector(".result.error")?.textContent ?? "");
  if (fixed.startsWith("❌ 错误: Invalid configuration: ")) shown = shown.split(fixed).join(" ");
  for (const name of NAMES) shown = shown.replace(name, " ");
  return shown.match(/[A-Za-z]{2,}(?:[\s,:;'"`-]+[A-Za-z]{2,})+/g) ?? [];
}

group("chinese", ({ before, after, test }) => {
  let app;
  let main;
  let files;

  before(async (ctx) => {
    app = await ctx.launch({ name: "chinese", lang: "zh_CN.UTF-8" });
    main = await app.page("/");
    files = join(app.root, "files");
    mkdirSync(files);
    await main.focus(AREA);
    await main.keyboard.type("第一条\n第二条");
  });

  after(async () => {
    await app?.close();
  });

  test("a refused field: the engine's fixed text, and beneath it the field and its range in Chinese", async (ctx) => {
    try {
      await retype(main, FIELD("duration_seconds"), "0");
      await main.click("button.generate-btn");
      await answerSaveDialog({ path: join(files, "refused.otio") });
      const line = await waitForResult(main, /^❌ 错误: /, { timeout: 10_000 });
      assert.equal(line.style, "error");
      const explain = await text(main, ".result-explain");
      assert.match(explain, /^时长必须大于 0 秒.*（填写的是 0 秒）$/);
      assert.deepEqual(await englishIn(main), []);
      await shootBothSchemes(main, ctx.screenshot, "chinese-refused-field");
    } finally {
      await retype(main, FIELD("duration_seconds"), "8");
    }
  });

  test("comment files that cannot be read: broken, empty and unknown, each said in Chinese with its name", async (ctx) => {
    const cases = [
      ["broken.xml", '<?xml version="1.0"?>\n<i>\n<d p="1,1,25,1">a</d>\n<d p=x"></i>', "无法读取: broken.xml 第 4 行：格式有误，无法解析"],
      ["empty.xml", "\n", "无法读取: empty.xml 是空文件，没有弹幕"],
      ["page.xml", "<html><body>hi</body></html>", "无法读取: page.xml 不是能识别的弹幕文件格式"],
    ];
    await main.click('input[name="source"][value="import"]');
    for (const [name, content, expected] of cases) {
      const path = join(files, name);
      writeFileSync(path, content);
      await main.click(".pick-file");
      await answerOpenDialog({ path });
      await waitFor(`the error for ${name}`, async () => (await main.$(".import-error")) && (await text(main, ".import-error")) === expected, {
        timeout: 15_000,
      });
      // The engine's own text stays behind it, for a bug report.
      assert.match(await main.$eval(".import-error", (e) => e.title), /^Invalid configuration: /);
      assert.deepEqual(await englishIn(main), [], name);
      if (name === "broken.xml") await shootBothSchemes(main, ctx.screenshot, "chinese-broken-file");
    }
  });

  test("a refused preview is said in Chinese in the preview window", async (ctx) => {
    const chosen = (await text(main, ".import-error")).replace(/^无法读取: /, "");
    await main.click(".preview-btn");
    const preview = await app.page("/preview");
    await waitFor("the preview's refusal", async () => (await text(preview, ".preview-status")) === `❌ 预览失败: ${chosen}`, {
      timeout: 20_000,
    });
    assert.deepEqual(await englishIn(preview), []);
    await shootBothSchemes(preview, ctx.screenshot, "chinese-preview-refused");
  });

  test("an overlay video written is said in Chinese", async (ctx) => {
    await main.click('input[name="source"][value="lists"]');
    await retype(main, FIELD("total_danmaku"), "10");
    await retype(main, FIELD("duration_seconds"), "1");
    await retype(main, FIELD("frame_rate"), "5");
    await main.select('select[name="video-format"]', "png");
    await main.click("button.video-btn");
    // An image sequence: the folder to hold it is chosen.
    await answerSaveDialog({ path: files, title: TITLES.videoDialog });
    const done = await waitForResult(main, /^✅ 已导出透明视频：5 帧，\d+ 条弹幕$/, { timeout: 40_000 });
    assert.equal(done.style, "success");
    assert.deepEqual(await englishIn(main), []);
    await shootBothSchemes(main, ctx.screenshot, "chinese-video-done");
  });

  test("an overlay video of more frames than a video may have is refused in Chinese", async (ctx) => {
    await retype(main, FIELD("duration_seconds"), "10000000");
    await retype(main, FIELD("frame_rate"), "10");
    await main.click("button.video-btn");
    await answerSaveDialog({ path: files, title: TITLES.videoDialog });
    const refused = await waitForResult(main, "❌ 错误: 视频有 100000000 帧，超出视频能有的帧数", { timeout: 20_000 });
    assert.equal(refused.style, "error");
    assert.deepEqual(await englishIn(main), []);
    await shootBothSchemes(main, ctx.screenshot, "chinese-video-refused");
  });

  test("an overlay video stopped says 已取消", async () => {
    await retype(main, FIELD("duration_seconds"), "60");
    await retype(main, FIELD("frame_rate"), "50");
    await main.select('select[name="video-format"]', "prores");
    await main.click("button.video-btn");
    await answerSaveDialog({ path: join(files, "long.mov"), title: TITLES.videoDialog });
    await main.waitForSelector(".cancel-btn", { timeout: 20_000 });
    await main.click(".cancel-btn");
    const cancelled = await waitForResult(main, "已取消", { timeout: 10_000 });
    assert.equal(cancelled.style, "neutral");
    assert.deepEqual(await englishIn(main), []);
    await retype(main, FIELD("duration_seconds"), "8");
    await retype(main, FIELD("frame_rate"), "50");
  });
});

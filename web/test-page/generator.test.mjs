import { test } from "./harness.mjs";
import {
  assert,
  calls,
  exists,
  rawCalls,
  release,
  retype,
  script,
  setValue,
  settle,
  text,
  value,
  waitCalls,
  waitText,
} from "./helpers.mjs";

const AREA = "textarea.text-input";
const BUTTON = "button.generate-btn";
const tab = (n) => `.tabs .tab:nth-child(${n})`;
const field = (name) => `input[name="${name}"]`;

async function choosePath(page, path) {
  await script(page, "plugin:dialog|save", { ok: true, value: path });
}

/** Presses generate and waits for the command's outcome on the result line. */
async function generate(page) {
  const before = (await calls(page, "generate_danmaku")).length;
  await page.click(BUTTON);
  const all = await waitCalls(page, "generate_danmaku", before + 1);
  await page.waitForFunction(() => !document.querySelector("button.generate-btn").textContent.includes("生成中"));
  return all[before].config;
}

test("generator: texts, labels, initial form and disabled button", async (t) => {
  const page = await t.open();
  assert.equal(await text(page, "h1"), "🎬 弹幕生成器");
  assert.equal(await text(page, ".subtitle"), "Ribbonfall - 生成 OTIO 弹幕文件");
  const tabs = await page.$$eval(".tab", (tabs) => tabs.map((tab) => tab.textContent));
  assert.deepEqual(tabs, ["1级弹幕 (出现1次)", "2级弹幕 (出现7次)", "3级弹幕 (剩余平分)"]);
  assert.equal(await text(page, ".tab.active"), "1级弹幕 (出现1次)");
  assert.equal(await text(page, ".tab-content .label-text"), "1级弹幕 (每行一条，每条出现1次):");
  assert.equal(await page.$eval(AREA, (area) => area.placeholder), "请输入弹幕文本，每行一条");
  assert.equal(await page.$eval(AREA, (area) => area.rows), 6);
  const labels = await page.$$eval(".config-row .label-text", (labels) => labels.map((label) => label.textContent));
  assert.deepEqual(labels, ["弹幕数量:", "时长 (秒):", "彩色比例:", "帧率:"]);
  const fields = await page.$$eval(".config-row input", (inputs) =>
    inputs.map((input) => [input.name, input.value, input.min, input.max, input.step]),
  );
  assert.deepEqual(fields, [
    ["total_danmaku", "200", "1", "1000", "1"],
    ["duration_seconds", "8", "1", "60", "0.1"],
    ["colorful_ratio", "0.3", "0", "1", "0.1"],
    ["frame_rate", "50", "24", "120", "1"],
  ]);
  assert.equal(await text(page, ".hint"), "30%");
  assert.equal(await text(page, ".checkbox-label"), "启用 Outside Stroke (黑边描边)");
  assert.equal(await page.$eval(".checkbox-label input", (box) => box.checked), true);
  assert.equal(await text(page, BUTTON), "🚀 生成弹幕");
  assert.equal(await page.$eval(BUTTON, (button) => button.disabled), true);
  assert.equal(await exists(page, ".result"), false);

  await setValue(page, AREA, "  \n\u3000\n");
  assert.equal(await page.$eval(BUTTON, (button) => button.disabled), true, "blank lines only");
  await page.type(AREA, "x");
  assert.equal(await page.$eval(BUTTON, (button) => button.disabled), false, "a non-blank line enables");
});

test("generator: splitting, counters and the request sent", async (t) => {
  const page = await t.open();
  await setValue(page, AREA, "a\r\n\r\n   \r\nb\r\na\r\n");
  await waitText(page, ".text-count", "已输入 3 条 × 1次 = 3 条弹幕");
  await page.click(tab(2));
  await setValue(page, AREA, "two");
  await waitText(page, ".text-count", "已输入 1 条 × 7次 = 7 条弹幕");
  await page.click(tab(3));
  await setValue(page, AREA, "\u3000\u3000\nx\ny");
  await waitText(page, ".text-count", "已输入 2 条 × 约95次 = 约190 条弹幕 （剩余 190 条弹幕平均分配）");
  assert.equal(await text(page, ".text-count .hint-text"), " （剩余 190 条弹幕平均分配）");

  await choosePath(page, "/out/a.otio");
  await generate(page);
  const [raw] = await rawCalls(page, "generate_danmaku");
  // The untouched layout section adds nothing: the original request and the seed shown.
  const seed = await value(page, field("seed"));
  assert.equal(
    raw,
    '{"config":{"output_path":"/out/a.otio","total_danmaku":200,"colorful_ratio":0.3,"outside_stroke_enabled":true,' +
      '"duration_seconds":8,"frame_rate":50,"level1_texts":["a","b","a"],"level2_texts":["two"],"level3_texts":["x","y"],' +
      `"seed":${seed}}}`,
  );
  await waitText(page, ".result.success", "✅ Successfully generated 200 danmaku items");
});

test("generator: level-3 counter with no lines and with too small a count", async (t) => {
  const page = await t.open();
  await page.click(tab(3));
  await waitText(page, ".text-count", "已输入 0 条 × 约0次 = 约0 条弹幕 （剩余 200 条弹幕平均分配）");
  await page.click(tab(2));
  await setValue(page, AREA, "a\nb\nc");
  await retype(page, field("total_danmaku"), "10");
  await page.click(tab(3));
  await setValue(page, AREA, "z");
  await waitText(page, ".text-count", "已输入 1 条 × 约0次 = 约0 条弹幕 （剩余 0 条弹幕平均分配）");
});

test("generator: tab switch keeps each level's raw text", async (t) => {
  const page = await t.open();
  const typed = "first\n\n   \nsecond  ";
  await setValue(page, AREA, typed);
  await page.click(tab(3));
  assert.equal(await text(page, ".tab.active"), "3级弹幕 (剩余平分)");
  assert.equal(await value(page, AREA), "");
  assert.equal(await text(page, ".tab-content .label-text"), "3级弹幕 (每行一条，剩余数量平均分配):");
  await page.type(AREA, "third");
  await page.click(tab(1));
  assert.equal(await value(page, AREA), typed);
  await page.click(tab(3));
  assert.equal(await value(page, AREA), "third");
  assert.equal((await page.$$(AREA)).length, 1, "only the active level's text area is shown");
});

test("generator: default file name passed to the save dialog", async (t) => {
  const page = await t.open();
  const cases = [
    ["", "弹幕.otio"],
    ["  今天天气真好  \nsecond", "弹幕今天天气真好.otio"],
    ["一二三四五六七八九十一二三四五六七八九十一二三四五", "弹幕一二三四五六七八九十一二三四五六七八九十.otio"],
    ["aaaaaaaaaaaaaaaaaaa😀tail", "弹幕aaaaaaaaaaaaaaaaaaa.otio"],
  ];
  await setValue(page, AREA, "level one");
  for (const [level3, expected] of cases) {
    await page.click(tab(3));
    await setValue(page, AREA, level3);
    const before = (await calls(page, "plugin:dialog|save")).length;
    await page.click(BUTTON);
    const dialogs = await waitCalls(page, "plugin:dialog|save", before + 1);
    assert.deepEqual(dialogs[before], {
      options: {
        title: "保存 OTIO 文件",
        filters: [{ name: "OTIO File", extensions: ["otio"] }],
        defaultPath: expected,
      },
    });
  }
  await settle(page);
  assert.equal((await calls(page, "generate_danmaku")).length, 0, "every dialog was cancelled");
});

test("generator: error line, cancelled dialog keeps it, failing dialog does nothing", async (t) => {
  const page = await t.open();
  await setValue(page, AREA, "a");
  await choosePath(page, "/no/such/dir/x.otio");
  await script(page, "generate_danmaku", { ok: false, value: "IO error: No such file or directory (os error 2)" });
  await generate(page);
  await waitText(page, ".result.error", "❌ 错误: IO error: No such file or directory (os error 2)");

  await page.click(BUTTON); // cancelled: the default dialog answer is null
  await waitCalls(page, "plugin:dialog|save", 2);
  await settle(page);
  assert.equal(await text(page, ".result.error"), "❌ 错误: IO error: No such file or directory (os error 2)");

  await script(page, "plugin:dialog|save", { ok: false, value: "dialog.save not allowed" });
  await page.click(BUTTON);
  await waitCalls(page, "plugin:dialog|save", 3);
  await settle(page);
  assert.equal(await text(page, ".result"), "❌ 错误: IO error: No such file or directory (os error 2)");
  assert.equal((await calls(page, "generate_danmaku")).length, 1);
  assert.equal(await text(page, BUTTON), "🚀 生成弹幕");
});

test("generator: busy state, snapshot at the call, and a path asked every time", async (t) => {
  const page = await t.open();
  await setValue(page, AREA, "a");
  await page.evaluate(() => {
    window.__fake.script("generate_danmaku", { ok: true, value: "old" });
  });
  await choosePath(page, "/first.otio");
  await generate(page);
  await waitText(page, ".result.success", "✅ old");

  await choosePath(page, "/second.otio");
  await script(page, "generate_danmaku", { hold: true });
  await page.click(BUTTON);
  await waitCalls(page, "generate_danmaku", 2);
  await waitText(page, BUTTON, "生成中...");
  assert.equal(await page.$eval(BUTTON, (button) => button.disabled), true);
  assert.equal(await exists(page, ".result"), false, "the result line is cleared while busy");
  // The form stays usable while busy, and later edits do not reach the running request.
  await page.type(AREA, "\nb");
  await page.click(tab(2));
  await page.click(tab(1));
  assert.equal(await value(page, AREA), "a\nb");
  await release(page, "generate_danmaku", true, "Successfully generated 7 danmaku items");
  await waitText(page, ".result.success", "✅ Successfully generated 7 danmaku items");
  assert.equal(await text(page, BUTTON), "🚀 生成弹幕");
  assert.equal(await page.$eval(BUTTON, (button) => button.disabled), false);

  const requests = await calls(page, "generate_danmaku");
  assert.deepEqual(
    requests.map((request) => [request.config.output_path, request.config.level1_texts]),
    [
      ["/first.otio", ["a"]],
      ["/second.otio", ["a"]],
    ],
  );
  assert.equal((await calls(page, "plugin:dialog|save")).length, 2);
});

test("generator: number reading", async (t) => {
  const page = await t.open();
  await setValue(page, AREA, "a");

  await retype(page, field("total_danmaku"), "");
  assert.equal(await value(page, field("total_danmaku")), "0", "an emptied field shows 0");
  await page.keyboard.type("3");
  assert.equal(await value(page, field("total_danmaku")), "3", "typing replaces the 0");
  await retype(page, field("total_danmaku"), "12.7");
  assert.equal(await value(page, field("total_danmaku")), "12");
  await retype(page, field("duration_seconds"), "2.5");
  await retype(page, field("colorful_ratio"), "0.50");
  assert.equal(await value(page, field("colorful_ratio")), "0.50", "equal value stays as typed");
  assert.equal(await text(page, ".hint"), "50%");
  await retype(page, field("frame_rate"), "29.97");
  await page.click(".checkbox-label");
  await choosePath(page, "/n.otio");
  let config = await generate(page);
  assert.deepEqual(
    [
      config.total_danmaku,
      config.duration_seconds,
      config.colorful_ratio,
      config.frame_rate,
      config.outside_stroke_enabled,
    ],
    [12, 2.5, 0.5, 29.97, false],
  );

  await retype(page, field("total_danmaku"), "-5");
  assert.equal(await value(page, field("total_danmaku")), "-5");
  await retype(page, field("duration_seconds"), "");
  await retype(page, field("colorful_ratio"), "1.5");
  assert.equal(await text(page, ".hint"), "150%");
  await choosePath(page, "/n.otio");
  await script(page, "generate_danmaku", {
    ok: false,
    value: "invalid args `config` for command `generate_danmaku`: invalid value: integer `-5`, expected u64",
  });
  config = await generate(page);
  assert.deepEqual([config.total_danmaku, config.duration_seconds, config.colorful_ratio], [-5, 0, 1.5]);
  await waitText(
    page,
    ".result.error",
    "❌ 错误: invalid args `config` for command `generate_danmaku`: invalid value: integer `-5`, expected u64",
  );
});

test("generator: the action guard answers when no level has text", async (t) => {
  const page = await t.open();
  await page.$eval(BUTTON, (button) => {
    button.disabled = false;
    button.click();
  });
  await waitText(page, ".result.error", "请至少输入一个级别的弹幕文本");
  assert.equal((await calls(page, "plugin:dialog|save")).length, 0);
});

test("generator: in a plain browser without the native bridge nothing breaks", async (t) => {
  const page = await t.open({ bridge: false });
  await setValue(page, AREA, "a");
  await page.click(BUTTON);
  await settle(page);
  assert.equal(await text(page, BUTTON), "🚀 生成弹幕");
  assert.equal(await exists(page, ".result"), false, "a dialog that cannot open ends the action silently");
  await page.click(tab(2));
  assert.equal(await text(page, ".tab.active"), "2级弹幕 (出现7次)");
});

// The generator's seed, layout, import, preview, progress and summary controls.
import { setTimeout as sleep } from "node:timers/promises";
import { test } from "./harness.mjs";
import {
  assert,
  calls,
  emit,
  exists,
  release,
  retype,
  script,
  setValue,
  settle,
  text,
  value,
  waitCalls,
  waitGone,
  waitText,
} from "./helpers.mjs";

const AREA = "textarea.text-input";
const BUTTON = "button.generate-btn";
const field = (name) => `[name="${name}"]`;
const MAX_SEED = 2 ** 53 - 1;

async function choosePath(page, path) {
  await script(page, "plugin:dialog|save", { ok: true, value: path });
}

/** Presses generate with a chosen path and waits for the run to end; the request sent. */
async function generate(page, path = "/out/x.otio") {
  await choosePath(page, path);
  const before = (await calls(page, "generate_danmaku")).length;
  await page.click(BUTTON);
  const all = await waitCalls(page, "generate_danmaku", before + 1);
  await page.waitForFunction(() => !document.querySelector("button.generate-btn").textContent.includes("生成中"));
  return all[before].config;
}

/** Picks an option of a select with the keyboard, as a user would. */
async function chooseByKeyboard(page, selector, wanted) {
  await page.focus(selector);
  const options = await page.$eval(selector, (select) => [...select.options].map((option) => option.value));
  const from = options.indexOf(await value(page, selector));
  const to = options.indexOf(wanted);
  assert.ok(to >= 0, `${selector} has no option ${wanted}`);
  for (let step = from; step !== to; step += to > from ? 1 : -1) {
    await page.keyboard.press(to > from ? "ArrowDown" : "ArrowUp");
  }
  assert.equal(await value(page, selector), wanted, `${selector} after the arrow keys`);
}

async function openLayout(page) {
  await page.focus(".layout-section summary");
  await page.keyboard.press("Enter");
  await page.waitForSelector(".layout-section[open]");
}

test("seed: random at the start, sent with every generation, typed or rerolled", async (t) => {
  const seeds = [];
  for (let open = 0; open < 3; open++) {
    const page = await t.open();
    seeds.push(Number(await value(page, field("seed"))));
  }
  assert.ok(
    seeds.every((seed) => Number.isSafeInteger(seed) && seed >= 0 && seed <= MAX_SEED),
    String(seeds),
  );
  assert.equal(new Set(seeds).size, 3, "each window starts from its own seed");

  const page = await t.open();
  await setValue(page, AREA, "a");
  const shown = Number(await value(page, field("seed")));
  assert.equal((await generate(page)).seed, shown, "the seed shown is the seed sent");
  assert.equal((await generate(page)).seed, shown, "and it stays until changed");

  const reroll = await page.$eval(".reroll-btn", (button) => [button.getAttribute("aria-label"), button.textContent]);
  assert.deepEqual(reroll, ["换一个种子", "🎲"]);
  await page.focus(".reroll-btn");
  await page.keyboard.press("Enter");
  const rerolled = Number(await value(page, field("seed")));
  assert.notEqual(rerolled, shown);
  assert.equal((await generate(page)).seed, rerolled);

  for (const [typed, shownAfter, sent] of [
    ["12345", "12345", 12345],
    ["9007199254740993", String(MAX_SEED), MAX_SEED],
    ["7.9", "7", 7],
  ]) {
    await retype(page, field("seed"), typed);
    assert.equal(await value(page, field("seed")), shownAfter, typed);
    assert.equal((await generate(page)).seed, sent, typed);
  }
  const labels = await page.$eval(field("seed"), (input) => input.labels[0].textContent);
  assert.equal(labels, "种子");
});

test("layout: closed and untouched it adds no key; each control puts its option in", async (t) => {
  const page = await t.open();
  await setValue(page, AREA, "a");
  assert.equal(await page.$eval(".layout-section", (details) => details.open), false, "closed at first");
  assert.equal(await text(page, ".layout-section summary"), "布局");
  assert.equal("layout" in (await generate(page)), false);

  await openLayout(page);
  assert.equal("layout" in (await generate(page)), false, "opening alone changes nothing");

  const steps = [
    [() => chooseByKeyboard(page, field("layout_mode"), "lanes"), { mode: "lanes" }],
    [() => chooseByKeyboard(page, field("layout_frame"), "4k"), { frame: [3840, 2160] }],
    [() => chooseByKeyboard(page, field("layout_frame"), "vertical"), { frame: [1080, 1920] }],
    [() => chooseByKeyboard(page, field("layout_frame"), "custom"), { frame: [1080, 1920] }],
    [() => retype(page, field("frame_width"), "1280"), { frame: [1280, 1920] }],
    [() => retype(page, field("frame_height"), "720"), { frame: [1280, 720] }],
    [() => chooseByKeyboard(page, field("layout_motion"), "speed"), { speed: 256 }],
    [() => retype(page, field("speed"), "300.5"), { speed: 300.5 }],
    [() => chooseByKeyboard(page, field("layout_motion"), "cross_seconds"), { cross_seconds: 5 }],
    [() => retype(page, field("cross_seconds"), "7"), { cross_seconds: 7 }],
    [() => retype(page, field("area_top"), "10"), { area: [0.1, 0.8] }],
    [() => retype(page, field("area_bottom"), "95"), { area: [0.1, 0.95] }],
    [() => chooseByKeyboard(page, field("layout_overflow"), "drop"), { overflow: "drop" }],
    [() => setValue(page, field("font"), "Noto Sans CJK SC"), { font: "Noto Sans CJK SC" }],
    [() => retype(page, field("font_min"), "30"), { font_sizes: [30, 80] }],
    [() => retype(page, field("font_max"), "90"), { font_sizes: [30, 90] }],
  ];
  const expected = {};
  for (const [act, adds] of steps) {
    await act();
    Object.assign(expected, adds);
    if (!("speed" in adds) && !("cross_seconds" in adds)) continue;
    // The motion is one choice: the other option leaves the request.
    delete expected["speed" in adds ? "cross_seconds" : "speed"];
  }
  await page.focus(field("packed_tracks"));
  await page.keyboard.press("Space");
  expected.tracks = "packed";
  assert.deepEqual((await generate(page)).layout, expected);
  assert.equal(await text(page, ".layout-section summary"), "布局 (已修改)");

  // A closed section still applies; putting everything back removes the key.
  await page.focus(".layout-section summary");
  await page.keyboard.press("Enter");
  assert.deepEqual((await generate(page)).layout, expected, "closed, the options stay in force");
  await openLayout(page);
  // The lanes-only fields first: in random mode they are disabled.
  await chooseByKeyboard(page, field("layout_frame"), "1080p");
  await chooseByKeyboard(page, field("layout_motion"), "default");
  await retype(page, field("area_top"), "0");
  await retype(page, field("area_bottom"), "80");
  await chooseByKeyboard(page, field("layout_overflow"), "default");
  await chooseByKeyboard(page, field("layout_mode"), "random");
  await setValue(page, field("font"), "OPPO Sans 4.0");
  await retype(page, field("font_min"), "50");
  await retype(page, field("font_max"), "80");
  await page.focus(field("packed_tracks"));
  await page.keyboard.press("Space");
  assert.equal(JSON.stringify((await generate(page)).layout), undefined, "back at the defaults");
  assert.equal(await text(page, ".layout-section summary"), "布局");
});

test("preview: 预览 opens the window and hands it the request; later changes follow once settled", async (t) => {
  const page = await t.open();
  // The form's request is handed over once after opening, before anything is typed.
  const [first] = await waitCalls(page, "set_preview_request", 1);
  assert.equal(first.config.output_path, "");
  assert.deepEqual(first.config.level1_texts, []);

  await page.focus(".preview-btn");
  await page.keyboard.press("Enter");
  const [shown] = await waitCalls(page, "show_preview_window", 1);
  assert.deepEqual(shown, {});
  const sent = await waitCalls(page, "set_preview_request", 2);
  const order = await page.evaluate(() =>
    window.__fake.calls.map((call) => call.command).filter((command) => /preview/.test(command)),
  );
  assert.deepEqual(order, ["set_preview_request", "show_preview_window", "set_preview_request"]);
  assert.equal(sent[1].config.seed, Number(await value(page, field("seed"))));

  // Typing sends one request after the form has been still, not one per key.
  await page.focus(AREA);
  await page.keyboard.type("前方高能", { delay: 40 });
  await page.waitForFunction(() => window.__fake.callsOf("set_preview_request").length >= 3);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
  const after = await calls(page, "set_preview_request");
  assert.equal(after.length, 3, "one request for the whole word");
  assert.deepEqual(after[2].config.level1_texts, ["前方高能"]);
  assert.equal(after[2].config.output_path, "");

  // An edit that ends where it began sends nothing new.
  await page.keyboard.type("x");
  await page.keyboard.press("Backspace");
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
  assert.equal((await calls(page, "set_preview_request")).length, 3);

  await page.click(".reroll-btn");
  const rerolled = await waitCalls(page, "set_preview_request", 4);
  assert.equal(rerolled[3].config.seed, Number(await value(page, field("seed"))));
});

test("import: source switch, file pick, counts, filters, and the request without level lists", async (t) => {
  const page = await t.open();
  await setValue(page, AREA, "kept");
  const radios = await page.$$eval('[role="radiogroup"] input[type="radio"]', (inputs) =>
    inputs.map((input) => [input.labels[0].textContent, input.checked]),
  );
  assert.deepEqual(radios, [
    ["三级列表", true],
    ["导入弹幕文件", false],
  ]);
  assert.equal(await page.$eval('[role="radiogroup"]', (group) => group.getAttribute("aria-label")), "弹幕来源");

  // The radios follow the arrow keys.
  await page.focus('input[name="source"]:checked');
  await page.keyboard.press("ArrowRight");
  await page.waitForSelector(".import-panel");
  assert.equal(await exists(page, AREA), false, "the level lists make way for the import");
  assert.equal(await text(page, ".file-name"), "未选择文件");
  assert.equal(await page.$eval(BUTTON, (button) => button.disabled), true, "nothing to generate without a file");

  await script(page, "plugin:dialog|open", { ok: true, value: null });
  await page.click(".pick-file");
  const [opened] = await waitCalls(page, "plugin:dialog|open", 1);
  assert.deepEqual(opened, {
    options: {
      filters: [{ name: "弹幕文件", extensions: ["xml", "csv", "tsv", "txt", "pb", "bin", "json", "jsonl"] }],
    },
  });
  await settle(page);
  assert.equal(await text(page, ".file-name"), "未选择文件", "a cancelled dialog changes nothing");

  await script(page, "plugin:dialog|open", { ok: true, value: ["/videos/第1集.xml"] });
  await script(page, "inspect_comments", {
    ok: true,
    value: {
      format: "bilibili",
      counts: { read: 120, kept: 100, skipped: { bad_time: 3, scripted: 0 }, filtered: { blocked: 17 } },
    },
  });
  await page.focus(".pick-file");
  await page.keyboard.press("Enter");
  await waitText(page, ".file-name", "第1集.xml");
  const [inspected] = await waitCalls(page, "inspect_comments", 1);
  assert.deepEqual(inspected, { import: { path: "/videos/第1集.xml" } });
  await waitText(page, ".import-format", "识别为: 哔哩哔哩 XML");
  const counts = await page.$$eval(".import-counts li", (items) => items.map((item) => item.textContent));
  assert.deepEqual(counts, ["读取 120 条，保留 100 条", "跳过 · 时间无效: 3", "过滤 · 屏蔽词: 17"]);

  // Filters: typed quickly, checked once when the form is still.
  await retype(page, field("offset"), "-1.5");
  await retype(page, field("range_out"), "90");
  await retype(page, field("merge_seconds"), "2");
  await page.focus(field("merge_count_suffix"));
  await page.keyboard.press("Space");
  await retype(page, field("max_per_second"), "12");
  await setValue(page, field("block"), "剧透\n\n /前方.+/ \n");
  await chooseByKeyboard(page, field("import_format"), "bilibili");
  await script(page, "inspect_comments", {
    ok: false,
    value: "Invalid configuration: import.block: bad pattern",
    detail: { kind: "invalid_config", field: "import.block", fault: "other" },
  });
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
  const checks = await calls(page, "inspect_comments");
  assert.equal(checks.length, 2, "one check for the burst of edits");
  const filters = {
    path: "/videos/第1集.xml",
    format: "bilibili",
    offset: -1.5,
    range: [0, 90],
    block: ["剧透", "/前方.+/"],
    merge_seconds: 2,
    merge_count_suffix: true,
    max_per_second: 12,
  };
  assert.deepEqual(checks[1].import, filters);
  await waitText(page, ".import-error", "无法读取: 屏蔽词的值无效");
  assert.equal(
    await page.$eval(".import-error", (line) => line.title),
    "Invalid configuration: import.block: bad pattern",
    "the engine's own text stays behind the sentence",
  );

  // A start without an end says so and sends no range.
  await retype(page, field("range_out"), "");
  await retype(page, field("range_in"), "30");
  await waitText(page, ".import-note", "填写区间终点后区间才生效");

  const request = await generate(page, "/out/第1集.otio");
  const withoutRange = { ...filters };
  delete withoutRange.range;
  assert.deepEqual(request.import, withoutRange);
  for (const key of ["level1_texts", "level2_texts", "level3_texts", "total_danmaku", "colorful_ratio"]) {
    assert.equal(key in request, false, `${key} is not sent with an import`);
  }
  assert.deepEqual(Object.keys(request), ["output_path", "outside_stroke_enabled", "frame_rate", "seed", "import"]);
  const [saved] = (await calls(page, "plugin:dialog|save")).slice(-1);
  assert.equal(saved.options.defaultPath, "/videos/第1集.otio", "beside the imported file, named after it");

  // Back to the lists: the typed lines are still there and the import leaves the request.
  await page.click('input[name="source"][value="lists"]');
  assert.equal(await value(page, AREA), "kept");
  const lists = await generate(page);
  assert.equal("import" in lists, false);
  assert.deepEqual(lists.level1_texts, ["kept"]);
});

test("import: several files from one dialog: each listed with its format and counts, a total, one removed", async (t) => {
  const files = ["/v/第1段.pb", "/v/chat.json", "/v/第2段.pb"];
  const answer = (paths, total, each) => ({
    ok: true,
    value: {
      format: "bilibili-protobuf",
      counts: total,
      files: paths.map((file, i) => ({ file, format: each[i][0], counts: each[i][1] })),
    },
  });
  const dup = { duplicate_across_files: 2 };
  const page = await t.open({
    answers: {
      "plugin:dialog|open": [{ ok: true, value: files }],
      inspect_comments: [
        answer(files, { read: 13, kept: 10, skipped: dup, filtered: { blocked: 1 } }, [
          ["bilibili-protobuf", { read: 6, kept: 6 }],
          ["youtube", { read: 3, kept: 3 }],
          ["bilibili-protobuf", { read: 4, kept: 2, skipped: dup }],
        ]),
        answer([files[0], files[2]], { read: 10, kept: 8, skipped: dup }, [
          ["bilibili-protobuf", { read: 6, kept: 6 }],
          ["bilibili-protobuf", { read: 4, kept: 2, skipped: dup }],
        ]),
      ],
    },
  });
  await page.click('input[name="source"][value="import"]');
  await page.click(".pick-file");
  await waitText(page, ".file-name", "已选择 3 个文件");
  const [inspected] = await waitCalls(page, "inspect_comments", 1);
  assert.deepEqual(inspected, { import: { files } });
  await waitText(page, ".import-total", "合计 3 个文件:");
  const listed = () =>
    page.$$eval(".import-file-entry", (entries) =>
      entries.map((entry) => [
        entry.querySelector(".import-file-name").textContent,
        entry.querySelector(".import-file-format")?.textContent ?? null,
        [...entry.querySelectorAll(".import-file-counts li")].map((item) => item.textContent),
      ]),
    );
  assert.deepEqual(await listed(), [
    ["第1段.pb", "哔哩哔哩 protobuf", ["读取 6 条，保留 6 条"]],
    ["chat.json", "YouTube 直播聊天", ["读取 3 条，保留 3 条"]],
    ["第2段.pb", "哔哩哔哩 protobuf", ["读取 4 条，保留 2 条", "跳过 · 文件间重复: 2"]],
  ]);
  const totals = await page.$$eval(".import-counts li", (items) => items.map((item) => item.textContent));
  assert.deepEqual(totals, ["读取 13 条，保留 10 条", "跳过 · 文件间重复: 2", "过滤 · 屏蔽词: 1"]);

  // Taking one out checks the others again and sends them alone.
  await page.click('.remove-file[aria-label="移除 chat.json"]');
  const [, again] = await waitCalls(page, "inspect_comments", 2);
  assert.deepEqual(again, { import: { files: [files[0], files[2]] } });
  await waitText(page, ".import-total", "合计 2 个文件:");
  assert.deepEqual(
    (await listed()).map(([name]) => name),
    ["第1段.pb", "第2段.pb"],
  );
  const request = await generate(page, "/out/all.otio");
  assert.deepEqual(request.import, { files: [files[0], files[2]] });
  const [saved] = (await calls(page, "plugin:dialog|save")).slice(-1);
  assert.equal(saved.options.defaultPath, "/v/第1段.otio", "beside the first file, named after it");

  // Down to one file: the single file's view and request, as before.
  await page.click('.remove-file[aria-label="移除 第2段.pb"]');
  await waitText(page, ".file-name", "第1段.pb");
  const [, , single] = await waitCalls(page, "inspect_comments", 3);
  assert.deepEqual(single, { import: { path: files[0] } });
  assert.equal(await exists(page, ".import-files"), false);
});

test("import: an import's layout defaults to lanes, so choosing random is sent", async (t) => {
  const page = await t.open({ answers: { "plugin:dialog|open": [{ ok: true, value: ["/c.csv"] }] } });
  await page.click('input[name="source"][value="import"]');
  await page.click(".pick-file");
  await waitText(page, ".file-name", "c.csv");
  await openLayout(page);
  assert.equal(await value(page, field("layout_mode")), "lanes", "an import shows its own default");
  assert.equal("layout" in (await generate(page)), false);
  await chooseByKeyboard(page, field("layout_mode"), "random");
  assert.deepEqual((await generate(page)).layout, { mode: "random" });
  await page.click('input[name="source"][value="lists"]');
  await setValue(page, AREA, "a");
  assert.equal("layout" in (await generate(page)), false, "random is the lists' own default");
});

test("progress: a bar with its percentage and a cancel button while running; 已取消 when stopped", async (t) => {
  const page = await t.open();
  await setValue(page, AREA, "a");
  await choosePath(page, "/out/long.otio");
  await script(page, "generate_danmaku", { hold: true });
  await page.click(BUTTON);
  await waitCalls(page, "generate_danmaku", 1);
  await page.waitForSelector('[role="progressbar"]');
  const bar = () =>
    page.$eval('[role="progressbar"]', (element) => ({
      now: element.getAttribute("aria-valuenow"),
      min: element.getAttribute("aria-valuemin"),
      max: element.getAttribute("aria-valuemax"),
      label: element.getAttribute("aria-label"),
      text: document.querySelector(".progress-text").textContent,
      fill: element.firstElementChild.style.width,
    }));
  assert.deepEqual(await bar(), { now: "0", min: "0", max: "100", label: "生成进度", text: "0%", fill: "0%" });
  // Once the run has gone on a while, the time it still needs at its pace.
  await sleep(1100);
  await emit(page, "generate-progress", { fraction: 0.2 });
  await page.waitForSelector(".progress-left");
  assert.match(await text(page, ".progress-left"), /^剩余约 \d+ 秒$/);
  for (const [fraction, percent] of [
    [0.29, "29"],
    [0.57, "57"],
    [1.4, "100"],
  ]) {
    await emit(page, "generate-progress", { fraction });
    await page.waitForFunction(
      (percent) => document.querySelector('[role="progressbar"]').getAttribute("aria-valuenow") === percent,
      {},
      percent,
    );
    assert.deepEqual(await bar(), {
      now: percent,
      min: "0",
      max: "100",
      label: "生成进度",
      text: `${percent}%`,
      fill: `${percent}%`,
    });
  }

  // The page stays usable while the run goes on.
  await page.type(AREA, "\nb");
  assert.equal(await value(page, AREA), "a\nb");
  await page.$eval(".container", (view) => view.scrollTo(0, view.scrollHeight));

  await page.focus(".cancel-btn");
  await page.keyboard.press("Enter");
  await waitCalls(page, "cancel_generation", 1);
  assert.equal(await page.$eval(".cancel-btn", (button) => button.disabled), true, "one cancel is enough");
  await release(page, "generate_danmaku", false, "已取消");
  await waitText(page, ".result", "已取消");
  assert.equal(await exists(page, '[role="progressbar"]'), false);
  assert.equal(await exists(page, ".result-detail"), false);

  // A new run starts from zero, and progress sent after a run is ignored.
  await emit(page, "generate-progress", { fraction: 0.9 });
  await choosePath(page, "/out/again.otio");
  await script(page, "generate_danmaku", { hold: true });
  await page.click(BUTTON);
  await waitCalls(page, "generate_danmaku", 2);
  await page.waitForSelector('[role="progressbar"]');
  assert.equal((await bar()).now, "0");
  assert.equal(await page.$eval(".cancel-btn", (button) => button.disabled), false);
  await release(page, "generate_danmaku", true, "Successfully generated 2 danmaku items");
  await waitText(page, ".result.success", "✅ Successfully generated 2 danmaku items");
  await waitGone(page, '[role="progressbar"]');
});

test("summary: the run's summary under the result line, counts for lanes and imports", async (t) => {
  const page = await t.open({ answers: { "plugin:dialog|open": [{ ok: true, value: ["/c.xml"] }] } });
  await setValue(page, AREA, "a");
  const run = { titles: 200, path: "/out/s.otio", format: "otio", bytes: 2048 };
  const cases = [
    // the answer's detail, imported, the line shown
    [{ ...run, tracks: 7, placed: 200, dropped: 0, delayed: 0, lanes: false }, false, "轨道 7 条"],
    [
      { ...run, tracks: 12, placed: 180, dropped: 15, delayed: 5, lanes: true },
      false,
      "轨道 12 条 · 放置 180 · 丢弃 15 · 延后 5",
    ],
    [
      {
        ...run,
        tracks: 3,
        placed: 90,
        dropped: 2,
        delayed: 1,
        lanes: true,
        imported: { read: 95, kept: 92, skipped: { bad_time: 3 }, filtered: {} },
      },
      true,
      "读取 95 · 保留 92 · 轨道 3 条 · 放置 90 · 丢弃 2 · 延后 1",
    ],
  ];
  let runs = 0;
  for (const [detail, imported, line] of cases) {
    if (imported) {
      await page.click('input[name="source"][value="import"]');
      await page.click(".pick-file");
      await waitText(page, ".file-name", "c.xml");
    }
    await choosePath(page, "/out/s.otio");
    await script(page, "generate_danmaku", { hold: true });
    await page.click(BUTTON);
    await waitCalls(page, "generate_danmaku", ++runs);
    await release(page, "generate_danmaku", true, "Successfully generated 200 danmaku items", detail);
    await waitText(page, ".result.success", "✅ Successfully generated 200 danmaku items");
    await waitText(page, ".result-explain", "已生成 200 条弹幕，已写入 s.otio（2.0 KB）");
    await waitText(page, ".result-detail", line);
    const inRegion = await page.$eval(".result-detail", (detail) => detail.closest('[role="status"]') !== null);
    assert.ok(inRegion, "the summary is announced with the result");
  }

  // A failed run shows no summary; the engine's text stays as it is, the page's words beneath.
  await choosePath(page, "/out/f.otio");
  await script(page, "generate_danmaku", { hold: true });
  await page.click(BUTTON);
  await waitCalls(page, "generate_danmaku", ++runs);
  assert.equal(await exists(page, ".result-detail"), false, "cleared when a run starts");
  await release(page, "generate_danmaku", false, "IO error: disk full (os error 28)", { kind: "io", os_error: 28 });
  await waitText(page, ".result.error", "❌ 错误: IO error: disk full (os error 28)");
  await waitText(page, ".result-explain.error", "文件读写失败：磁盘空间不足");
  assert.equal(await exists(page, ".result-detail"), false);

  // A success without counts shows no summary and no words beneath.
  await generate(page);
  await waitText(page, ".result.success", "✅ Successfully generated 200 danmaku items");
  assert.equal(await exists(page, ".result-detail"), false);
  assert.equal(await exists(page, ".result-explain"), false);
});

test("import: a check answered late does not replace the newer one's counts", async (t) => {
  const counts = (read) => ({ ok: true, value: { format: "table", counts: { read, kept: read } } });
  const page = await t.open({
    answers: { "plugin:dialog|open": [{ ok: true, value: ["/c.tsv"] }], inspect_comments: [{ hold: true }, counts(5)] },
  });
  await page.click('input[name="source"][value="import"]');
  await page.click(".pick-file");
  await waitCalls(page, "inspect_comments", 1);
  await retype(page, field("offset"), "3");
  await waitCalls(page, "inspect_comments", 2);
  await waitText(page, ".import-counts li", "读取 5 条，保留 5 条");
  await release(page, "inspect_comments", true, counts(99).value);
  await settle(page);
  assert.equal(await text(page, ".import-counts li"), "读取 5 条，保留 5 条");
  assert.equal(await text(page, ".import-format"), "识别为: 表格 (CSV/TSV)");
});

test("video: 导出透明视频 asks where in the format's dialog, then renders the request with progress and cancel", async (t) => {
  const page = await t.open();
  const videoButton = "button.video-btn";
  assert.equal(await page.$eval(videoButton, (button) => button.disabled), true, "nothing to render yet");
  await setValue(page, AREA, "第一条");
  assert.equal(await page.$eval(field("video-format"), (select) => select.getAttribute("aria-label")), "透明视频格式");
  await chooseByKeyboard(page, field("video-format"), "webm");

  await choosePath(page, "/out/overlay.webm");
  await script(page, "render_video", { hold: true });
  await page.focus(videoButton);
  await page.keyboard.press("Enter");
  const [dialog] = await waitCalls(page, "plugin:dialog|save", 1);
  assert.deepEqual(dialog.options, {
    title: "导出透明视频",
    defaultPath: "弹幕.webm",
    filters: [{ name: "WebM VP9", extensions: ["webm"] }],
  });
  const [call] = await waitCalls(page, "render_video", 1);
  assert.equal(call.format, "webm");
  assert.equal(call.config.output_path, "/out/overlay.webm");
  assert.deepEqual(call.config.level1_texts, ["第一条"]);
  assert.equal(typeof call.config.seed, "number", "the same seed as the preview and the timeline");

  await page.waitForSelector('[role="progressbar"]');
  await emit(page, "generate-progress", { fraction: 0.4 });
  await page.waitForFunction(
    () => document.querySelector('[role="progressbar"]').getAttribute("aria-valuenow") === "40",
  );
  await page.click(".cancel-btn");
  await waitCalls(page, "cancel_generation", 1);
  await release(page, "render_video", false, "已取消", { kind: "cancelled" });
  await waitText(page, ".result", "已取消");

  // A refused video is worded by the page; the engine's text stays behind it.
  await choosePath(page, "/out/overlay.webm");
  await script(page, "render_video", {
    ok: false,
    value: "IO error: cannot write overlay.webm in /out: Permission denied (os error 13)",
    detail: { kind: "io", os_error: 13 },
  });
  await page.click(videoButton);
  await waitText(page, ".result.error", "❌ 错误: 文件读写失败：没有权限");
  assert.match(await page.$eval(".result.error", (line) => line.title), /^IO error: cannot write overlay\.webm/);

  // An image sequence is a folder: the dialog asks for the folder to hold it,
  // without an extension or a filter, and the sequence gets its own folder there.
  await chooseByKeyboard(page, field("video-format"), "png");
  await choosePath(page, "/out/");
  await script(page, "render_video", {
    ok: true,
    value: "Successfully rendered 400 frames to /out/弹幕-png",
    detail: { titles: 200, placed: 198, dropped: 2, delayed: 0, lanes: true, frames: 400, path: "/out/弹幕-png" },
  });
  await page.click(videoButton);
  const dialogs = await waitCalls(page, "plugin:dialog|save", 3);
  assert.deepEqual(dialogs[2].options, {
    title: "导出透明视频",
    defaultPath: "弹幕-png",
    filters: [],
    directory: true,
  });
  await waitText(page, ".result.success", "✅ 已导出透明视频：400 帧，200 条弹幕");
  await waitText(page, ".result-detail", "放置 198 · 丢弃 2 · 延后 0");
  const sequence = (await calls(page, "render_video"))[2];
  assert.deepEqual([sequence.format, sequence.config.output_path], ["png", "/out/弹幕-png"]);

  // A folder the system cannot open is said in the page's words.
  await script(page, "open_written_folder", {
    ok: false,
    value: "xdg-open exited with status 3",
    detail: { kind: "failed", cause: "cannot_open" },
  });
  await page.click(".open-folder");
  await waitText(page, ".result.error", "❌ 错误: 系统无法打开它：请检查是否装有文件管理器或浏览器");
  assert.deepEqual((await calls(page, "open_written_folder"))[0], { path: "/out/弹幕-png" });
});

import { SIZES, test } from "./harness.mjs";
import { assert, emit, script, setValue, text, waitCalls, waitGone, waitText } from "./helpers.mjs";
import { focusRing } from "./legibility.mjs";

const SCHEMES = ["light", "dark"];
const OVERLAY = ".update-overlay";
const http = (status, body) => ({ ok: true, value: { status, statusText: "", headers: {}, body } });

/** What has the keyboard focus: its text or name, or null for none. */
const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return null;
    return element.name || element.textContent.trim() || element.localName;
  });

/** Waits for the focus to reach `expected` (focus moves after the render), then checks it. */
async function waitFocus(page, expected, message) {
  const reached = await page
    .waitForFunction(
      (expected) => {
        const element = document.activeElement;
        return element && element !== document.body && (element.name || element.textContent.trim()) === expected;
      },
      {},
      expected,
    )
    .then(
      () => true,
      () => false,
    );
  if (!reached) assert.equal(await focused(page), expected, message);
}

/** The tab row as the assistive technology sees it. */
const tabState = (page) =>
  page.$$eval('[role="tab"]', (tabs) =>
    tabs.map((tab) => ({
      text: tab.textContent,
      selected: tab.getAttribute("aria-selected"),
      tabIndex: tab.tabIndex,
      focused: document.activeElement === tab,
    })),
  );

async function showNotice(page) {
  await waitCalls(page, "plugin:event|listen", 1);
  await emit(page, "update-result", "UPDATE_AVAILABLE|1.2.0|https://dl.example/x");
  await page.waitForSelector(OVERLAY);
}

test("access: every view declares its language as Chinese", async (t) => {
  for (const path of ["/", "/about", "/feedback"]) {
    const page = await t.open({ path });
    assert.equal(await page.$eval("html", (html) => html.lang), "zh-CN", path);
  }
});

test("access: the level tabs are a tab list with one panel they control", async (t) => {
  const page = await t.open();
  const roles = await page.evaluate(() => {
    const list = document.querySelector('[role="tablist"]');
    const tabs = [...list.querySelectorAll('[role="tab"]')];
    const panels = tabs.map((tab) => document.getElementById(tab.getAttribute("aria-controls")));
    const selected = tabs.find((tab) => tab.getAttribute("aria-selected") === "true");
    return {
      listName: list.getAttribute("aria-label"),
      tabs: tabs.length,
      panelRoles: panels.map((panel) => panel?.getAttribute("role")),
      panelHoldsTheTextArea: panels.every((panel) => panel?.contains(document.querySelector(".text-input"))),
      panelNamedBySelected: panels[0]?.getAttribute("aria-labelledby") === selected.id && selected.id !== "",
    };
  });
  assert.deepEqual(roles, {
    listName: "弹幕级别",
    tabs: 3,
    panelRoles: ["tabpanel", "tabpanel", "tabpanel"],
    panelHoldsTheTextArea: true,
    panelNamedBySelected: true,
  });
});

test("access: arrow keys, Home and End move between the tabs and select them; one tab stop", async (t) => {
  const page = await t.open();
  await setValue(page, "textarea", "kept");
  const steps = [
    // key, selected tab after it
    ["ArrowRight", 2],
    ["ArrowRight", 3],
    ["ArrowRight", 1],
    ["ArrowLeft", 3],
    ["Home", 1],
    ["End", 3],
    ["ArrowDown", 3],
    ["ArrowLeft", 2],
  ];
  await page.focus(".tab.active");
  for (const [key, expected] of steps) {
    await page.keyboard.press(key);
    const tabs = await tabState(page);
    const want = tabs.map((tab, at) => ({
      text: tab.text,
      selected: String(at + 1 === expected),
      tabIndex: at + 1 === expected ? 0 : -1,
      focused: at + 1 === expected,
    }));
    assert.deepEqual(tabs, want, `after ${key}`);
    assert.equal(await text(page, ".tab.active"), want[expected - 1].text, "the look follows the selection");
  }
  await page.keyboard.press("Home");
  assert.equal(await page.$eval("textarea", (area) => area.value), "kept", "switching keeps the text");

  // Tab leaves the row at once, and Shift+Tab comes back to the selected tab only.
  await page.keyboard.press("End");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.className), "text-input");
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
  assert.equal(await focused(page), "3级弹幕 (剩余平分)");
});

test("access: the update notice is labelled and described, takes the focus and keeps it", async (t) => {
  const page = await t.open();
  await showNotice(page);
  const names = await page.$eval('[role="dialog"]', (dialog) => {
    const textOf = (ids) =>
      (ids ?? "")
        .split(/\s+/)
        .filter(Boolean)
        .map((id) => document.getElementById(id)?.textContent ?? `(no #${id})`);
    return {
      modal: dialog.getAttribute("aria-modal"),
      label: textOf(dialog.getAttribute("aria-labelledby")),
      description: textOf(dialog.getAttribute("aria-describedby")),
    };
  });
  assert.deepEqual(names, {
    modal: "true",
    label: ["🎉 发现新版本"],
    description: ["当前版本: 0.1.0", "最新版本: 1.2.0", "新版本已发布，建议更新以获取最新功能和体验。"],
  });
  await waitFocus(page, "稍后更新", "focus moves into the notice");
  const order = [];
  for (let step = 0; step < 3; step++) {
    await page.keyboard.press("Tab");
    order.push(await focused(page));
  }
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
  order.push(await focused(page));
  assert.deepEqual(order, ["立即下载", "稍后更新", "立即下载", "稍后更新"], "Tab wraps inside the notice");
});

test("access: Escape and 稍后更新 close the notice and give the focus back", async (t) => {
  const page = await t.open();
  await setValue(page, "textarea", "a");
  for (const close of ["Escape", "button"]) {
    await page.focus('input[name="frame_rate"]');
    await showNotice(page);
    await waitFocus(page, "稍后更新");
    if (close === "Escape") await page.keyboard.press("Escape");
    else await page.keyboard.press("Enter");
    await waitGone(page, OVERLAY);
    await waitFocus(page, "frame_rate", close);
  }
});

test("access: the result line's live region stays in the page while its text changes", async (t) => {
  const page = await t.open({ answers: { "plugin:dialog|save": [{ ok: true, value: "/x.otio" }] } });
  const region = '[role="status"]';
  const mark = () => page.$eval(region, (live) => (live.dataset.probe = "same node"));
  const state = () =>
    page.$eval(region, (live) => ({
      live: live.getAttribute("aria-live"),
      text: live.textContent,
      probe: live.dataset.probe ?? null,
    }));
  assert.deepEqual(await state(), { live: "polite", text: "", probe: null }, "present before any message");
  await mark();
  await setValue(page, "textarea", "a");
  await script(page, "generate_danmaku", { hold: true });
  await page.click(".generate-btn");
  await waitCalls(page, "generate_danmaku", 1);
  assert.deepEqual(await state(), { live: "polite", text: "", probe: "same node" }, "emptied while busy");
  await page.evaluate(() => window.__fake.release("generate_danmaku", true, "Successfully generated 1 danmaku items"));
  await waitText(page, ".result", "✅ Successfully generated 1 danmaku items");
  assert.deepEqual(await state(), {
    live: "polite",
    text: "✅ Successfully generated 1 danmaku items/x.otio打开所在文件夹",
    probe: "same node",
  });
  await emit(page, "update-result", "ERROR|offline");
  await waitText(page, ".result", "检查更新失败: offline");
  assert.equal((await state()).probe, "same node");

  const feedback = await t.open({ path: "/feedback", size: SIZES.feedback });
  assert.equal(await feedback.$eval(region, (live) => live.getAttribute("aria-live")), "polite");
});

/** Walks the page with Tab and reports every stop whose focus ring is missing or faint. */
async function faintRings(page, stops, where) {
  const faults = [];
  for (let step = 0; step < stops; step++) {
    await page.keyboard.press("Tab");
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
    const ring = await focusRing(page);
    if (ring.style === "none" || ring.width < 2 || ring.ratio < 3) faults.push(`${where}: ${JSON.stringify(ring)}`);
  }
  return faults;
}

test("access: keyboard focus shows a clear ring on fields, buttons, tabs and links, light and dark", async (t) => {
  const faults = [];
  for (const scheme of SCHEMES) {
    const main = await t.open({ scheme });
    await setValue(main, "textarea", "a");
    // tab, text area, four numbers, check box, generate
    faults.push(...(await faintRings(main, 8, `${scheme} generator`)));
    await showNotice(main);
    faults.push(...(await faintRings(main, 2, `${scheme} notice`)));

    const about = await t.open({ path: "/about", size: SIZES.about, scheme });
    faults.push(...(await faintRings(about, 1, `${scheme} about`)));

    const feedback = await t.open({ path: "/feedback", size: SIZES.feedback, scheme });
    await setValue(feedback, 'input[name="title"]', "Title");
    // type, title, details, e-mail, submit
    faults.push(...(await faintRings(feedback, 5, `${scheme} feedback`)));
  }
  assert.deepEqual(faults, []);
});

test("access: the feedback outcome is scrolled into view in the 500 x 512 window", async (t) => {
  const page = await t.open({
    path: "/feedback",
    size: SIZES.feedback,
    answers: { send_feedback: [http(400, '{"error":"服务暂不可用"}'), http(201, "")] },
  });
  for (const outcome of ["提交失败: 服务暂不可用", "✅ 反馈提交成功，感谢您的宝贵意见！"]) {
    await setValue(page, 'input[name="title"]', "导出的文件无法导入");
    await setValue(page, 'textarea[name="content"]', "x".repeat(20));
    await page.$eval(".feedback-form", (form) => form.scrollTo(0, 0));
    await page.click(".submit-btn");
    await waitText(page, ".result", outcome);
    await page.waitForFunction(() => {
      const line = document.querySelector(".result").getBoundingClientRect();
      const form = document.querySelector(".feedback-form").getBoundingClientRect();
      return line.top >= form.top && line.bottom <= Math.min(form.bottom, window.innerHeight);
    });
  }
});

/** Every control in the page without an accessible name: fields need a label, buttons a text or aria-label. */
const unnamed = (page) =>
  page.evaluate(() => {
    const nameOf = (element) => {
      const labelledBy = element.getAttribute("aria-labelledby");
      if (labelledBy)
        return labelledBy
          .split(/\s+/)
          .map((id) => document.getElementById(id)?.textContent ?? "")
          .join(" ");
      if (element.getAttribute("aria-label")) return element.getAttribute("aria-label");
      if (element.labels?.length) return [...element.labels].map((label) => label.textContent).join(" ");
      if (element.localName === "button" || element.localName === "summary") return element.textContent;
      return "";
    };
    return [...document.querySelectorAll("input, select, textarea, button, summary, [tabindex]")]
      .filter((element) => nameOf(element).trim() === "")
      .map((element) => element.outerHTML.slice(0, 80));
  });

/** What has the focus, and the ring that shows it (on the label for the file field hidden inside one). */
const focusStop = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    const shown = element.classList.contains("picture-input") ? element.parentElement : element;
    const style = getComputedStyle(shown);
    if (element === document.body) return { name: null };
    const name =
      element.getAttribute("aria-label") ||
      element.name ||
      element.id ||
      element.labels?.[0]?.textContent ||
      element.textContent.trim();
    return { name, outline: style.outlineStyle, width: parseFloat(style.outlineWidth) };
  });

/** Tabs through the page until the focus comes back round; every stop in order. */
async function tabStops(page, most = 60) {
  const stops = [];
  for (let step = 0; step < most; step++) {
    await page.keyboard.press("Tab");
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
    const stop = await focusStop(page);
    if (stop.name === null) break;
    stops.push({ ...stop, ring: await focusRing(page) });
  }
  return stops;
}

test("access: the new generator controls are labelled, reached by Tab in order, and show their focus", async (t) => {
  for (const scheme of SCHEMES) {
    const page = await t.open({ scheme, answers: { "plugin:dialog|open": [{ ok: true, value: ["/c.xml"] }] } });
    await setValue(page, "textarea", "a");
    await page.click(".layout-section summary");
    // Lanes: the fields only that layout uses are enabled and in the Tab order.
    await page.select('[name="layout_mode"]', "lanes");
    await page.select('[name="layout_frame"]', "custom");
    await page.select('[name="layout_motion"]', "speed");
    assert.deepEqual(await unnamed(page), [], `${scheme}: lists with the layout open`);
    await page.focus('input[name="source"]:checked');
    const lists = await tabStops(page);
    const order = lists.map((stop) => stop.name);
    assert.deepEqual(
      order,
      [
        "level-tab-1",
        "1级弹幕 (每行一条，每条出现1次):",
        "total_danmaku",
        "duration_seconds",
        "colorful_ratio",
        "frame_rate",
        "启用 Outside Stroke (黑边描边)",
        "seed",
        "换一个种子",
        "布局 (已修改)",
        "layout_mode",
        "layout_frame",
        "frame_width",
        "frame_height",
        "layout_motion",
        "speed",
        "area_top",
        "area_bottom",
        "layout_overflow",
        "layout_fixed_layer",
        "font",
        "font_min",
        "font_max",
        "packed_tracks",
        "🚀 生成弹幕",
        "时间线格式",
        "预览",
        "透明视频格式",
        "导出透明视频",
      ],
      `${scheme}: ${order}`,
    );
    const faint = lists.filter((stop) => stop.outline === "none" || stop.width < 2);
    assert.deepEqual(faint, [], `${scheme}: every stop shows a ring`);
    const illegible = lists.filter((stop) => stop.ring.ratio < 3).map((stop) => JSON.stringify(stop.ring));
    assert.deepEqual(illegible, [], `${scheme}: rings stand out`);

    await page.focus('input[name="source"]:checked');
    await page.keyboard.press("ArrowRight");
    await page.waitForSelector(".pick-file");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".import-counts");
    assert.deepEqual(await unnamed(page), [], `${scheme}: import`);
    await page.focus('input[name="source"]:checked');
    const imported = (await tabStops(page)).map((stop) => stop.name);
    assert.deepEqual(
      imported.slice(0, 10),
      [
        "📂 选择弹幕文件",
        "import_format",
        "offset",
        "range_in",
        "range_out",
        "merge_seconds",
        "max_per_second",
        "merge_count_suffix",
        "block",
        "frame_rate",
      ],
      scheme,
    );
  }
});

test("access: the preview's controls are labelled, reached by Tab, and show their focus", async (t) => {
  for (const scheme of SCHEMES) {
    const page = await t.open({
      path: "/preview",
      size: { width: 960, height: 540 },
      scheme,
      answers: { get_preview_request: [{ ok: true, value: { output_path: "" } }] },
    });
    await page.waitForFunction(() => window.__ribbonfallPreview?.scene !== null);
    assert.deepEqual(await unnamed(page), [], scheme);
    const stops = await tabStops(page);
    const order = stops.map((stop) => stop.name);
    assert.deepEqual(order, ["预览画面", "▶ 播放", "preview-scrubber", "background"], `${scheme}: ${order}`);
    const faint = stops.filter((stop) => stop.outline === "none" || stop.width < 2);
    assert.deepEqual(faint, [], `${scheme}: every stop shows a ring`);
  }
});

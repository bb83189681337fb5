import { test } from "./harness.mjs";
import { assert, calls, exists, retype, setValue, text, value, waitCalls, waitText } from "./helpers.mjs";

const field = (name) => `input[name="${name}"]`;
const AREA = "textarea.text-input";
const NOTE = ".form-note";

/** A form as the window keeps it: count 300, duration 60, level 3 typed, FCPXML and WebM, lanes. */
function keptForm() {
  return {
    version: 1,
    config: {
      total_danmaku: 300,
      colorful_ratio: 0.5,
      outside_stroke_enabled: false,
      duration_seconds: 60,
      frame_rate: 25,
    },
    tab: 3,
    texts: ["一级", "", "前方高能\n名场面打卡"],
    source: "lists",
    layout: { mode: "lanes" },
    video_format: "webm",
    timeline_format: "fcpxml",
  };
}

const kept = (form, unreadable = false) => ({ load_form: [{ ok: true, value: { form, unreadable } }] });

/** What the form shows: the numbers, the switch, the tab's text, the formats and the layout's mode. */
async function shown(page) {
  return {
    count: await value(page, field("total_danmaku")),
    duration: await value(page, field("duration_seconds")),
    ratio: await value(page, field("colorful_ratio")),
    fps: await value(page, field("frame_rate")),
    stroke: await page.$eval(".checkbox-label input", (box) => box.checked),
    tab: await text(page, ".tab.active"),
    typed: await value(page, AREA),
    timeline: await value(page, 'select[name="timeline-format"]'),
    video: await value(page, 'select[name="video-format"]'),
    mode: await value(page, 'select[name="layout_mode"]'),
  };
}

const DEFAULTS = {
  count: "200",
  duration: "8",
  ratio: "0.3",
  fps: "50",
  stroke: true,
  tab: "1级弹幕 (出现1次)",
  typed: "",
  timeline: "otio",
  video: "prores",
  mode: "random",
};

async function waitForm(page, expected) {
  await page.waitForFunction(
    (count) => document.querySelector('input[name="total_danmaku"]')?.value === count,
    {},
    expected.count,
  );
  assert.deepEqual(await shown(page), expected);
}

test("memory: without a kept form the page starts as it always did, and saves nothing until an edit", async (t) => {
  const page = await t.open();
  await waitCalls(page, "load_form", 1);
  await waitForm(page, DEFAULTS);
  assert.equal(await exists(page, NOTE), false);
  await retype(page, field("duration_seconds"), "12");
  const [saved] = await waitCalls(page, "save_form", 1);
  assert.equal(saved.form.config.duration_seconds, 12);
  assert.equal(saved.form.config.total_danmaku, 200);
  assert.equal("seed" in saved.form, false);
});

test("memory: a kept form is back at the start, and an edit is saved with the rest of it", async (t) => {
  const page = await t.open({ answers: kept(keptForm()) });
  await waitForm(page, {
    ...DEFAULTS,
    count: "300",
    duration: "60",
    ratio: "0.5",
    fps: "25",
    stroke: false,
    tab: "3级弹幕 (剩余平分)",
    typed: "前方高能\n名场面打卡",
    timeline: "fcpxml",
    video: "webm",
    mode: "lanes",
  });
  assert.equal(await exists(page, NOTE), false);
  // The restored lists are the request's.
  await page.click(".tabs .tab:nth-child(1)");
  assert.equal(await value(page, AREA), "一级");

  await retype(page, field("total_danmaku"), "450");
  const saves = await waitCalls(page, "save_form", 1);
  assert.equal(saves.length, 1, "the restored form itself is not saved again");
  const expected = keptForm();
  expected.config.total_danmaku = 450;
  expected.tab = 1;
  const { form } = saves[0];
  assert.deepEqual(
    { config: form.config, tab: form.tab, texts: form.texts, video: form.video_format, timeline: form.timeline_format },
    { config: expected.config, tab: 1, texts: expected.texts, video: "webm", timeline: "fcpxml" },
  );
  assert.equal(form.layout.mode, "lanes");
});

test("memory: 恢复默认 puts the defaults back and forgets the kept form", async (t) => {
  const page = await t.open({ answers: kept(keptForm()) });
  await page.waitForFunction(() => document.querySelector('input[name="total_danmaku"]')?.value === "300");
  await page.click("button.reset-form");
  await waitForm(page, DEFAULTS);
  const saves = await waitCalls(page, "save_form", 1);
  assert.deepEqual(saves, [{ form: null }]);
  // The form goes on working from the defaults.
  await page.focus(AREA);
  await page.keyboard.type("重来");
  const [, next] = await waitCalls(page, "save_form", 2);
  assert.deepEqual(next.form.texts, ["重来", "", ""]);
  assert.equal(next.form.config.total_danmaku, 200);
});

test("memory: a kept form that cannot be read gives the defaults and one note", async (t) => {
  const cases = [
    ["an unreadable text", kept(null, true), "上次的设置无法读取，已恢复默认"],
    ["another version", kept({ ...keptForm(), version: 0 }), "上次的设置无法读取，已恢复默认"],
    ["not an object", kept([1, 2]), "上次的设置无法读取，已恢复默认"],
    ["one part damaged", kept({ ...keptForm(), timeline_format: "avi" }), "上次的部分设置无法读取，这些项已恢复默认"],
    ["a failing call", { load_form: [{ ok: false, value: "load_form: broken" }] }, null],
  ];
  for (const [what, answers, note] of cases) {
    const page = await t.open({ answers });
    await waitCalls(page, "load_form", 1);
    if (note) await waitText(page, NOTE, note);
    if (note && note.includes("部分")) {
      // The rest of the form is back; only the damaged part is the default.
      await page.waitForFunction(() => document.querySelector('input[name="total_danmaku"]')?.value === "300");
      assert.equal(await value(page, 'select[name="timeline-format"]'), "otio", what);
      assert.equal(await value(page, 'select[name="video-format"]'), "webm", what);
    } else {
      await waitForm(page, DEFAULTS);
      assert.equal(await page.$$eval(NOTE, (notes) => notes.length), note ? 1 : 0, what);
    }
    // An edit is saved over what could not be read.
    await retype(page, field("frame_rate"), "30");
    const [saved] = await waitCalls(page, "save_form", 1);
    assert.equal(saved.form.config.frame_rate, 30, what);
    await page.close();
  }
});

test("memory: a form over 4 MiB is not saved and says so once, until it fits again", async (t) => {
  const page = await t.open();
  await waitCalls(page, "load_form", 1);
  await setValue(page, AREA, "弹".repeat(1_400_000));
  await waitText(page, NOTE, "表单超过 4 MiB，不再保存；关闭程序后这些内容不会保留");
  await setValue(page, AREA, "弹".repeat(1_400_001));
  await retype(page, field("duration_seconds"), "9");
  await page.waitForFunction(() => document.querySelector('input[name="duration_seconds"]')?.value === "9");
  assert.equal(await page.$$eval(".form-note", (notes) => notes.length), 1);
  assert.deepEqual(await calls(page, "save_form"), []);
  await setValue(page, AREA, "弹幕");
  const [saved] = await waitCalls(page, "save_form", 1);
  assert.deepEqual(saved.form.texts, ["弹幕", "", ""]);
  assert.equal(saved.form.config.duration_seconds, 9);
  assert.equal(await exists(page, NOTE), false);
});

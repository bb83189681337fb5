// The preview window (/preview): the scene drawn as the file places it.
import { join } from "node:path";
import { OUT, WEB, test } from "./harness.mjs";
import { assert, calls, emit, release, script, settle, text, waitCalls, waitText } from "./helpers.mjs";

const SIZE = { width: 960, height: 540 };
const REQUEST = { output_path: "", level1_texts: ["a"], seed: 7, layout: { text_scale: 1.5 } };

function title(patch) {
  return {
    text: "弹幕",
    start: 0,
    duration: 100,
    size: 50,
    colour: "#ffffff",
    kind: "scroll",
    pan: [0.6, -0.6],
    tilt: 0,
    width: 0,
    height: 0,
    track: 0,
    ...patch,
  };
}

// Four titles, each in a colour of its own so that the canvas can be searched for it. The
// measured boxes fit the texts at the request's text scale of 1.5 (a CJK character is 1 em).
const SCENE = {
  frame: [1920, 1080],
  rate: 50,
  frames: 200,
  outline: true,
  font: "sans-serif",
  titles: [
    title({
      text: "前方高能前方高能",
      colour: "#ffffff",
      start: 10,
      duration: 150,
      pan: [0.7, -0.7],
      tilt: 0.3,
      width: 720,
      height: 100,
      size: 60,
      track: 1,
    }),
    title({
      text: "置顶弹幕",
      colour: "#ff8000",
      kind: "top",
      start: 0,
      duration: 120,
      pan: [-0.2, -0.2],
      tilt: 0.42,
      width: 300,
      height: 90,
    }),
    title({
      text: "RANDOM",
      colour: "#00a0ff",
      start: 40,
      duration: 100,
      pan: [0.6, -0.5528645833333334],
      tilt: -0.25,
      size: 54,
      track: 2,
    }),
    title({ text: "later", colour: "#00ff00", start: 150, duration: 40, pan: [0.5, -0.5], tilt: -0.1, track: 1 }),
  ],
  counts: { placed: 4, dropped: 1, delayed: 2 },
  tracks: 3,
};

async function openPreview(t, { scene = SCENE, size = SIZE, scheme = "light", request = REQUEST } = {}) {
  const page = await t.open({
    path: "/preview",
    size,
    scheme,
    answers: {
      get_preview_request: [{ ok: true, value: request }],
      preview_danmaku: scene ? [{ ok: true, value: scene }] : [],
    },
  });
  if (scene) await page.waitForFunction(() => window.__ribbonfallPreview?.scene !== null);
  return page;
}

const probe = (page) =>
  page.evaluate(() => {
    const p = window.__ribbonfallPreview;
    return { frame: p.frame, time: p.time, playing: p.playing, scale: p.scale };
  });

const drawn = (page) => page.evaluate(() => window.__ribbonfallPreview.drawnTitles());

/** Where the formula puts a title at frame f, in canvas pixels: centre and, when measured, the box. */
function expectedBox(scene, t, f, scale, textScale) {
  const [w, h] = scene.frame;
  const pan = t.pan[0] + ((t.pan[1] - t.pan[0]) * (f - t.start)) / t.duration;
  const cx = (w / 2 + w * pan) * scale;
  const cy = (h / 2 - h * t.tilt) * scale;
  const height = (t.height > 0 ? t.height : (t.size * textScale * h) / 1080) * scale;
  return { cx, cy, width: t.width > 0 ? t.width * scale : null, height };
}

/** Pixels of the canvas near a colour, counted inside a box and outside it (grown by a margin). */
const colourPixels = (page, colour, box, margin) =>
  page.evaluate(
    (colour, box, margin) => {
      const canvas = document.querySelector(".preview-canvas");
      const ratio = canvas.width / canvas.getBoundingClientRect().width;
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const want = [1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16));
      let inside = 0;
      let outside = 0;
      for (let y = 0; y < canvas.height; y++) {
        for (let x = 0; x < canvas.width; x++) {
          const at = (y * canvas.width + x) * 4;
          if (want.some((v, c) => Math.abs(data[at + c] - v) > 24)) continue;
          const [px, py] = [x / ratio, y / ratio];
          const inBox = box && px >= box.x && px <= box.x + box.width && py >= box.y && py <= box.y + box.height;
          const nearBox =
            box &&
            px >= box.x - margin &&
            px <= box.x + box.width + margin &&
            py >= box.y - margin &&
            py <= box.y + box.height + margin;
          if (inBox) inside++;
          else if (!nearBox) outside++;
        }
      }
      return { inside, outside };
    },
    colour,
    box,
    margin,
  );

test("preview: opens on the request set before it, draws the scene and names it", async (t) => {
  const page = await openPreview(t);
  const [asked] = await waitCalls(page, "preview_danmaku", 1);
  assert.deepEqual(asked, { config: REQUEST });
  assert.equal((await calls(page, "get_preview_request")).length, 1);
  await waitText(page, ".preview-status", "4 条弹幕 · 轨道 3 条 · 1920×1080 · 50 fps · 丢弃 1 · 延后 2");
  assert.equal(await page.$eval(".play-btn", (button) => button.disabled), false);
  const scrubber = await page.$eval(".scrubber", (input) => ({
    label: input.labels[0].textContent,
    min: input.min,
    max: input.max,
    value: input.value,
    valueText: input.getAttribute("aria-valuetext"),
  }));
  assert.deepEqual(scrubber, { label: "时间", min: "0", max: "199", value: "0", valueText: "0.00 秒 · 第 0 帧" });
  assert.equal(await text(page, ".preview-time"), "0.00 秒 · 第 0 帧");
});

test("preview: paused at a frame, every drawn title sits where the formula puts it, in its colour", async (t) => {
  const page = await openPreview(t);
  const f = 60;
  await page.evaluate((f) => window.__ribbonfallPreview.seek(f), f);
  await page.waitForFunction((f) => window.__ribbonfallPreview.frame === f, {}, f);
  const { scale, time } = await probe(page);
  assert.equal(time, 1.2);
  const canvasWidth = await page.$eval(".preview-canvas", (canvas) => canvas.getBoundingClientRect().width);
  assert.ok(Math.abs(scale - canvasWidth / 1920) < 1e-9, `scale ${scale} for a ${canvasWidth}-pixel canvas`);

  const titles = await drawn(page);
  assert.deepEqual(
    titles.map((d) => d.index),
    [1, 0, 2],
    "alive titles only, in track order",
  );
  for (const d of titles) {
    const want = expectedBox(SCENE, SCENE.titles[d.index], f, scale, 1.5);
    const centre = [d.rect.x + d.rect.width / 2, d.rect.y + d.rect.height / 2];
    assert.ok(Math.abs(centre[0] - want.cx) < 1e-6 && Math.abs(centre[1] - want.cy) < 1e-6, JSON.stringify([d, want]));
    assert.ok(Math.abs(d.rect.height - want.height) < 1e-6, `height of ${d.text}`);
    if (want.width !== null) assert.ok(Math.abs(d.rect.width - want.width) < 1e-6, `width of ${d.text}`);
    else assert.ok(d.rect.width > want.height, `the drawn width of ${d.text} is measured`);
    // The text is painted in its colour inside its box, and nowhere far from it.
    const pixels = await colourPixels(page, SCENE.titles[d.index].colour, d.rect, 40 * scale);
    assert.ok(pixels.inside > 20, `${d.text} painted in its box: ${JSON.stringify(pixels)}`);
    if (d.index !== 0) assert.equal(pixels.outside, 0, `${d.text} painted nowhere else`);
  }
  const notYet = await colourPixels(page, "#00ff00", null, 0);
  assert.equal(notYet.outside, 0, "a title that starts later is not drawn");

  // One frame on, the scrolling titles have moved left by their share of the pan, the top one stays.
  await page.focus(".preview-canvas");
  await page.keyboard.press("ArrowRight");
  await page.waitForFunction((f) => window.__ribbonfallPreview.frame === f + 1, {}, f);
  const next = await drawn(page);
  const step = (i) => next.find((d) => d.index === i).rect.x - titles.find((d) => d.index === i).rect.x;
  assert.ok(Math.abs(step(0) - (1920 * -1.4 * scale) / 150) < 1e-6);
  assert.equal(step(1), 0);
});

test("preview: keyboard steps, jumps and plays; the scrubber and the canvas both take the keys", async (t) => {
  const page = await openPreview(t);
  const frameAfter = async (selector, key, expected) => {
    await page.focus(selector);
    await page.keyboard.press(key);
    await page.waitForFunction((f) => window.__ribbonfallPreview.frame === f, {}, expected).catch(() => {});
    assert.equal((await probe(page)).frame, expected, `${key} on ${selector}`);
  };
  await frameAfter(".scrubber", "End", 199);
  await frameAfter(".scrubber", "ArrowLeft", 198);
  await frameAfter(".scrubber", "ArrowDown", 197);
  await frameAfter(".scrubber", "Home", 0);
  await frameAfter(".scrubber", "ArrowLeft", 0);
  await frameAfter(".scrubber", "ArrowRight", 1);
  await frameAfter(".preview-canvas", "ArrowUp", 2);
  await frameAfter(".preview-canvas", "ArrowRight", 3);
  assert.equal(await page.$eval(".scrubber", (input) => input.value), "3");
  await waitText(page, ".preview-time", "0.06 秒 · 第 3 帧");
  assert.equal(await page.$eval(".scrubber", (input) => input.getAttribute("aria-valuetext")), "0.06 秒 · 第 3 帧");

  // Space plays at the real speed and pauses; the scroll position does not move.
  await page.focus(".preview-canvas");
  const began = await page.evaluate(() => performance.now());
  await page.keyboard.press("Space");
  await waitText(page, ".play-btn", "⏸ 暂停");
  await page.waitForFunction(() => window.__ribbonfallPreview.frame >= 15);
  await page.keyboard.press("Space");
  await waitText(page, ".play-btn", "▶ 播放");
  const ended = await page.evaluate(() => performance.now());
  const paused = (await probe(page)).frame;
  const most = 3 + Math.ceil(((ended - began) / 1000) * 50) + 1;
  assert.ok(paused >= 15 && paused <= most, `frame ${paused} after ${ended - began} ms`);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
  assert.equal((await probe(page)).frame, paused, "paused stays put");
  assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0);

  // The play button plays to the end and stops there; playing again starts over.
  await page.evaluate(() => window.__ribbonfallPreview.seek(185));
  await page.focus(".play-btn");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => !window.__ribbonfallPreview.playing && window.__ribbonfallPreview.frame === 199);
  await waitText(page, ".play-btn", "▶ 播放");
  await page.click(".play-btn");
  await page.waitForFunction(() => window.__ribbonfallPreview.playing);
  assert.ok((await probe(page)).frame < 100, "from the start again");
  await page.keyboard.press("Home");
  await page.focus(".scrubber");
  await page.keyboard.press("ArrowRight");
  assert.equal((await probe(page)).playing, false, "stepping pauses");
});

test("preview: a newer request replaces the scene, and an older answer arriving late is dropped", async (t) => {
  const page = await openPreview(t);
  await page.evaluate(() => window.__ribbonfallPreview.seek(120));
  await script(
    page,
    "preview_danmaku",
    { hold: true },
    { ok: true, value: { ...SCENE, frames: 150, titles: [SCENE.titles[0]] } },
  );
  await waitCalls(page, "plugin:event|listen", 1);
  await emit(page, "preview-request", { config: { ...REQUEST, seed: 8 } });
  await waitText(page, ".preview-status", "正在生成预览…");
  await emit(page, "preview-request", { config: { ...REQUEST, seed: 9 } });
  await page.waitForFunction(() => window.__ribbonfallPreview.scene.titles.length === 1);
  await release(page, "preview_danmaku", true, SCENE);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
  assert.equal(
    await page.evaluate(() => window.__ribbonfallPreview.scene.titles.length),
    1,
    "the late answer is dropped",
  );
  const asked = (await calls(page, "preview_danmaku")).map((call) => call.config.seed);
  assert.deepEqual(asked, [7, 8, 9]);
  assert.equal((await probe(page)).frame, 120, "the playhead stays where it was");
  await waitText(page, ".preview-status", "1 条弹幕 · 轨道 3 条 · 1920×1080 · 50 fps · 丢弃 1 · 延后 2");
});

test("preview: waiting without a request, failing in the page's words", async (t) => {
  const waiting = await t.open({ path: "/preview", size: SIZE });
  await waitCalls(waiting, "get_preview_request", 1);
  await waitText(waiting, ".preview-status", "等待主窗口的设置…");
  assert.equal(await waiting.$eval(".play-btn", (button) => button.disabled), true);
  assert.deepEqual(await waiting.evaluate(() => window.__ribbonfallPreview.drawnTitles()), []);

  await script(waiting, "preview_danmaku", {
    ok: false,
    value: "Invalid configuration: At least one level text is required",
    detail: { kind: "invalid_config", cause: "no_texts" },
  });
  await waitCalls(waiting, "plugin:event|listen", 1);
  await emit(waiting, "preview-request", { config: { output_path: "" } });
  await waitText(waiting, ".preview-status.error", "❌ 预览失败: 请至少输入一个级别的弹幕文本");
  assert.equal(
    await waiting.$eval(".preview-status", (status) => status.title),
    "Invalid configuration: At least one level text is required",
  );
  await script(waiting, "preview_danmaku", { ok: true, value: { frame: [0, 0] } });
  await emit(waiting, "preview-request", { config: { output_path: "" } });
  await waitText(waiting, ".preview-status.error", "❌ 预览失败: 预览数据无效: frame");
});

test("preview: the frame keeps its shape inside any window", async (t) => {
  const cases = [
    [SIZE, [1920, 1080]],
    [{ width: 600, height: 700 }, [1920, 1080]],
    [SIZE, [1080, 1920]],
  ];
  for (const [size, frame] of cases) {
    const page = await openPreview(t, { size, scene: { ...SCENE, frame } });
    await page.waitForFunction(() => document.querySelector(".preview-canvas").getBoundingClientRect().width > 0);
    const box = await page.evaluate(() => {
      const canvas = document.querySelector(".preview-canvas").getBoundingClientRect();
      const stage = document.querySelector(".preview-stage").getBoundingClientRect();
      return { canvas: canvas.toJSON(), stage: stage.toJSON() };
    });
    const { canvas, stage } = box;
    const where = `${size.width}x${size.height}, frame ${frame}`;
    assert.ok(Math.abs(canvas.width / canvas.height - frame[0] / frame[1]) < 0.01, where);
    assert.ok(
      Math.abs(canvas.width - stage.width) < 1 || Math.abs(canvas.height - stage.height) < 1,
      `${where}: fills one side`,
    );
    assert.ok(canvas.left >= stage.left - 0.5 && canvas.right <= stage.right + 0.5, where);
    assert.ok(canvas.top >= stage.top - 0.5 && canvas.bottom <= stage.bottom + 0.5, where);
    assert.ok(Math.abs(canvas.left - stage.left - (stage.right - canvas.right)) < 1, `${where}: centred`);
  }
});

test("preview: the density strip shows where titles are alive", async (t) => {
  // Titles only in the first quarter, a peak of three in it, nothing later.
  const titles = [
    title({ start: 0, duration: 50 }),
    title({ start: 10, duration: 20 }),
    title({ start: 15, duration: 5 }),
  ];
  const page = await openPreview(t, { scene: { ...SCENE, frames: 200, titles } });
  await page.waitForFunction(() => document.querySelector(".density-strip").width > 1);
  const columns = await page.$eval(".density-strip", (strip) => {
    const data = strip.getContext("2d").getImageData(0, 0, strip.width, strip.height).data;
    const heights = [];
    for (let x = 0; x < strip.width; x++) {
      let height = 0;
      for (let y = 0; y < strip.height; y++) if (data[(y * strip.width + x) * 4 + 3] > 0) height++;
      heights.push(height);
    }
    return { heights, tall: strip.height };
  });
  const { heights, tall } = columns;
  const quarter = Math.floor(heights.length / 4);
  assert.ok(
    heights.slice(0, quarter - 2).every((h) => h > 0),
    "the first quarter has titles",
  );
  assert.ok(
    heights.slice(quarter + 2).every((h) => h === 0),
    "the rest has none",
  );
  assert.equal(Math.max(...heights), tall, "the peak fills the strip");
  const peakAt = heights.indexOf(tall) / heights.length;
  assert.ok(peakAt >= 0.07 && peakAt <= 0.1, `the peak sits at frames 15..19: ${peakAt}`);
});

test("preview: a picture behind the titles, and back to the checkerboard", async (t) => {
  const page = await openPreview(t, { scene: { ...SCENE, titles: [] } });
  const corner = () =>
    page.$eval(".preview-canvas", (canvas) => [...canvas.getContext("2d").getImageData(2, 2, 1, 1).data]);
  assert.deepEqual(await corner(), [42, 42, 42, 255], "the checkerboard's light square");
  assert.equal(await text(page, ".picture-name"), "棋盘格");
  const input = await page.$(".picture-input");
  assert.equal(await input.evaluate((element) => element.labels[0].textContent.trim()), "🖼 背景图片");
  await input.uploadFile(join(WEB, "public/icons/128x128.png"));
  await waitText(page, ".picture-name", "128x128.png");
  // The icon's corner is transparent: black shows there, not the checkerboard; its middle is the picture.
  await page.waitForFunction(() => {
    const canvas = document.querySelector(".preview-canvas");
    const [r, g, b] = canvas.getContext("2d").getImageData(2, 2, 1, 1).data;
    return r === 0 && g === 0 && b === 0;
  });
  const middle = await page.$eval(".preview-canvas", (canvas) => [
    ...canvas.getContext("2d").getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data,
  ]);
  assert.notDeepEqual(middle.slice(0, 3), [0, 0, 0], "the picture is drawn");
  assert.notDeepEqual(middle.slice(0, 3), [42, 42, 42]);
  assert.notDeepEqual(middle.slice(0, 3), [28, 28, 28]);
  await page.click(".clear-picture");
  await waitText(page, ".picture-name", "棋盘格");
  assert.deepEqual(await corner(), [42, 42, 42, 255]);
});

test("preview: screenshots, light and dark", async (t) => {
  for (const scheme of ["light", "dark"]) {
    const page = await openPreview(t, { scheme });
    await page.evaluate(() => window.__ribbonfallPreview.seek(70));
    await page.waitForFunction(() => window.__ribbonfallPreview.frame === 70);
    await page.screenshot({ path: join(OUT, `preview-${scheme}.png`) });
    // The missing-glyph line in the narrowest window: one line, inside it.
    const runes = title({ text: "ᚠᚢᚦ ok", colour: "#ff00ff", start: 60, duration: 30, tilt: -0.3 });
    const narrow = await openPreview(t, {
      scheme,
      size: { width: 480, height: 400 },
      scene: { ...SCENE, titles: [...SCENE.titles, runes] },
    });
    const line = await narrow.waitForSelector(".preview-glyphs");
    const box = await line.evaluate((e) => ({
      ...e.getBoundingClientRect().toJSON(),
      lineHeight: getComputedStyle(e).lineHeight,
    }));
    assert.ok(box.right <= 480 && box.left >= 0 && box.height < 2 * parseFloat(box.lineHeight), JSON.stringify(box));
    await narrow.evaluate(() => window.__ribbonfallPreview.seek(70));
    await narrow.waitForFunction(() => window.__ribbonfallPreview.frame === 70);
    await narrow.screenshot({ path: join(OUT, `preview-glyphs-${scheme}.png`) });
  }
});

test("preview: a text too big to keep as a bitmap is drawn straight, where the formula puts it", async (t) => {
  // In a 2400-pixel-wide window the canvas is 1.25 pixels per frame pixel: the second title,
  // two characters of 1.5 x 320 pt, is about 1200 pixels wide, more than a bitmap page (1024).
  const titles = [
    title({ text: "小", colour: "#ff8000", kind: "top", pan: [-0.3, -0.3], tilt: 0.35, size: 50 }),
    title({ text: "巨大", colour: "#00a0ff", kind: "bottom", pan: [0, 0], tilt: -0.15, size: 320 }),
  ];
  const page = await openPreview(t, { scene: { ...SCENE, titles }, size: { width: 2400, height: 1500 } });
  await page.evaluate(() => window.__ribbonfallPreview.seek(10));
  await page.waitForFunction(() => window.__ribbonfallPreview.frame === 10);
  const [small, big] = await drawn(page);
  const { scale } = await probe(page);
  const canvasWidth = await page.$eval(".preview-canvas", (canvas) => canvas.getBoundingClientRect().width);
  assert.ok(big.rect.width > 1024 && big.rect.x > 0 && big.rect.x + big.rect.width < canvasWidth, JSON.stringify(big));
  for (const [d, t] of [
    [small, titles[0]],
    [big, titles[1]],
  ]) {
    const want = expectedBox(SCENE, t, 10, scale, 1.5);
    assert.ok(Math.abs(d.rect.x + d.rect.width / 2 - want.cx) < 1e-6 && Math.abs(d.rect.height - want.height) < 1e-6);
    const pixels = await colourPixels(page, t.colour, d.rect, 20);
    assert.ok(pixels.inside > 20, `${t.text}: ${JSON.stringify(pixels)}`);
    assert.equal(pixels.outside, 0, `${t.text} painted nowhere else`);
  }
});

test("preview: a large scene handed over as a download is read from the page's own origin", async (t) => {
  const page = await openPreview(t);
  const big = { ...SCENE, titles: SCENE.titles.slice(0, 1) };
  await page.setRequestInterception(true);
  const fetched = [];
  page.on("request", (request) => {
    const path = new URL(request.url()).pathname;
    if (!path.startsWith("/answers/")) return request.continue();
    fetched.push(path);
    if (path === "/answers/gone") return request.respond({ status: 404, body: "" });
    return request.respond({ status: 200, contentType: "application/json", body: JSON.stringify(big) });
  });
  await script(page, "preview_danmaku", { ok: true, value: { href: "/answers/0123abcd" } });
  await emit(page, "preview-request", { config: { ...REQUEST, seed: 11 } });
  await page.waitForFunction(() => window.__ribbonfallPreview.scene.titles.length === 1);
  assert.deepEqual(fetched, ["/answers/0123abcd"]);

  await script(page, "preview_danmaku", { ok: true, value: { href: "/answers/gone" } });
  await emit(page, "preview-request", { config: { ...REQUEST, seed: 12 } });
  await page.waitForSelector(".preview-status.error");
  assert.match(await text(page, ".preview-status"), /^❌ 预览失败: 无法读取程序的回答（preview_danmaku，状态 404）/);
});

/** Shows `scene` as the answer to a new request and waits until it is drawn. */
async function showScene(page, scene, seed) {
  await script(page, "preview_danmaku", { ok: true, value: scene });
  await emit(page, "preview-request", { config: { ...REQUEST, seed } });
  await page.waitForFunction(
    (text) => window.__ribbonfallPreview.scene?.titles[0]?.text === text,
    {},
    scene.titles[0].text,
  );
}

test("preview: each title is drawn as wide as the layout measured it", async (t) => {
  // Latin, CJK, emoji and mixed titles, each alone in its row and standing still, with measured
  // widths the page's own fonts would miss by a few per cent either way: drawn, they must match.
  // A text of two lines is drawn on one line by the canvas: it keeps its own width.
  const texts = ["Danmaku awsl 233", "前方高能预警", "😀👍🎉", "好耶😀 yes", "两行\n弹幕"];
  const factors = [1.08, 0.93, 1.05, 0.96, 1.1];
  const page = await openPreview(t, { scene: { ...SCENE, titles: [] } });
  const { scale } = await probe(page);
  const sizes = texts.map((_, i) => 44 + 8 * i);
  // What the canvas draws unfitted at the preview's device font: the advance, and the width of
  // the ink (outline included) that differs from the checkerboard's dark square.
  const natural = await page.evaluate(
    (texts, sizes, scale) => {
      const canvas = new OffscreenCanvas(2000, 200);
      const c = canvas.getContext("2d", { willReadFrequently: true });
      return texts.map((text, i) => {
        c.font = `${Math.round(sizes[i] * 1.5 * scale)}px "sans-serif", sans-serif`;
        c.fillStyle = "#1c1c1c";
        c.fillRect(0, 0, canvas.width, canvas.height);
        c.textAlign = "center";
        c.textBaseline = "middle";
        c.lineJoin = "round";
        c.lineWidth = 2 * scale;
        c.strokeStyle = "#000000";
        c.strokeText(text, 1000, 100);
        c.fillStyle = "#ffffff";
        c.fillText(text, 1000, 100);
        const data = c.getImageData(0, 0, canvas.width, canvas.height).data;
        const inked = [];
        for (let x = 0; x < canvas.width; x++) {
          for (let y = 0; y < canvas.height; y++) {
            const at = (y * canvas.width + x) * 4;
            if ([0, 1, 2].some((ch) => Math.abs(data[at + ch] - 28) > 8)) {
              inked.push(x);
              break;
            }
          }
        }
        return { advance: c.measureText(text).width, ink: inked[inked.length - 1] + 1 - inked[0] };
      });
    },
    texts,
    sizes,
    scale,
  );
  const titles = texts.map((text, i) =>
    title({
      text,
      kind: "top",
      colour: "#ffffff",
      size: sizes[i],
      pan: [0, 0],
      tilt: 0.38 - 0.18 * i,
      width: (natural[i].advance / scale) * factors[i],
      height: sizes[i] * 1.5,
    }),
  );
  await showScene(page, { ...SCENE, font: "sans-serif", titles }, 20);
  await page.evaluate(() => window.__ribbonfallPreview.seek(5));
  await page.waitForFunction(() => window.__ribbonfallPreview.frame === 5);

  const shown = await drawn(page);
  assert.equal(shown.length, texts.length);
  for (const d of shown) {
    const want = d.text.includes("\n") ? natural[d.index].advance : titles[d.index].width * scale;
    const where = `${d.text}: ${JSON.stringify({ drawn: d.drawnWidth, want })}`;
    assert.ok(Math.abs(d.drawnWidth - want) <= 0.01 * want, where);
    // The pixels agree: the ink (with its outline) is stretched by the same factor.
    const stretch = want / natural[d.index].advance;
    const inkWant = natural[d.index].ink * stretch;
    const ink = await inkExtent(page, d.rect);
    assert.ok(Math.abs(ink - inkWant) <= 0.01 * inkWant + 2, `${where}: ink ${ink} px, want ${inkWant}`);
  }
});

/** The width of what is painted over the checkerboard in a title's row, in canvas pixels. */
const inkExtent = (page, rect) =>
  page.evaluate((rect) => {
    const canvas = document.querySelector(".preview-canvas");
    const c = canvas.getContext("2d");
    const top = Math.max(0, Math.floor(rect.y));
    const rows = Math.min(canvas.height - top, Math.ceil(rect.height));
    const data = c.getImageData(0, top, canvas.width, rows).data;
    const checker = (at) => [28, 42].some((v) => [0, 1, 2].every((ch) => Math.abs(data[at + ch] - v) <= 8));
    let left = Infinity;
    let right = -Infinity;
    for (let y = 0; y < rows; y++) {
      for (let x = 0; x < canvas.width; x++) {
        if (checker((y * canvas.width + x) * 4)) continue;
        left = Math.min(left, x);
        right = Math.max(right, x + 1);
      }
    }
    return right - left;
  }, rect);

test("preview: lines name the characters no installed font has and those only the page's fonts lack", async (t) => {
  // Runic, Linear B and Egyptian hieroglyphs are in none of the installed fonts; the third
  // scene holds over a thousand CJK characters drawn as wide as the missing-glyph box.
  // The engine names what no installed font has; the page names what only its fonts lack.
  const many = Array.from({ length: 1100 }, (_, i) => String.fromCodePoint(0x4e00 + i)).join("");
  const pageOnly = "只在预览里显示为方框；视频用已安装的字体绘制";
  const cases = [
    { texts: ["好耶", "awsl 233", "😀👍", "ÀÉ ñ"], font: "sans-serif", notices: [] },
    {
      texts: ["好耶ᚠ", "𐀀 ok"],
      font: "sans-serif",
      notices: [`预览的字体缺少 2 个字符（U+16A0、U+10000），${pageOnly}`],
    },
    {
      texts: ["ᚠ 好耶", "𐀀 ok"],
      font: "sans-serif",
      missing: { count: 1, characters: ["ᚠ"], comments: ["ᚠ 好耶"] },
      notices: [
        "1 个字符在已安装的字体里都没有（U+16A0），见于「ᚠ 好耶」：" +
          "导出的视频里显示为方框；时间线和字幕里由剪辑软件或播放器用自己的字体替换显示",
        `预览的字体缺少 1 个字符（U+10000），${pageOnly}`,
      ],
    },
    {
      texts: [many.slice(0, 600), many.slice(600) + "𓀀"],
      font: "Noto Sans CJK SC",
      notices: [`预览的字体缺少 1 个字符（U+13000），${pageOnly}`],
    },
    { texts: ["弹幕"], font: "Noto Sans CJK SC", notices: [] },
  ];
  const page = await openPreview(t, { scene: { ...SCENE, titles: [] } });
  let seed = 30;
  for (const { texts, font, missing, notices } of cases) {
    const scene = { ...SCENE, font, titles: texts.map((text) => title({ text })) };
    await showScene(page, missing ? { ...scene, missing_glyphs: missing } : scene, ++seed);
    if (notices.length > 0) {
      await page.waitForFunction((n) => document.querySelectorAll(".preview-glyphs").length === n, {}, notices.length);
    } else {
      await settle(page);
    }
    const shown = await page.$$eval(".preview-glyphs", (lines) => lines.map((e) => e.textContent));
    assert.deepEqual(shown, notices, texts.join("|").slice(0, 40));
  }
});

// Measures the preview page by hand (not part of any test run):
//   npm run build && node scripts/preview-bench.mjs
// Opens /preview in /usr/bin/chromium with the page tests' fake channel and a
// made-up 100,000-title scene, then reports how long the page takes to show
// it and how long each frame takes while playing with about 200 and about
// 10,000 titles on screen at once. RIBBONFALL_WEB_DIST picks another build.
// Parts of this file run in the page.
/* global window, requestAnimationFrame */
import { readFileSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { serveDist } from "../test-page/server.mjs";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const dist = resolve(process.env.RIBBONFALL_WEB_DIST ?? join(web, "dist"));
if (!existsSync(join(dist, "index.html"))) {
  console.error(`${dist}/index.html is missing: run \`npm run build\` first`);
  process.exit(1);
}
const FAKE_CHANNEL = readFileSync(join(web, "test-page/fake-channel.js"), "utf8");
const TITLES = 100_000;
const PLAY_MS = 4000;

/**
 * Runs in the page: a lanes-like scene of `count` titles of 5 s each at 50 fps,
 * spread evenly so that about `alive` are on screen at any time.
 */
function makeScene(count, alive, measured) {
  const rate = 50;
  const duration = 250;
  const frames = Math.ceil((count * duration) / alive) + duration;
  const words = [
    "前方高能",
    "哈哈哈哈哈哈",
    "太好看了吧",
    "awsl",
    "这就是传说中的名场面",
    "233333",
    "弹幕护体",
    "泪目",
  ];
  const titles = new Array(count);
  for (let i = 0; i < count; i++) {
    const text = words[i % words.length] + (i % 7 === 0 ? `#${i}` : "");
    const size = 50 + (i % 31);
    const colour =
      i % 3 === 0 ? `#${(0x808080 + ((i * 2654435761) % 0x7f7f7f)).toString(16).padStart(6, "0")}` : "#ffffff";
    titles[i] = {
      text,
      start: Math.floor((i * (frames - duration)) / count),
      duration,
      size,
      colour,
      kind: "scroll",
      pan: [0.6, -0.6],
      tilt: 0.4 - ((i * 37) % 100) / 125,
      width: measured ? text.length * size * 0.95 : 0,
      height: measured ? size * 1.25 : 0,
      track: i % 64,
    };
  }
  return {
    frame: [1920, 1080],
    rate,
    frames,
    outline: true,
    font: "sans-serif",
    titles,
    counts: { placed: count, dropped: 0, delayed: 0 },
    tracks: 64,
  };
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { n: sorted.length, median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
};
const ms = (value) => `${value.toFixed(1)} ms`;

async function openScene(browser, origin, alive, measured) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 540 });
  // The scene is made in the page and goes through JSON both ways, as a native answer would.
  await page.evaluateOnNewDocument(
    (source, count, alive, measured) => {
      const make = new Function(`return (${source})`)();
      window.__fakeAnswers = {
        get_preview_request: [{ ok: true, value: { output_path: "" } }],
        preview_danmaku: [
          () => {
            const began = performance.now();
            const scene = make(count, alive, measured);
            window.__bench = { madeMs: performance.now() - began };
            const json = JSON.stringify(scene);
            window.__bench.jsonBytes = json.length;
            // The bridge parses the answer's text before the view sees it: that is the page's too.
            const parsing = performance.now();
            JSON.parse(json);
            window.__bench.parseMs = performance.now() - parsing;
            window.__bench.answeredAt = performance.now();
            return { ok: true, value: JSON.parse(json) };
          },
        ],
      };
    },
    makeScene.toString(),
    TITLES,
    alive,
    measured,
  );
  await page.evaluateOnNewDocument(FAKE_CHANNEL);
  await page.goto(`${origin}/preview`, { waitUntil: "load" });
  await page.waitForFunction(() => window.__ribbonfallPreview?.shownAt != null, { timeout: 60000 });
  const open = await page.evaluate(() => ({
    shownAt: window.__ribbonfallPreview.shownAt,
    openMs: window.__ribbonfallPreview.openMs,
    ...window.__bench,
  }));
  return { page, open };
}

async function play(page) {
  return page.evaluate(async (playMs) => {
    const probe = window.__ribbonfallPreview;
    probe.seek(Math.floor(probe.scene.frames / 3));
    await new Promise((resolve) => setTimeout(resolve, 100));
    const before = probe.drawTimes.length;
    const stamps = [];
    let sampling = true;
    const sample = (now) => {
      stamps.push(now);
      if (sampling) requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
    const startFrame = probe.frame;
    probe.play();
    await new Promise((resolve) => setTimeout(resolve, playMs));
    probe.pause();
    sampling = false;
    const draws = probe.drawTimes.slice(Math.max(0, probe.drawTimes.length - (probe.drawTimes.length - before)));
    const intervals = stamps.slice(1).map((t, i) => t - stamps[i]);
    return { draws, intervals, frames: probe.frame - startFrame, alive: probe.drawnTitles().length };
  }, PLAY_MS);
}

const server = await serveDist(dist);
const profile = mkdtempSync(join(tmpdir(), "ribbonfall-bench-"));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  userDataDir: profile,
  protocolTimeout: 120000,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--force-device-scale-factor=1"],
});
try {
  console.log(`preview bench: ${TITLES.toLocaleString("en")} titles, 960x540 window, software canvas\n`);
  for (const [alive, measured] of [
    [200, true],
    [10_000, true],
    [200, false],
  ]) {
    const { page, open } = await openScene(browser, server.origin, alive, measured);
    const run = await play(page);
    const draw = stats(run.draws);
    const gap = stats(run.intervals);
    const layout = measured ? "measured boxes" : "unmeasured (random layout)";
    console.log(`~${alive.toLocaleString("en")} titles on screen, ${layout}:`);
    console.log(
      `  open: ${ms(open.parseMs + open.openMs)} from the answer's text to the first frame ` +
        `(JSON.parse ${ms(open.parseMs)}, then reading, indexing, density and drawing ${ms(open.openMs)}); ` +
        `${(open.jsonBytes / 1e6).toFixed(1)} MB of JSON; shown ${ms(open.shownAt)} after navigation, ` +
        `making the fake scene included`,
    );
    console.log(
      `  playing ${PLAY_MS / 1000} s: ${run.frames} timeline frames, ${run.alive} titles on the last; ` +
        `draw median ${ms(draw.median)}, p95 ${ms(draw.p95)}, max ${ms(draw.max)} (${draw.n} draws); ` +
        `screen frame gap median ${ms(gap.median)}, p95 ${ms(gap.p95)} (${(1000 / gap.median).toFixed(0)} fps)`,
    );
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}

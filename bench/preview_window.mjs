// Measures the preview in the real program (by hand, not part of any test run):
//   xvfb-run -a -s "-screen 0 1280x1024x24" node bench/preview_window.mjs build/ribbonfall
// Opens the preview window, hands it requests of 200, 10,000 and 100,000
// comments (the main window's way: set_preview_request), and reports how long
// each takes from the request to its first frame on the canvas, then the draw
// times while playing 4 s.
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launch } from "../tests/e2e/lib/app.mjs";

const source = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const appPath = resolve(process.argv[2] ?? join(source, "build", "ribbonfall"));
const puppeteer = createRequire(join(source, "web", "package.json"))("puppeteer-core");
const tmpRoot = mkdtempSync(join(tmpdir(), "ribbonfall-preview-bench-"));
const PLAY_MS = 4000;

const request = (count, seconds) => ({
  output_path: "",
  total_danmaku: count,
  colorful_ratio: 0.3,
  outside_stroke_enabled: true,
  duration_seconds: seconds,
  frame_rate: 50,
  level1_texts: ["前方高能！", "This is the moment"],
  level2_texts: ["哈哈哈哈哈"],
  level3_texts: ["今天天气真好", "666", "太好看了吧", "so good"],
  seed: 42,
});

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

const app = await launch({ appPath, tmpRoot, puppeteer, name: "bench" });
try {
  const main = await app.page("/");
  const native = await app.native(main);
  await native.call("show_preview_window");
  const preview = await app.page("/preview");
  const size = await preview.evaluate(() => [innerWidth, innerHeight]);
  console.log(`preview window ${size[0]}x${size[1]}, ${appPath}`);
  for (const [count, seconds] of [
    [200, 8],
    [10_000, 600],
    [100_000, 600],
    [10_000, 8],
  ]) {
    const sentAt = Date.now();
    await native.call("set_preview_request", { config: request(count, seconds) });
    await preview.waitForFunction(
      (count) => window.__ribbonfallPreview?.scene?.titles.length === count && window.__ribbonfallPreview.openMs !== null,
      { timeout: 60_000, polling: 20 },
      count,
    );
    const { shownEpoch, openMs } = await preview.evaluate(() => ({
      shownEpoch: performance.timeOrigin + window.__ribbonfallPreview.shownAt,
      openMs: window.__ribbonfallPreview.openMs,
    }));
    await preview.evaluate(() => {
      window.__ribbonfallPreview.seek(0);
      window.__ribbonfallPreview.play();
    });
    const before = (await preview.evaluate(() => window.__ribbonfallPreview.drawTimes.length));
    await new Promise((r) => setTimeout(r, PLAY_MS));
    const draws = await preview.evaluate(() => {
      window.__ribbonfallPreview.pause();
      return window.__ribbonfallPreview.drawTimes;
    });
    const played = draws.slice(Math.max(0, draws.length - Math.max(1, draws.length - before))).sort((a, b) => a - b);
    const alive = await preview.evaluate(() => window.__ribbonfallPreview.drawnTitles().length);
    console.log(
      `${count} comments over ${seconds} s: first frame ${Date.now() - sentAt > 0 ? shownEpoch - sentAt : "?"} ms after the request` +
        ` (page: ${openMs.toFixed(0)} ms from the answer); playing: ${played.length} draws in ${PLAY_MS / 1000} s,` +
        ` draw median ${percentile(played, 0.5).toFixed(1)} ms, p95 ${percentile(played, 0.95).toFixed(1)} ms,` +
        ` ${alive} titles on the last frame`,
    );
  }
} finally {
  await app.close();
  rmSync(tmpRoot, { recursive: true, force: true });
}

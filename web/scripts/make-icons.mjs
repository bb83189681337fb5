// Renders public/icons/ribbonfall.svg into the PNG icon set with chromium
// (ImageMagick's own SVG reader drops gradients), then packs icon.ico with
// ImageMagick. Run by hand after changing the SVG: node scripts/make-icons.mjs
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const appIcons = resolve(web, "..", "icons");
const svg = readFileSync(join(web, "public/icons/ribbonfall.svg"), "utf8");
const profile = mkdtempSync(join(tmpdir(), "ribbonfall-icons-"));

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  userDataDir: profile,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  const page = await browser.newPage();
  const render = async (size, file) => {
    await page.setViewport({ width: size, height: size });
    const sized = svg.replace(/width="128" height="128"/, `width="${size}" height="${size}"`);
    await page.setContent(`<html><body style="margin:0;background:transparent">${sized}</body></html>`);
    await page.screenshot({ path: file, omitBackground: true, clip: { x: 0, y: 0, width: size, height: size } });
  };
  await render(128, join(web, "public/icons/128x128.png"));
  await render(32, join(appIcons, "32x32.png"));
  await render(128, join(appIcons, "128x128.png"));
  await render(256, join(appIcons, "128x128@2x.png"));
  const parts = [];
  for (const size of [16, 48]) {
    const file = join(profile, `${size}.png`);
    await render(size, file);
    parts.push(file);
  }
  execFileSync("convert", [
    parts[0],
    join(appIcons, "32x32.png"),
    parts[1],
    join(appIcons, "128x128@2x.png"),
    join(appIcons, "icon.ico"),
  ]);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}

import { SIZES, test } from "./harness.mjs";
import { assert, calls, release, text, waitCalls, waitText } from "./helpers.mjs";

const open = (t, options = {}) => t.open({ path: "/about", size: SIZES.about, ...options });

test("about: content, version from get_app_version, site link", async (t) => {
  const page = await open(t);
  assert.equal(
    await page.$eval(".app-icon", (img) => [img.getAttribute("src"), img.alt].join()),
    "/icons/128x128.png,Ribbonfall",
  );
  await page.waitForFunction(() => document.querySelector(".app-icon").naturalWidth === 128);
  assert.equal(await text(page, "h1"), "Ribbonfall");
  await waitText(page, ".version-info p", "版本：0.1.0");
  assert.deepEqual(await calls(page, "get_app_version"), [{}]);
  const lines = await page.$$eval(".about-content p", (ps) => ps.map((p) => p.textContent));
  assert.deepEqual(lines, [
    "版本：0.1.0",
    "开发者：Lumenwick",
    "官网：www.ribbonfall.example",
    "弹幕生成工具",
    "支持生成 OpenTimelineIO 格式弹幕文件",
  ]);
  assert.equal((await page.$$(".about-content .divider")).length, 2);
  assert.equal(
    await page.$eval(".about-content p.sub-text", (p) => p.textContent),
    "支持生成 OpenTimelineIO 格式弹幕文件",
  );
  const link = await page.$eval(".about-content a", (a) => [a.getAttribute("href"), a.target, a.rel]);
  assert.deepEqual(link, ["https://www.ribbonfall.example/", "_blank", "noopener noreferrer"]);

  const before = page.url();
  await page.click(".about-content a");
  const opened = await waitCalls(page, "plugin:opener|open_url", 1);
  assert.deepEqual(opened, [{ url: "https://www.ribbonfall.example/" }]);
  assert.equal(page.url(), before);
  assert.equal((await t.browser.pages()).length, 2, "no new window: the blank tab and this page");
});

test("about: 加载中... until get_app_version answers, then its answer", async (t) => {
  const page = await open(t, { answers: { get_app_version: [{ hold: true }] } });
  await waitCalls(page, "get_app_version", 1);
  assert.equal(await text(page, ".version-info p"), "版本：加载中...");
  await release(page, "get_app_version", true, "0.2.0");
  await waitText(page, ".version-info p", "版本：0.2.0");
});

test("about: the injected version when get_app_version fails or there is no native bridge", async (t) => {
  const failing = await open(t, {
    settings: { version: "9.8.7" },
    answers: { get_app_version: [{ ok: false, value: "not allowed" }] },
  });
  await waitText(failing, ".version-info p", "版本：9.8.7");
  const plain = await open(t, { bridge: false, settings: { version: "9.8.7" } });
  await waitText(plain, ".version-info p", "版本：9.8.7");
});

test("about: outside the program the version is 未知 and the site 未设置, with no link", async (t) => {
  const page = await open(t, { bridge: false, settings: null });
  await waitText(page, ".version-info p", "版本：未知");
  const lines = await page.$$eval(".about-content p", (ps) => ps.map((p) => p.textContent));
  assert.equal(lines[2], "官网：未设置");
  assert.equal(await page.$(".about-content a"), null);
});

test("about: site link from the injected settings", async (t) => {
  const page = await open(t, {
    settings: { siteUrl: "https://makers.test/en/ribbonfall", vendorBaseUrl: "https://v.test" },
  });
  assert.equal(await text(page, ".about-content a"), "makers.test");
  assert.equal(await page.$eval(".about-content a", (a) => a.getAttribute("href")), "https://makers.test/");
});

test("about: the column fits the 350 x 280 window with the icon in view", async (t) => {
  for (const scheme of ["light", "dark"]) {
    const page = await open(t, { scheme });
    await page.waitForFunction(() => document.querySelector(".app-icon").complete);
    const box = await page.$eval(".about-container", (view) => ({
      scroll: view.scrollHeight,
      client: view.clientHeight,
      iconTop: document.querySelector(".app-icon").getBoundingClientRect().top,
      last: document.querySelector(".sub-text").getBoundingClientRect().bottom,
      height: window.innerHeight,
    }));
    assert.ok(box.scroll <= box.client, `no scrolling needed (${scheme}): ${JSON.stringify(box)}`);
    assert.ok(box.iconTop >= 0 && box.last <= box.height, `all in view (${scheme}): ${JSON.stringify(box)}`);
  }
});

test("about: a window too short for the column scrolls from the icon down", async (t) => {
  const page = await open(t, { size: { width: 350, height: 180 } });
  const box = await page.$eval(".about-container", (view) => ({
    scrolls: view.scrollHeight > view.clientHeight,
    iconTop: document.querySelector(".app-icon").getBoundingClientRect().top,
  }));
  assert.ok(box.scrolls && box.iconTop >= 0, JSON.stringify(box));
  await page.$eval(".about-container", (view) => view.scrollTo(0, view.scrollHeight));
  const last = await page.$eval(".sub-text", (line) => line.getBoundingClientRect().bottom);
  assert.ok(last <= 180, `the last line can be scrolled into view: ${last}`);
});

test("about: full-size column, centred, in a roomier window", async (t) => {
  const page = await open(t, { size: { width: 400, height: 480 } });
  const box = await page.$eval(".app-icon", (icon) => {
    const rect = icon.getBoundingClientRect();
    const last = document.querySelector(".sub-text").getBoundingClientRect();
    return { width: rect.width, top: rect.top, gapBelow: window.innerHeight - last.bottom };
  });
  assert.equal(box.width, 80);
  assert.ok(Math.abs(box.top - 16 - (box.gapBelow - 16)) < 24, `centred: ${JSON.stringify(box)}`);
});

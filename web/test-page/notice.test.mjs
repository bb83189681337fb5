import { test } from "./harness.mjs";
import { assert, calls, emit, exists, script, settle, text, waitCalls, waitGone, waitText } from "./helpers.mjs";

const OVERLAY = ".update-overlay";

async function subscribed(page) {
  const [listen] = await waitCalls(page, "plugin:event|listen", 1);
  assert.deepEqual(listen, { event: "update-result" });
  await settle(page);
}

test("update notice: result-line payloads and ignored ones", async (t) => {
  const page = await t.open();
  await subscribed(page);
  await emit(page, "update-result", "UP_TO_DATE");
  await waitText(page, ".result.success", "✅ 已是最新版本");
  await emit(page, "update-result", "ERROR|timed out");
  await waitText(page, ".result.error", "检查更新失败: timed out");
  await emit(page, "update-result", "ERROR");
  await waitText(page, ".result.error", "检查更新失败: ");
  for (const ignored of ["UP_TO_DATE|x", "UPDATE_AVAILABLE|1.2.0", "hello"]) {
    await emit(page, "update-result", ignored);
  }
  await emit(page, "another-event", "UP_TO_DATE");
  await settle(page);
  assert.equal(await text(page, ".result.error"), "检查更新失败: ");
  assert.equal(await exists(page, OVERLAY), false);
});

test("update notice: shown with versions, closed by the dimmed area and by 稍后更新", async (t) => {
  const page = await t.open();
  await subscribed(page);
  await emit(page, "update-result", "UPDATE_AVAILABLE|1.2.0|https://dl.example/r.dmg|extra");
  await page.waitForSelector(OVERLAY);
  assert.equal(await text(page, ".update-dialog h2"), "🎉 发现新版本");
  const lines = await page.$$eval(".update-version", (lines) => lines.map((line) => line.textContent));
  assert.deepEqual(lines, ["当前版本: 0.1.0", "最新版本: 1.2.0"]);
  assert.equal(await text(page, ".update-version .highlight"), "1.2.0");
  assert.equal(await text(page, ".update-message"), "新版本已发布，建议更新以获取最新功能和体验。");
  const buttons = await page.$$eval(".update-actions button", (buttons) =>
    buttons.map((b) => [b.className, b.textContent]),
  );
  assert.deepEqual(buttons, [
    ["btn-secondary", "稍后更新"],
    ["btn-primary", "立即下载"],
  ]);

  await page.click(".update-message");
  await page.click(".update-dialog", { offset: { x: 3, y: 3 } });
  await settle(page);
  assert.equal(await exists(page, OVERLAY), true, "clicks inside the box keep it");

  const box = await (await page.$(".update-dialog")).boundingBox();
  await page.mouse.click(box.x - 4, box.y + box.height / 2);
  await waitGone(page, OVERLAY);

  await emit(page, "update-result", "UPDATE_AVAILABLE|1.3.0|https://dl.example/a");
  await emit(page, "update-result", "UPDATE_AVAILABLE|1.4.0|https://dl.example/b");
  await waitText(page, ".update-version .highlight", "1.4.0");
  await page.click(".btn-secondary");
  await waitGone(page, OVERLAY);
  assert.equal((await calls(page, "open_url")).length, 0);
});

test("update notice: 立即下载 opens the address, stays on failure, does nothing without one", async (t) => {
  const page = await t.open();
  await subscribed(page);
  await emit(page, "update-result", "UPDATE_AVAILABLE|1.2.0|https://dl.example/a|b");
  await page.waitForSelector(OVERLAY);
  await script(page, "open_url", { ok: false, value: "invalid args" });
  await page.click(".update-actions .btn-primary");
  await waitCalls(page, "open_url", 1);
  await settle(page);
  assert.equal(await exists(page, OVERLAY), true, "a failed open_url leaves the notice");
  assert.equal(await exists(page, ".result"), false, "and shows nothing");

  await page.click(".update-actions .btn-primary");
  const opened = await waitCalls(page, "open_url", 2);
  assert.deepEqual(opened, [{ url: "https://dl.example/a" }, { url: "https://dl.example/a" }]);
  await waitGone(page, OVERLAY);

  await emit(page, "update-result", "UPDATE_AVAILABLE|2.0.0|");
  await page.waitForSelector(OVERLAY);
  await page.click(".update-actions .btn-primary");
  await settle(page);
  assert.equal((await calls(page, "open_url")).length, 2);
  assert.equal(await exists(page, OVERLAY), true);
});

test("update notice: an update outcome during a generation is replaced by the generation's", async (t) => {
  const page = await t.open();
  await subscribed(page);
  await page.$eval("textarea", (area) => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, "a");
    area.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await script(page, "plugin:dialog|save", { ok: true, value: "/x.otio" });
  await script(page, "generate_danmaku", { hold: true });
  await page.click(".generate-btn");
  await waitText(page, ".generate-btn", "生成中...");
  await emit(page, "update-result", "UP_TO_DATE");
  await waitText(page, ".result.success", "✅ 已是最新版本");
  assert.equal(await text(page, ".generate-btn"), "生成中...", "busy is untouched");
  await page.evaluate(() => window.__fake.release("generate_danmaku", false, "Invalid configuration: x"));
  await waitText(page, ".result.error", "❌ 错误: Invalid configuration: x");
});

test("update notice: About and Feedback views do not listen", async (t) => {
  for (const path of ["/about", "/feedback"]) {
    const page = await t.open({ path });
    await settle(page);
    assert.equal((await calls(page, "plugin:event|listen")).length, 0, path);
  }
});

test("update notice: the current version is the injected one, 未知 without it", async (t) => {
  const cases = [
    [{ version: "3.1.4" }, "当前版本: 3.1.4"],
    [null, "当前版本: 未知"],
  ];
  for (const [settings, expected] of cases) {
    const page = await t.open({ settings });
    await subscribed(page);
    await emit(page, "update-result", "UPDATE_AVAILABLE|4.0.0|https://dl.example/a");
    await page.waitForSelector(OVERLAY);
    assert.equal(await text(page, ".update-version"), expected);
  }
});

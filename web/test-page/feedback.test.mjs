import { SIZES, test } from "./harness.mjs";
import { assert, calls, release, setValue, settle, text, value, waitCalls, waitText } from "./helpers.mjs";

const open = (t, options = {}) => t.open({ path: "/feedback", size: SIZES.feedback, ...options });
const SUBMIT = "button.submit-btn";
const TITLE = 'input[name="title"]';
const CONTENT = 'textarea[name="content"]';
const EMAIL = 'input[name="contactEmail"]';
const TYPE = 'select[name="feedbackType"]';
const DETAILS = "x".repeat(20);
const http = (status, body) => ({ ok: true, value: { status, statusText: "", headers: {}, body } });

async function fill(page, { title = "Title", content = DETAILS, email = "" } = {}) {
  await setValue(page, TITLE, title);
  await setValue(page, CONTENT, content);
  await setValue(page, EMAIL, email);
}

/** Submits and waits for the result line (or for a quiet stop when `quiet`). */
async function submit(page) {
  await page.click(SUBMIT);
  await page.waitForFunction(() => document.querySelector(".result") || false);
  return text(page, ".result");
}

test("feedback: texts, fields and counters", async (t) => {
  const page = await open(t);
  assert.equal(await text(page, "h1"), "💬 反馈意见");
  assert.equal(await text(page, ".subtitle"), "欢迎提出您的宝贵意见和建议");
  const labels = await page.$$eval(".label-text", (labels) => labels.map((label) => label.textContent));
  assert.deepEqual(labels, ["反馈类型:", "标题: *", "详细内容: *", "联系邮箱 (可选):"]);
  assert.equal((await page.$$(".label-text .required")).length, 2);
  const options = await page.$$eval(`${TYPE} option`, (options) => options.map((o) => [o.value, o.textContent]));
  assert.deepEqual(options, [
    ["suggestion", "建议"],
    ["bug", "缺陷"],
    ["feature", "功能请求"],
    ["other", "其他"],
  ]);
  const attributes = (selector) =>
    page.$eval(selector, (f) => [f.type, f.placeholder, f.maxLength, f.required, f.rows ?? null]);
  assert.deepEqual(await attributes(TITLE), ["text", "简要描述您的反馈 (5-100字符)", 100, true, null]);
  assert.deepEqual(await attributes(CONTENT), ["textarea", "请详细描述您的反馈内容 (至少20字符)", 2000, true, 8]);
  assert.deepEqual(await attributes(EMAIL), ["email", "如需回复，请留下邮箱", -1, false, null]);
  assert.equal(await text(page, SUBMIT), "📮 提交反馈");

  const counters = () => page.$$eval(".char-count", (counters) => counters.map((c) => c.textContent));
  assert.deepEqual(await counters(), ["0/100", "0/2000"]);
  await page.type(TITLE, "Hi 😀");
  await page.type(CONTENT, "a\nb");
  assert.deepEqual(await counters(), ["5/100", "3/2000"]);
  await page.type(TITLE, "y".repeat(120));
  assert.equal((await value(page, TITLE)).length, 100, "typing stops at 100");
});

test("feedback: length checks send nothing", async (t) => {
  const page = await open(t);
  const cases = [
    [{ title: "abcd" }, "标题长度需要在 5-100 字符之间"],
    [{ content: "c".repeat(19) }, "内容长度需要在 20-2000 字符之间"],
  ];
  for (const [form, message] of cases) {
    await fill(page, form);
    assert.equal(await submit(page), message);
    assert.equal(await page.$eval(".result", (r) => r.className), "result error");
  }
  assert.equal((await calls(page, "send_feedback")).length, 0);
});

test("feedback: the web view's own checks stop empty fields and a malformed e-mail", async (t) => {
  const page = await open(t);
  for (const form of [{ title: "" }, { content: "" }, { email: "not-an-address" }]) {
    await fill(page, form);
    await page.click(SUBMIT);
    await settle(page);
    assert.equal(await page.$(".result"), null, JSON.stringify(form));
  }
  assert.equal((await calls(page, "send_feedback")).length, 0);
});

test("feedback: a sent request, busy state and the form reset", async (t) => {
  const page = await open(t, { settings: { vendorBaseUrl: "https://vendor.test/" } });
  await page.select(TYPE, "bug");
  await fill(page, { title: "  five ", content: DETAILS, email: "me@mail.test" });
  await page.evaluate(() => window.__fake.script("send_feedback", { hold: true }));
  await page.click(SUBMIT);
  await waitCalls(page, "send_feedback", 1);
  await waitText(page, SUBMIT, "提交中...");
  assert.equal(await page.$eval(SUBMIT, (b) => b.disabled), true);
  await page.focus(TITLE);
  await page.keyboard.press("Enter");
  await release(page, "send_feedback", true, { status: 200, statusText: "OK", headers: {}, body: "" });
  assert.equal(await submit(page), "✅ 反馈提交成功，感谢您的宝贵意见！");
  assert.equal(await page.$eval(".result", (r) => r.className), "result success");

  // The native side looks up the product id and posts the body (its own suite checks both).
  const requests = await calls(page, "send_feedback");
  assert.deepEqual(requests, [
    { feedback: { feedbackType: "bug", title: "  five ", content: DETAILS, contactEmail: "me@mail.test" } },
  ]);
  assert.deepEqual(
    [await value(page, TYPE), await value(page, TITLE), await value(page, CONTENT), await value(page, EMAIL)],
    ["suggestion", "", "", ""],
  );
  assert.equal(await page.$eval(`${TYPE} option:checked`, (o) => o.textContent), "建议");
  assert.deepEqual(await page.$$eval(".char-count", (c) => c.map((x) => x.textContent)), ["0/100", "0/2000"]);
  assert.equal(await text(page, SUBMIT), "📮 提交反馈");
});

test("feedback: refused and unreadable answers keep the form", async (t) => {
  const cases = [
    [http(400, '{"error":"标题重复"}'), "提交失败: 标题重复"],
    [http(500, "{}"), "提交失败: 未知错误"],
    [http(502, "<html>Bad Gateway</html>"), /^网络错误: .*not valid JSON/],
    [
      { ok: false, value: "url not allowed on the configured scope" },
      "网络错误: url not allowed on the configured scope",
    ],
  ];
  for (const [answer, expected] of cases) {
    const page = await open(t, { answers: { send_feedback: [answer] } });
    await fill(page, { title: "Hello" });
    const message = await submit(page);
    assert.match(message, expected instanceof RegExp ? expected : new RegExp(`^${expected}$`));
    assert.equal(await page.$eval(".result", (r) => r.className), "result error");
    assert.equal(await value(page, TITLE), "Hello");
    await page.close();
  }
});

test("feedback: a failed product lookup is written to the console and the feedback counts as sent", async (t) => {
  const lookupFailed = { ok: true, value: { ...http(200, "").value, productLookupError: "error sending request" } };
  const page = await open(t, { answers: { send_feedback: [lookupFailed] } });
  const diagnostics = [];
  page.on("console", (message) => diagnostics.push(message.text()));
  await fill(page);
  assert.equal(await submit(page), "✅ 反馈提交成功，感谢您的宝贵意见！");
  assert.ok(
    diagnostics.some((line) => line.startsWith("无法获取产品ID:")),
    diagnostics.join("\n"),
  );
});

test("feedback: without the native bridge the submission reports a network error", async (t) => {
  const page = await open(t, { bridge: false });
  await fill(page);
  assert.match(await submit(page), /^网络错误: The native bridge is not available/);
  assert.equal(await text(page, SUBMIT), "📮 提交反馈");
});

test("feedback: outside the program nothing is sent and the line says why", async (t) => {
  const page = await open(t, { settings: null });
  await fill(page);
  assert.equal(await submit(page), "提交失败: 未配置反馈服务地址");
  assert.equal(await page.$eval(".result", (r) => r.className), "result error");
  assert.equal((await calls(page, "send_feedback")).length, 0);
  assert.equal(await text(page, SUBMIT), "📮 提交反馈");
});

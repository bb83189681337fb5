// The program against a local stand-in of the vendor service: the launch
// report, the menu's update check and its notice, feedback submissions, and
// quitting while requests are still out.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { chooseMenuItem, TITLES } from "./lib/desktop.mjs";
import { group, waitFor } from "./lib/harness.mjs";
import { resultLine, retype, shootBothSchemes, text, value, waitForResult } from "./lib/page.mjs";

const REPORT_LINE = "[埋点] 发送启动埋点: ";
const ANSWER_LINE = "[埋点] 发送成功，状态码: ";
const FAILED_LINE = "[埋点] 发送失败: ";

const launchRecord = (productId) =>
  JSON.stringify({ key: "launch", metadata: { platform: "linux", version: "0.1.0" }, ...(productId === undefined ? {} : { productId }) });

const header = (request, name) => request.headers.find(([k]) => k.toLowerCase() === name.toLowerCase())?.[1];
const bodyText = (request) => Buffer.from(request.body_hex, "hex").toString("utf8");

group("vendor", ({ before, after, test }) => {
  let standIn;
  let app;
  let main;
  let native;

  before(async (ctx) => {
    standIn = await ctx.startStandIn("vendor");
    standIn.configure({});
    app = await ctx.launch({ name: "vendor", standIn, productId: "  abc123\n" });
    main = await app.page("/");
    native = await app.native(main);
  });

  after(async () => {
    await app?.close();
    standIn?.stop();
  });

  test("a start sends one launch report with the exact record and logs it", async () => {
    await app.waitForStdout(/\[埋点\] 发送成功/);
    const [report, ...more] = standIn.requestsTo("POST", "/api/tracker");
    assert.equal(more.length, 0, "one report per start");
    assert.equal(bodyText(report), launchRecord("abc123"));
    assert.equal(report.target, "/api/tracker");
    assert.match(header(report, "Content-Type"), /^application\/json/);
    const lines = app.stdoutLines().filter((l) => l.startsWith("[埋点]"));
    assert.equal(lines.length, 2, lines.join("\n"));
    assert.ok(lines[0].startsWith(REPORT_LINE), lines[0]);
    for (const part of ["launch", "linux", "0.1.0", "abc123"]) assert.ok(lines[0].includes(part), `${part} in ${lines[0]}`);
    assert.equal(lines[1], `${ANSWER_LINE}200 OK`);
  });

  test("the menu's update check shows each outcome on the page", async () => {
    const cases = [
      { what: "same version", routes: {}, payload: "UP_TO_DATE", line: "✅ 已是最新版本", style: "success" },
      {
        what: "no product titled exactly Ribbonfall",
        routes: { "GET /api/products": { json: [{ titleEn: "ribbonfall", currentVersion: "9.0.0" }, { titleEn: "Other" }] } },
        payload: "ERROR|无法获取版本信息",
        line: "检查更新失败: 无法获取版本信息",
        style: "error",
      },
      {
        what: "status 500 with a product list",
        routes: { "GET /api/products": { status: 500, json: [{ titleEn: "Ribbonfall", currentVersion: "0.0.9" }] } },
        payload: "UP_TO_DATE",
        line: "✅ 已是最新版本",
        style: "success",
      },
      {
        what: "a body that is not JSON",
        routes: { "GET /api/products": { status: 502, body: "<html>bad gateway</html>" } },
        payload: /^ERROR\|.+/,
        line: /^检查更新失败: .+/,
        style: "error",
      },
    ];
    for (const { what, routes, payload, line, style } of cases) {
      standIn.configure(routes);
      const asked = standIn.requestsTo("GET", "/api/products").length;
      // The page also hands its request to the preview as it changes: only update results count here.
      const updates = async () => (await native.events()).filter((event) => event.name === "update-result");
      const heard = (await updates()).length;
      await chooseMenuItem(TITLES.main, "check_update");
      await standIn.waitForRequests("GET", "/api/products", asked + 1);
      const events = await waitFor(`the update-result event (${what})`, async () => {
        const all = await updates();
        return all.length > heard && all.slice(heard);
      });
      assert.equal(events.length, 1, `${what}: ${JSON.stringify(events)}`);
      assert.equal(events[0].name, "update-result");
      if (payload instanceof RegExp) assert.match(events[0].payload, payload, what);
      else assert.equal(events[0].payload, payload, what);
      const shown = await waitForResult(main, line);
      assert.equal(shown.style, style, what);
      if (typeof payload !== "string") {
        // The failure text reaches the page unchanged.
        assert.equal(shown.text, `检查更新失败: ${events[0].payload.slice("ERROR|".length)}`);
      }
    }
  });

  test("an available update shows the notice, which closes three ways", async (ctx) => {
    const url = "https://downloads.example/ribbonfall-0.2.0.dmg";
    standIn.configure({
      "GET /api/products": {
        json: [
          { id: 3, titleEn: "Other", currentVersion: "9.0.0", downloadUrl: "https://downloads.example/other" },
          { id: 7, titleEn: "Ribbonfall", currentVersion: "0.2.0", downloadUrl: url },
        ],
      },
    });
    const lineBefore = await resultLine(main);
    const showNotice = async () => {
      await chooseMenuItem(TITLES.main, "check_update");
      await main.waitForSelector(".update-overlay .update-dialog", { visible: true });
    };

    await showNotice();
    const events = await native.events();
    assert.equal(events.at(-1).payload, `UPDATE_AVAILABLE|0.2.0|${url}`);
    assert.equal(await text(main, ".update-dialog h2"), "🎉 发现新版本");
    assert.deepEqual(
      await main.$$eval(".update-dialog p", (ps) => ps.map((p) => p.textContent)),
      ["当前版本: 0.1.0", "最新版本: 0.2.0", "新版本已发布，建议更新以获取最新功能和体验。"],
    );
    assert.deepEqual(await main.$$eval(".update-actions button", (bs) => bs.map((b) => b.textContent)), ["稍后更新", "立即下载"]);
    assert.deepEqual(await resultLine(main), lineBefore, "the notice leaves the result line alone");
    await shootBothSchemes(main, ctx.screenshot, "update-notice");

    // "Later" closes it and opens nothing.
    await main.click(".update-actions .btn-secondary");
    await main.waitForSelector(".update-overlay", { hidden: true });

    // A click in the box keeps it; a click on the dimmed area closes it.
    await showNotice();
    await main.click(".update-dialog h2");
    assert.ok(await main.$(".update-overlay"), "a click inside the box keeps the notice");
    await main.mouse.click(5, 5);
    await main.waitForSelector(".update-overlay", { hidden: true });
    assert.deepEqual(app.opened(), []);

    // "Download" hands the address to the system opener, then closes.
    await showNotice();
    await main.click(".update-actions .btn-primary");
    await main.waitForSelector(".update-overlay", { hidden: true });
    await waitFor("the download address at the system opener", () => app.opened().length === 1);
    assert.deepEqual(app.opened(), [[url]]);
  });

  test("feedback: a success resets the form, refusals keep it", async (ctx) => {
    await chooseMenuItem(TITLES.main, "feedback");
    const page = await app.page("/feedback");
    const form = {
      feedbackType: "bug",
      title: "生成按钮 no effect",
      content: "点击生成按钮以后没有任何反应，也没有出现保存对话框。",
      contactEmail: "tester@example.com",
    };
    const fill = async () => {
      await page.select('select[name="feedbackType"]', form.feedbackType);
      for (const name of ["title", "content", "contactEmail"]) await retype(page, `[name="${name}"]`, form[name]);
      assert.deepEqual(await page.$$eval(".char-count", (cs) => cs.map((c) => c.textContent)), [
        `${form.title.length}/100`,
        `${form.content.length}/2000`,
      ]);
    };
    const fields = () =>
      page.evaluate(() =>
        Object.fromEntries(["feedbackType", "title", "content", "contactEmail"].map((n) => [n, document.querySelector(`[name="${n}"]`).value])),
      );
    const submit = async () => {
      const sent = standIn.requestsTo("POST", "/api/feedback").length;
      await page.click("button.submit-btn");
      return standIn.waitForRequests("POST", "/api/feedback", sent + 1).then((all) => all.at(-1));
    };

    // Accepted: the request carries the form and the product id from the list.
    standIn.configure({});
    await fill();
    const accepted = await submit();
    await waitForResult(page, "✅ 反馈提交成功，感谢您的宝贵意见！");
    const { feedbackType, title, content, contactEmail } = form;
    assert.equal(bodyText(accepted), JSON.stringify({ feedbackType, title, content, relatedProductId: 1, contactEmail }));
    assert.match(header(accepted, "Content-Type"), /^application\/json/);
    assert.deepEqual(await fields(), { feedbackType: "suggestion", title: "", content: "", contactEmail: "" });
    assert.deepEqual(await page.$$eval(".char-count", (cs) => cs.map((c) => c.textContent)), ["0/100", "0/2000"]);
    await page.$eval(".result", (line) => line.scrollIntoView());
    await shootBothSchemes(page, ctx.screenshot, "feedback-sent");

    const refusals = [
      { what: "400 with an error member", route: { status: 400, json: { error: "标题重复" } }, line: "提交失败: 标题重复" },
      { what: "400 with an empty object", route: { status: 400, json: {} }, line: "提交失败: 未知错误" },
      { what: "a body that is not JSON", route: { status: 400, body: "<html>bad request</html>" }, line: /^网络错误: .+/ },
    ];
    for (const { what, route, line } of refusals) {
      standIn.configure({ "POST /api/feedback": route });
      await fill();
      await submit();
      const shown = await waitForResult(page, line);
      assert.equal(shown.style, "error", what);
      assert.deepEqual(await fields(), form, `${what}: the form keeps its values`);
      assert.equal(await value(page, 'select[name="feedbackType"]'), "bug");
    }
    await page.$eval(".result", (line) => line.scrollIntoView());
    await shootBothSchemes(page, ctx.screenshot, "feedback-refused");
  });

  test("still one launch report after all of this; Quit ends with status 0", async () => {
    assert.equal(standIn.requestsTo("POST", "/api/tracker").length, 1);
    await chooseMenuItem(TITLES.main, "quit");
    const exit = await app.waitForExit();
    assert.deepEqual([exit.code, exit.signal], [0, null]);
  });

  test("a report answered 404 is logged with its reason and no productId is sent without a file", async (ctx) => {
    standIn.configure({ "POST /api/tracker": { status: 404, json: { error: "not found" } } });
    const reports = standIn.requestsTo("POST", "/api/tracker").length;
    const other = await ctx.launch({ name: "vendor-404", standIn });
    try {
      await other.waitForStdout(/\[埋点\] 发送成功，状态码: .*\n/);
      const lines = other.stdoutLines().filter((l) => l.startsWith("[埋点]"));
      assert.deepEqual(lines.slice(1), [`${ANSWER_LINE}404 Not Found`]);
      const sent = standIn.requestsTo("POST", "/api/tracker").slice(reports);
      assert.deepEqual(sent.map(bodyText), [launchRecord(undefined)]);
    } finally {
      await other.close();
    }
  });

  test("quitting while the launch report and an update check are still out exits at once with status 0", async (ctx) => {
    standIn.configure({
      "POST /api/tracker": { delay: 60 },
      "GET /api/products": { delay: 60 },
    });
    const reports = standIn.requestsTo("POST", "/api/tracker").length;
    const checks = standIn.requestsTo("GET", "/api/products").length;
    const slow = await ctx.launch({ name: "vendor-slow", standIn });
    try {
      await slow.page("/");
      await standIn.waitForRequests("POST", "/api/tracker", reports + 1);
      await chooseMenuItem(TITLES.main, "check_update");
      await standIn.waitForRequests("GET", "/api/products", checks + 1);

      // More stalled calls than the window has threads for work: a preview
      // and a timeline still answer at once.
      const page = await slow.page("/");
      const calls = await slow.native(page);
      // Left unanswered until the program quits, which closes the page under them.
      for (let i = 0; i < 5; i++) calls.call("check_update").catch(() => {});
      // The network pool has four threads, one of them on the launch report.
      await standIn.waitForRequests("GET", "/api/products", checks + 3);
      const request = {
        output_path: join(slow.root, "stalled.otio"),
        total_danmaku: 40,
        colorful_ratio: 0.3,
        outside_stroke_enabled: true,
        duration_seconds: 4,
        frame_rate: 25,
        level1_texts: [],
        level2_texts: [],
        level3_texts: ["弾幕", "stalled service"],
        seed: 3,
      };
      for (const command of ["preview_danmaku", "generate_danmaku"]) {
        const started = Date.now();
        const answer = await calls.call(command, { config: request });
        assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
        assert.ok(Date.now() - started < 3000, `${command} took ${Date.now() - started} ms`);
      }
      assert.ok(existsSync(join(slow.root, "stalled.otio")));

      const asked = Date.now();
      await chooseMenuItem(TITLES.main, "quit");
      const exit = await slow.waitForExit({ timeout: 10_000 });
      assert.deepEqual([exit.code, exit.signal], [0, null]);
      assert.ok(exit.at - asked < 3000, `the program took ${exit.at - asked} ms to end`);
      const lines = slow.stdoutLines().filter((l) => l.startsWith("[埋点]"));
      assert.equal(lines.length, 1, lines.join("\n"));
      assert.ok(lines[0].startsWith(REPORT_LINE));
      assert.ok(!slow.stdout.includes(FAILED_LINE));
    } finally {
      await slow.close();
    }
  });
});

import { join } from "node:path";
import { OUT, SIZES, test } from "./harness.mjs";
import { assert, emit, release, script, setValue, style, waitCalls, waitText } from "./helpers.mjs";
import { illegible, luminance } from "./legibility.mjs";

const SCHEMES = ["light", "dark"];
const http = (status, body) => ({ ok: true, value: { status, statusText: "", headers: {}, body } });

async function generatorWithContent(t, scheme) {
  const page = await t.open({ scheme, answers: { "plugin:dialog|save": [{ ok: true, value: "/tmp/out.otio" }] } });
  await setValue(page, "textarea", "前方高能\n哈哈哈哈\n太好看了");
  await page.click(".tabs .tab:nth-child(3)");
  await setValue(page, "textarea", "今天天气真好\n第二条弹幕\n  \n第三条");
  await page.click(".generate-btn");
  await waitText(page, ".result", "✅ Successfully generated 200 danmaku items");
  await page.mouse.move(0, 0);
  return page;
}

test("look: screenshots of every view and the notice, light and dark", async (t) => {
  for (const scheme of SCHEMES) {
    const main = await generatorWithContent(t, scheme);
    await main.screenshot({ path: join(OUT, `main-${scheme}.png`) });

    await waitCalls(main, "plugin:event|listen", 1);
    await emit(main, "update-result", "ERROR|timed out");
    await waitText(main, ".result", "检查更新失败: timed out");
    await main.screenshot({ path: join(OUT, `main-error-${scheme}.png`) });

    await emit(main, "update-result", "UPDATE_AVAILABLE|1.2.0|https://dl.example/r.dmg");
    await main.waitForSelector(".update-overlay");
    await main.screenshot({ path: join(OUT, `notice-${scheme}.png`) });

    const states = await t.open({ scheme });
    await setValue(states, "textarea", "前方高能\n哈哈哈哈");
    await states.click(".layout-section summary");
    await states.select('[name="layout_mode"]', "lanes");
    await states.select('[name="layout_frame"]', "custom");
    await states.mouse.move(0, 0);
    await states.screenshot({ path: join(OUT, `main-layout-${scheme}.png`), fullPage: false });
    await states.click(".layout-section summary");
    await showImport(states);
    await states.screenshot({ path: join(OUT, `main-import-${scheme}.png`) });
    await startHeldRun(states);
    await states.screenshot({ path: join(OUT, `main-running-${scheme}.png`) });
    await release(states, "generate_danmaku", true, "Successfully generated 9 danmaku items", RUN_DETAIL);
    await waitText(states, ".result-detail", "轨道 4 条 · 放置 9 · 丢弃 1 · 延后 2");
    await states.screenshot({ path: join(OUT, `main-summary-${scheme}.png`) });

    const about = await t.open({ path: "/about", size: SIZES.about, scheme });
    await waitText(about, ".version-info p", "版本：0.1.0");
    await about.waitForFunction(() => document.querySelector(".app-icon").complete);
    await about.screenshot({ path: join(OUT, `about-${scheme}.png`) });

    const feedback = await t.open({
      path: "/feedback",
      size: SIZES.feedback,
      scheme,
      answers: { send_feedback: [http(400, '{"error":"服务暂不可用"}')] },
    });
    await feedback.screenshot({ path: join(OUT, `feedback-${scheme}.png`) });
    await setValue(feedback, 'input[name="title"]', "导出的文件无法导入");
    await setValue(feedback, 'textarea[name="content"]', "在 DaVinci Resolve 18 中导入时提示格式错误，请帮忙看看。");
    await feedback.click(".submit-btn");
    await waitText(feedback, ".result", "提交失败: 服务暂不可用");
    await feedback.screenshot({ path: join(OUT, `feedback-result-${scheme}.png`) });
  }
});

/** Switches the generator to an import and picks a file whose counts come back. */
async function showImport(page) {
  await script(page, "plugin:dialog|open", { ok: true, value: ["/videos/ep01.xml"] });
  await script(page, "inspect_comments", {
    ok: true,
    value: {
      format: "bilibili",
      counts: { read: 1200, kept: 1090, skipped: { bad_time: 3 }, filtered: { blocked: 107 } },
    },
  });
  await page.click('input[name="source"][value="import"]');
  await page.click(".pick-file");
  await page.waitForSelector(".import-counts");
  await page.mouse.move(0, 0);
}

/** What the held run wrote, as its answer's detail says. */
const RUN_DETAIL = {
  titles: 10,
  tracks: 4,
  placed: 9,
  dropped: 1,
  delayed: 2,
  lanes: true,
  path: "/tmp/run.otio",
  bytes: 5120,
};

/** Starts a generation that the test ends, at 42%. */
async function startHeldRun(page) {
  await script(page, "plugin:dialog|save", { ok: true, value: "/tmp/run.otio" });
  await script(page, "generate_danmaku", { hold: true });
  await page.click(".generate-btn");
  await page.waitForSelector('[role="progressbar"]');
  await emit(page, "generate-progress", { fraction: 0.42 });
  await waitText(page, ".progress-text", "42%");
  await page.mouse.move(0, 0);
}

/** The preview window on a small scene, paused where every title shows. */
async function openPreview(t, scheme) {
  const page = await t.open({
    path: "/preview",
    size: SIZES.preview,
    scheme,
    answers: { get_preview_request: [{ ok: true, value: { output_path: "" } }] },
  });
  await page.waitForFunction(() => window.__ribbonfallPreview?.scene !== null);
  await page.evaluate(() => window.__ribbonfallPreview.seek(60));
  await page.waitForFunction(() => window.__ribbonfallPreview.frame === 60);
  return page;
}

/** Opens every view and state that shows text of its own, and checks each against `check(page, what)`. */
async function everyView(t, scheme, check) {
  const main = await generatorWithContent(t, scheme);
  await check(main, "generator with a success line");
  await waitCalls(main, "plugin:event|listen", 1);
  await emit(main, "update-result", "ERROR|timed out");
  await waitText(main, ".result", "检查更新失败: timed out");
  await check(main, "generator with an error line");
  await main.click(".tabs .tab:nth-child(1)");
  await setValue(main, "textarea", "");
  await check(main, "generator with an empty text area");
  await setValue(main, "textarea", "a");
  await main.click(".layout-section summary");
  await check(main, "generator with the layout section open");
  await showImport(main);
  await check(main, "generator with an import and its counts");
  await script(main, "inspect_comments", {
    ok: false,
    value: "Invalid configuration: cannot read /videos/ep01.xml: Permission denied",
    detail: { kind: "invalid_config", file: "/videos/ep01.xml", os_error: 13 },
  });
  await setValue(main, 'input[name="offset"]', "2");
  await main.waitForSelector(".import-error");
  await check(main, "generator with an unreadable import");
  await startHeldRun(main);
  await check(main, "generator while running");
  await release(main, "generate_danmaku", true, "Successfully generated 9 danmaku items", RUN_DETAIL);
  await waitText(main, ".result-detail", "轨道 4 条 · 放置 9 · 丢弃 1 · 延后 2");
  await check(main, "generator with a run summary");
  await emit(main, "update-result", "UPDATE_AVAILABLE|1.2.0|https://dl.example/r.dmg");
  await main.waitForSelector(".update-overlay");
  await check(main, "update notice");

  const about = await t.open({ path: "/about", size: SIZES.about, scheme });
  await waitText(about, ".version", "0.1.0");
  await check(about, "about");

  const waiting = await t.open({ path: "/preview", size: SIZES.preview, scheme });
  await waitText(waiting, ".preview-status", "等待主窗口的设置…");
  await check(waiting, "preview waiting");
  const preview = await openPreview(t, scheme);
  await check(preview, "preview with a scene");
  await script(preview, "preview_danmaku", {
    ok: false,
    value: "Invalid configuration: layout.area must be [top, bottom] with top above bottom, got [0.6, 0.4]",
    detail: { kind: "invalid_config", field: "layout.area", fault: "order", value: "[0.6, 0.4]" },
  });
  await emit(preview, "preview-request", { config: { output_path: "" } });
  await waitText(preview, ".preview-status", "❌ 预览失败: 区域的上边必须在下边之上");
  await check(preview, "preview with an error");

  const feedback = await t.open({
    path: "/feedback",
    size: SIZES.feedback,
    scheme,
    answers: { send_feedback: [http(400, '{"error":"x"}'), http(201, "")] },
  });
  await check(feedback, "feedback");
  for (const outcome of ["提交失败: x", "✅ 反馈提交成功，感谢您的宝贵意见！"]) {
    await setValue(feedback, 'input[name="title"]', "导出的文件无法导入");
    await setValue(feedback, 'textarea[name="content"]', "x".repeat(20));
    await feedback.click(".submit-btn");
    await waitText(feedback, ".result", outcome);
    await check(feedback, `feedback with "${outcome}"`);
  }
}

/** Waits until no transition or animation runs, so computed colours are the final ones. */
const still = (page) =>
  page.waitForFunction(() => document.getAnimations().every((animation) => animation.playState !== "running"));

test("look: every text stands out from its background by 3:1 at least, light and dark", async (t) => {
  const faults = [];
  for (const scheme of SCHEMES) {
    await everyView(t, scheme, async (page, what) => {
      await page.mouse.move(0, 0);
      await still(page);
      for (const line of await illegible(page, 3)) faults.push(`${scheme}, ${what}: ${line}`);
    });
  }
  assert.deepEqual(faults, []);
});

test("look: the dark scheme is dark and the light one light, on every view", async (t) => {
  for (const scheme of SCHEMES) {
    await everyView(t, scheme, async (page, what) => {
      await still(page);
      const [background, text] = [await style(page, "html", "backgroundColor"), await style(page, "body", "color")];
      const dark = scheme === "dark";
      assert.equal(luminance(background) < luminance(text), dark, `${scheme}, ${what}: ${background} behind ${text}`);
      assert.ok(dark ? luminance(background) < 0.1 : luminance(background) > 0.8, `${scheme}, ${what}: ${background}`);
      // The view's other buttons follow the scheme too (the notice's quiet one alone stays as it is).
      const buttons = await page.$$eval(".btn-secondary, .picture-pick", (all) =>
        all
          .filter((b) => !b.closest(".update-dialog") && b.getClientRects().length > 0)
          .map((b) => [b.className, getComputedStyle(b).backgroundColor]),
      );
      for (const [name, colour] of buttons) {
        assert.ok(dark ? luminance(colour) < 0.1 : luminance(colour) > 0.8, `${scheme}, ${what}: ${name} ${colour}`);
      }
    });
  }
});

test("look: the system colour scheme is followed live", async (t) => {
  const page = await t.open({ path: "/about", size: SIZES.about });
  const look = async () => {
    await still(page);
    return [await style(page, "html", "backgroundColor"), await style(page, ".about-content a", "color")];
  };
  const light = await look();
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  const dark = await look();
  assert.ok(luminance(dark[0]) < luminance(light[0]), `darker page: ${light} then ${dark}`);
  assert.notEqual(dark[1], light[1], "the link takes its dark colour");
  assert.deepEqual(await illegible(page, 3), []);
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  assert.deepEqual(await look(), light);
});

test("look: hover, disabled and busy states", async (t) => {
  const page = await t.open();
  const button = ".generate-btn";
  assert.equal(await page.$eval(button, (b) => b.disabled), true);
  await still(page);
  assert.ok(Number(await style(page, button, "opacity")) < 1, "a disabled button is dimmed");
  assert.equal(await style(page, button, "cursor"), "not-allowed");
  await setValue(page, "textarea", "a");
  await still(page);
  assert.equal(await style(page, button, "opacity"), "1", "and full again once enabled");
  assert.equal(await style(page, button, "cursor"), "pointer");

  const active = ".tab.active";
  const idle = ".tabs .tab:nth-child(2)";
  assert.notEqual(await style(page, idle, "color"), await style(page, active, "color"));
  assert.notEqual(await style(page, active, "borderBottomColor"), await style(page, idle, "borderBottomColor"));
  await page.hover(idle);
  await still(page);
  assert.equal(await style(page, idle, "color"), await style(page, active, "color"), "a hovered tab takes the accent");

  await waitCalls(page, "plugin:event|listen", 1);
  await emit(page, "update-result", "UPDATE_AVAILABLE|1.2.0|https://dl.example/x");
  const quiet = ".update-dialog .btn-secondary";
  await page.waitForSelector(quiet);
  await still(page);
  const resting = await style(page, quiet, "backgroundColor");
  await page.hover(quiet);
  await still(page);
  assert.notEqual(await style(page, quiet, "backgroundColor"), resting, "a hovered button changes");

  const feedback = await t.open({
    path: "/feedback",
    size: SIZES.feedback,
    answers: { send_feedback: [{ hold: true }] },
  });
  assert.match(await style(feedback, ".submit-btn", "backgroundImage"), /gradient/);
  await setValue(feedback, 'input[name="title"]', "Title");
  await setValue(feedback, 'textarea[name="content"]', "x".repeat(20));
  await feedback.click(".submit-btn");
  await waitText(feedback, ".submit-btn", "提交中...");
  await still(feedback);
  assert.equal(await style(feedback, ".submit-btn", "backgroundImage"), "none", "a busy submit button goes grey");
  assert.ok(Number(await style(feedback, ".submit-btn", "opacity")) < 1);
});

test("look: the update notice is the same in both schemes", async (t) => {
  const looks = {};
  for (const scheme of SCHEMES) {
    const page = await t.open({ scheme });
    await waitCalls(page, "plugin:event|listen", 1);
    await emit(page, "update-result", "UPDATE_AVAILABLE|1.2.0|https://dl.example/x");
    await page.waitForSelector(".update-dialog");
    await page.mouse.move(0, 0);
    await still(page);
    looks[scheme] = await page.$$eval(".update-overlay, .update-overlay *", (elements) =>
      elements.map((element) => {
        const style = getComputedStyle(element);
        const box = element.getBoundingClientRect();
        // Only text and borders show the colour; an inherited one that nothing draws is left out.
        const hasText = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.data.trim());
        const colour = hasText ? style.color : null;
        const border = style.borderStyle.replaceAll("none", "").trim() ? style.borderColor : null;
        return [element.className, colour, style.backgroundColor, style.backgroundImage, border, box.width, box.height];
      }),
    );
  }
  const differences = looks.light
    .map((light, at) => [light, looks.dark[at]])
    .filter(([light, dark]) => JSON.stringify(light) !== JSON.stringify(dark))
    .map(([light, dark]) => `light ${JSON.stringify(light)}\n dark ${JSON.stringify(dark)}`);
  assert.deepEqual(differences, []);
});

test("look: in the main window the actions and the result line are in sight without scrolling", async (t) => {
  for (const scheme of SCHEMES) {
    const page = await generatorWithContent(t, scheme);
    const fit = await page.evaluate(() => {
      const box = (selector) => document.querySelector(selector).getBoundingClientRect();
      return {
        actionsTop: box(".actions-row").top,
        actionsBottom: box(".actions-row").bottom,
        generateHeight: box(".generate-btn").height,
        resultBottom: box(".result").bottom,
        height: window.innerHeight,
      };
    });
    assert.ok(
      fit.actionsTop >= 0 && fit.actionsBottom <= fit.height && fit.resultBottom <= fit.height,
      JSON.stringify(fit),
    );
    // The buttons keep one line of text: none is squeezed into a column.
    assert.ok(fit.generateHeight < 80, JSON.stringify(fit));
  }
});

test("look: a long web-site link wraps inside the About content block", async (t) => {
  const host = `${"very-long-subdomain-name".repeat(4)}.example`;
  const page = await t.open({ path: "/about", size: SIZES.about, settings: { siteUrl: `https://${host}` } });
  const box = await page.$eval(".about-content a", (link) => {
    const rects = [...link.getClientRects()];
    const block = link.closest(".about-content").getBoundingClientRect();
    return {
      lines: rects.length,
      right: Math.max(...rects.map((r) => r.right)),
      blockRight: block.right,
      width: block.width,
    };
  });
  assert.ok(box.lines > 1 && box.right <= box.blockRight + 0.5 && box.width <= 300, JSON.stringify(box));
});

import { join } from "node:path";
import { OUT, SIZES, test } from "./harness.mjs";
import { assert, emit, setValue, style, waitCalls, waitText } from "./helpers.mjs";

const SCHEMES = ["light", "dark"];
const http = (status, body) => ({ ok: true, value: { status, statusText: "", headers: {}, body } });

/** Waits out transitions: the computed value must settle on the expected one. */
async function waitStyle(page, selector, property, expected) {
  try {
    await page.waitForFunction(
      (selector, property, expected) => getComputedStyle(document.querySelector(selector))[property] === expected,
      { timeout: 2000 },
      selector,
      property,
      expected,
    );
  } catch {
    assert.equal(await style(page, selector, property), expected, `${property} of ${selector}`);
  }
}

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

    const about = await t.open({ path: "/about", size: SIZES.about, scheme });
    await waitText(about, ".version-info p", "版本：0.1.0");
    await about.waitForFunction(() => document.querySelector(".app-icon").complete);
    await about.screenshot({ path: join(OUT, `about-${scheme}.png`) });

    const feedback = await t.open({
      path: "/feedback",
      size: SIZES.feedback,
      scheme,
      answers: { "plugin:http|fetch": [http(200, "[]"), http(400, '{"error":"服务暂不可用"}')] },
    });
    await feedback.screenshot({ path: join(OUT, `feedback-${scheme}.png`) });
    await setValue(feedback, 'input[name="title"]', "导出的文件无法导入");
    await setValue(feedback, 'textarea[name="content"]', "在 DaVinci Resolve 18 中导入时提示格式错误，请帮忙看看。");
    await feedback.click(".submit-btn");
    await waitText(feedback, ".result", "提交失败: 服务暂不可用");
    await feedback.$eval(".feedback-form", (form) => form.scrollTo(0, form.scrollHeight));
    await feedback.screenshot({ path: join(OUT, `feedback-result-${scheme}.png`) });
  }
});

test("look: scheme colours of the generator view", async (t) => {
  const expected = {
    light: {
      body: "rgb(246, 246, 246)",
      text: "rgb(15, 15, 15)",
      panel: "rgb(255, 255, 255)",
      label: "rgb(51, 51, 51)",
      field: "rgb(255, 255, 255)",
      success: ["rgb(212, 237, 218)", "rgb(21, 87, 36)"],
      error: ["rgb(248, 215, 218)", "rgb(114, 28, 36)"],
    },
    dark: {
      body: "rgb(47, 47, 47)",
      text: "rgb(246, 246, 246)",
      panel: "rgb(26, 26, 26)",
      label: "rgb(246, 246, 246)",
      field: "rgb(15, 15, 15)",
      success: ["rgb(30, 70, 32)", "rgb(212, 237, 218)"],
      error: ["rgb(74, 28, 28)", "rgb(248, 215, 218)"],
    },
  };
  for (const scheme of SCHEMES) {
    const want = expected[scheme];
    const page = await generatorWithContent(t, scheme);
    const got = {
      body: await style(page, "html", "backgroundColor"),
      text: await style(page, "body", "color"),
      panel: await style(page, ".config-section", "backgroundColor"),
      label: await style(page, ".container .label-text", "color"),
      field: await style(page, "input[name=total_danmaku]", "backgroundColor"),
      success: [await style(page, ".result", "backgroundColor"), await style(page, ".result", "color")],
    };
    await emit(page, "update-result", "ERROR|x");
    await waitText(page, ".result", "检查更新失败: x");
    got.error = [await style(page, ".result", "backgroundColor"), await style(page, ".result", "color")];
    assert.deepEqual(got, want, scheme);
  }
});

test("look: the system colour scheme is followed live", async (t) => {
  const page = await t.open({ path: "/about", size: SIZES.about });
  assert.equal(await style(page, "html", "backgroundColor"), "rgb(246, 246, 246)");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  await waitStyle(page, "html", "backgroundColor", "rgb(47, 47, 47)");
  await waitStyle(page, ".about-content a", "color", "rgb(102, 126, 234)");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  await waitStyle(page, ".about-content a", "color", "rgb(57, 108, 216)");
});

test("look: hover, disabled and active states", async (t) => {
  const page = await t.open();
  const button = ".generate-btn";
  assert.equal(await page.$eval(button, (b) => b.disabled), true);
  await waitStyle(page, button, "opacity", "0.5");
  assert.match(
    await style(page, button, "backgroundImage"),
    /linear-gradient\(135deg, rgb\(102, 126, 234\).*rgb\(118, 75, 162\)/,
  );
  assert.equal(await style(page, button, "cursor"), "not-allowed");

  await waitStyle(page, ".tab.active", "color", "rgb(57, 108, 216)");
  await waitStyle(page, ".tab.active", "borderBottomColor", "rgb(57, 108, 216)");
  await waitStyle(page, ".tab.active", "fontWeight", "600");
  const idle = ".tabs .tab:nth-child(2)";
  await waitStyle(page, idle, "color", "rgb(102, 102, 102)");
  await page.hover(idle);
  await waitStyle(page, idle, "color", "rgb(57, 108, 216)");
  await waitStyle(page, idle, "backgroundColor", "rgba(57, 108, 216, 0.05)");

  await waitCalls(page, "plugin:event|listen", 1);
  await emit(page, "update-result", "UPDATE_AVAILABLE|1.2.0|https://dl.example/x");
  await page.waitForSelector(".btn-secondary");
  await page.hover(".btn-secondary");
  await waitStyle(page, ".btn-secondary", "backgroundColor", "rgb(224, 224, 224)");

  const feedback = await t.open({
    path: "/feedback",
    size: SIZES.feedback,
    answers: { "plugin:http|fetch": [{ hold: true }] },
  });
  await setValue(feedback, 'input[name="title"]', "Title");
  await setValue(feedback, 'textarea[name="content"]', "x".repeat(20));
  await feedback.click(".submit-btn");
  await waitText(feedback, ".submit-btn", "提交中...");
  await waitStyle(feedback, ".submit-btn", "backgroundColor", "rgb(204, 204, 204)");
  await waitStyle(feedback, ".submit-btn", "opacity", "0.5");
  assert.equal(await style(feedback, ".submit-btn", "backgroundImage"), "none");
});

test("look: the update notice is the same in the dark scheme", async (t) => {
  const page = await t.open({ scheme: "dark" });
  await waitCalls(page, "plugin:event|listen", 1);
  await emit(page, "update-result", "UPDATE_AVAILABLE|1.2.0|https://dl.example/x");
  await page.waitForSelector(".update-dialog");
  assert.deepEqual(
    [
      await style(page, ".update-overlay", "backgroundColor"),
      await style(page, ".update-overlay", "zIndex"),
      await style(page, ".update-dialog", "backgroundColor"),
      await style(page, ".update-dialog h2", "color"),
      await style(page, ".update-message", "backgroundColor"),
      await style(page, ".update-dialog", "width"),
    ],
    ["rgba(0, 0, 0, 0.5)", "1000", "rgb(255, 255, 255)", "rgb(51, 51, 51)", "rgb(240, 248, 255)", "400px"],
  );
});

test("look: feedback palettes, dark and a readable light one", async (t) => {
  const expected = {
    dark: ["rgb(255, 255, 255)", "rgb(224, 224, 224)", "rgb(42, 42, 42)", "rgb(255, 255, 255)"],
    light: ["rgb(51, 51, 51)", "rgb(51, 51, 51)", "rgb(255, 255, 255)", "rgb(15, 15, 15)"],
  };
  for (const scheme of SCHEMES) {
    const page = await t.open({ path: "/feedback", size: SIZES.feedback, scheme });
    const got = [
      await style(page, ".feedback-container h1", "color"),
      await style(page, ".feedback-container .label-text", "color"),
      await style(page, 'input[name="title"]', "backgroundColor"),
      await style(page, 'input[name="title"]', "color"),
    ];
    assert.deepEqual(got, expected[scheme], scheme);
  }
});

test("look: the generator view fits the main window without scrolling", async (t) => {
  for (const scheme of SCHEMES) {
    const page = await generatorWithContent(t, scheme);
    const fit = await page.$eval(".container", (view) => ({
      scroll: view.scrollHeight,
      client: view.clientHeight,
      resultBottom: document.querySelector(".result").getBoundingClientRect().bottom,
      height: window.innerHeight,
    }));
    assert.ok(fit.scroll <= fit.client && fit.resultBottom <= fit.height, JSON.stringify(fit));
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

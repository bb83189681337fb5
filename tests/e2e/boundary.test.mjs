// The shell's boundary as a page meets it: only the program's own page in
// the main frame reaches native code. Other addresses, replaced documents,
// frames of other origins and new windows get nothing, not even a refusal,
// and whatever text the page sends is answered without harm.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { ORIGIN } from "./lib/app.mjs";
import { answerSaveDialog, TITLES, visibleWindows } from "./lib/desktop.mjs";
import { group, waitFor } from "./lib/harness.mjs";

const HOME = `${ORIGIN}/`;

function request(outputPath) {
  return {
    output_path: outputPath,
    total_danmaku: 3,
    colorful_ratio: 0,
    outside_stroke_enabled: true,
    duration_seconds: 8,
    frame_rate: 25,
    level1_texts: [],
    level2_texts: [],
    level3_texts: ["from elsewhere"],
  };
}

/**
 * Runs inside a foreign document: every way it might reach the bridge, each
 * outcome reported as one line through `report`. A bridge it finds is asked
 * to write `config.output_path`.
 */
function tryTheBridge(report, config) {
  report("ran");
  const ways = [
    ["own transport", () => window.qt && window.qt.webChannelTransport],
    ["parent's transport", () => window.parent.qt && window.parent.qt.webChannelTransport],
  ];
  for (const [way, find] of ways) {
    let transport;
    try {
      transport = find();
    } catch {
      report(`${way}: blocked`);
      continue;
    }
    if (!transport) {
      report(`${way}: none`);
      continue;
    }
    report(`${way}: found`);
    new QWebChannel(transport, (channel) => {
      const bridge = channel.objects.bridge;
      if (!bridge) return report(`${way}: no bridge object`);
      bridge.reply.connect((id, ok, json) => report(`reply through ${way}: ${ok} ${json}`));
      bridge.invoke(424242, "generate_danmaku", JSON.stringify({ config }));
    });
  }
  try {
    window.parent.__e2eNative
      .call("generate_danmaku", JSON.stringify({ config }))
      .then((answer) => report(`reply through the test's helper: ${JSON.stringify(answer)}`));
  } catch {
    report("the test's helper: blocked");
  }
}

/** Script text for a foreign document: the channel library, then the attempt. */
function attemptSource(channelSource, reportSource, config) {
  return `${channelSource}\n(${tryTheBridge})(${reportSource}, ${JSON.stringify(config)});`;
}

group("boundary", ({ before, after, test }) => {
  let app;
  let standIn;
  let main;
  let native;
  let files;
  let channelSource;

  // Nothing is pending in the UI thread once a call made after it has come back;
  // a reply from the bridge would have been sent by then.
  async function settle() {
    assert.equal((await native.call("get_app_version")).ok, true);
    await sleep(300); // delivery into another document and its postMessage
  }

  before(async (ctx) => {
    standIn = await ctx.startStandIn("boundary");
    app = await ctx.launch({ name: "boundary", standIn });
    main = await app.page("/");
    native = await app.native(main);
    files = join(app.root, "files");
    mkdirSync(files);
    // The channel library as the page has it, for documents that do not.
    channelSource = await main.evaluate(async () => {
      const request = new XMLHttpRequest();
      request.open("GET", "/qwebchannel.js", false);
      request.send();
      return request.responseText;
    });
    assert.match(channelSource, /QWebChannel/);
  });

  after(async () => {
    await app?.close();
    standIn?.stop();
  });

  // A refused window used to be created and then dropped; under a DevTools
  // client that holds new windows for its debugger, the page froze for good.
  test(
    "window.open answers null at once and the bridge keeps answering",
    async () => {
      for (const url of ["https://example.org/", `${ORIGIN}/about`, "about:blank", "data:text/html,<p>new</p>"]) {
        assert.equal(await main.evaluate((u) => window.open(u) === null, url), true, url);
        assert.deepEqual(await native.call("get_app_version"), { ok: true, value: "0.1.0" }, `after ${url}`);
      }
      const fromFrame = await main.evaluate(() => {
        const frame = document.createElement("iframe");
        document.body.append(frame);
        const opened = frame.contentWindow.open("https://example.org/");
        frame.remove();
        return opened === null;
      });
      assert.equal(fromFrame, true, "window.open of a frame");
      await settle();
      const pages = app.browser.targets().filter((t) => t.type() === "page").map((t) => t.url());
      assert.deepEqual(pages, [HOME]);
      assert.equal((await visibleWindows(TITLES.main)).length, 1);
    },
    { timeout: 15_000 }, // well under the 20 s a frozen page took
  );

  test("the main frame stays on the page whatever address it is sent to", async () => {
    const blob = await main.evaluate(() => URL.createObjectURL(new Blob(["<p>blob</p>"], { type: "text/html" })));
    const addresses = ["data:text/html,<p>data</p>", "file:///etc/hostname", blob, "ribbonfall://elsewhere/"];
    for (const address of addresses) {
      await main.evaluate(() => {
        window.__e2eMarker = "the same document";
      });
      await main.evaluate((a) => {
        location.href = a;
      }, address);
      await settle();
      await sleep(500); // an accepted navigation to any of these commits well within this
      assert.equal(main.url(), HOME, address);
      assert.equal(await main.evaluate(() => window.__e2eMarker), "the same document", address);
    }
    // Navigations the DevTools client starts go through the same check.
    for (const address of ["https://example.org/", "data:text/html,<p>data</p>", "file:///etc/hostname", "ribbonfall://elsewhere/"]) {
      await assert.rejects(main.goto(address, { timeout: 10_000 }), /ERR_ABORTED/, address);
      assert.equal(main.url(), HOME, address);
    }
    assert.deepEqual(await native.call("get_app_version"), { ok: true, value: "0.1.0" });
  });

  test("frames of another origin get no bridge", async () => {
    const output = join(files, "from-frame.otio");
    await main.evaluate(() => {
      window.__e2eFrameLines = [];
      window.addEventListener("message", (event) => {
        if (typeof event.data?.e2eFrame === "string") window.__e2eFrameLines.push(event.data.e2eFrame);
      });
    });
    const report = `(line) => parent.postMessage({ e2eFrame: line }, "*")`;
    const html = `<script>${attemptSource(channelSource, report, request(output))}</script>`;
    const frames = { data: `data:text/html;charset=utf-8,${encodeURIComponent(html)}`, elsewhere: "ribbonfall://elsewhere/" };
    await main.evaluate((sources) => {
      for (const [name, src] of Object.entries(sources)) {
        const frame = document.createElement("iframe");
        frame.name = name;
        frame.src = src;
        document.body.append(frame);
      }
    }, frames);
    await waitFor("the data: frame's attempt", () => main.evaluate(() => window.__e2eFrameLines.includes("ran")));
    const elsewhere = await (await main.$("iframe[name=elsewhere]")).contentFrame();
    await waitFor("the other host's frame to load", () =>
      elsewhere.evaluate(() => document.readyState === "complete").catch(() => false),
    );
    await settle();
    const lines = await main.evaluate(() => window.__e2eFrameLines.slice());
    assert.deepEqual(lines.filter((l) => l.startsWith("reply") || l.endsWith("found")), [], lines.join("\n"));
    assert.equal(existsSync(output), false, "the frame's call wrote a file");

    // The page is served for its own host only: another host would be another origin running it.
    assert.equal(await elsewhere.evaluate(() => document.querySelector("#app") !== null), false, "the page under another host");
    await main.evaluate(() => document.querySelectorAll("iframe").forEach((f) => f.remove()));
  });

  test("the page cannot read local files", async () => {
    const secret = readFileSync("/etc/hostname", "utf8");
    const outcomes = await main.evaluate(async () => {
      const xhr = await new Promise((done) => {
        const request = new XMLHttpRequest();
        request.open("GET", "file:///etc/hostname");
        request.onload = () => done(`read: ${request.responseText}`);
        request.onerror = () => done("refused");
        request.send();
      });
      const fetched = await fetch("file:///etc/hostname").then(
        (response) => response.text().then((t) => `read: ${t}`),
        () => "refused",
      );
      return { xhr, fetched };
    });
    assert.deepEqual(outcomes, { xhr: "refused", fetched: "refused" }, `the file holds ${JSON.stringify(secret)}`);
  });

  test("argument text that is not JSON is refused and the program carries on", async () => {
    const texts = ["", "{", "[1,", "{'config':1}", "1e400", '{"config":{"total_danmaku":1e400}}', '"\\ud800"', "{} trailing"];
    for (const text of texts) {
      const answer = await native.callRaw("generate_danmaku", text);
      assert.equal(answer.ok, false, `${JSON.stringify(text)}: ${JSON.stringify(answer)}`);
      assert.match(answer.value, /^invalid args for command `generate_danmaku`: not JSON: /, text);
    }
    assert.deepEqual(await native.call("get_app_version"), { ok: true, value: "0.1.0" });
    assert.equal(app.running, true);
  });

  test("save dialog arguments of any shape open the dialog, and cancelling answers null", async () => {
    const shapes = [
      [],
      "options",
      { options: "x" },
      { options: { filters: ["otio", 5, null, { name: 3, extensions: "otio" }], defaultPath: 42 } },
      { options: { filters: [{ name: "OTIO File", extensions: [7, "", "otio"] }] } },
    ];
    for (const args of shapes) {
      const call = native.call("plugin:dialog|save", args).catch((error) => ({ error: error.message }));
      await answerSaveDialog({ cancel: true });
      assert.deepEqual(await call, { ok: true, value: null }, JSON.stringify(args));
    }
    assert.equal(app.running, true);
  });

  test("a reply holding bytes that are not UTF-8 arrives with replacement characters", async () => {
    standIn.configure({ "GET /api/products": { body_hex: "41ff42c3" } });
    const answer = await native.call("plugin:http|fetch", { url: `${standIn.baseUrl}/api/products`, method: "GET", headers: {} });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.equal(answer.value.body, "A\ufffdB\ufffd");
    standIn.configure({});
    assert.deepEqual(await native.call("get_app_version"), { ok: true, value: "0.1.0" });
  });

  // about:blank replaces the document without asking the navigation check;
  // the blank document, of the page's own origin, must not keep the bridge.
  test("a document that replaced the page gets no answer and the window goes back to the page", async () => {
    const output = join(files, "from-blank.otio");
    const lines = [];
    const collect = (message) => {
      const text = message.text();
      if (text.startsWith("e2e-blank ")) lines.push(text.slice("e2e-blank ".length));
    };
    main.on("console", collect);
    const report = `(line) => console.log("e2e-blank " + line)`;
    const source = `if (location.href === "about:blank") {\n${attemptSource(channelSource, report, request(output))}\n}`;
    const { identifier } = await main.evaluateOnNewDocument(source);
    try {
      await main.evaluate(() => {
        location.href = "about:blank";
      });
      await waitFor("the attempt from the blank document", () => lines.includes("ran"));
      await waitFor("the window to show the page again", async () => {
        if (main.url() !== HOME) return false;
        return main.evaluate(() => document.querySelector("#app > *") !== null).catch(() => false);
      });
      native = await app.native(main);
      await settle();
      await sleep(1000); // a late reply to the blank document, if any
    } finally {
      main.off("console", collect);
      await main.removeScriptToEvaluateOnNewDocument(identifier);
    }
    assert.deepEqual(lines.filter((l) => l.startsWith("reply")), [], lines.join("\n"));
    assert.equal(existsSync(output), false, "the blank document's call wrote a file");
  });
});

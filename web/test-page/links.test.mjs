import { test } from "./harness.mjs";
import { assert, calls, settle } from "./helpers.mjs";

/** Adds a link to the page and clicks it with the given modifiers and button. */
async function clickLink(page, attributes, { modifiers = [], button = "left", cancel = false } = {}) {
  await page.evaluate(
    (attributes, cancel) => {
      document.querySelector("#probe")?.remove();
      if (!window.__probeGuard) {
        // Registered after the page's own handler: keeps the browser from acting
        // on clicks that the page left alone (new tabs, downloads).
        window.__probeGuard = (event) => event.target.closest?.("#probe") && event.preventDefault();
        window.addEventListener("click", window.__probeGuard);
        window.addEventListener("auxclick", window.__probeGuard);
      }
      const link = document.createElement("a");
      link.id = "probe";
      link.innerHTML = "<span>probe link</span>";
      for (const [name, value] of Object.entries(attributes)) link.setAttribute(name, value);
      if (cancel) link.addEventListener("click", (event) => event.preventDefault());
      link.style.cssText = "position:fixed;top:4px;left:4px;z-index:2000;background:#ff0";
      document.body.append(link);
    },
    attributes,
    cancel,
  );
  for (const key of modifiers) await page.keyboard.down(key);
  await page.click("#probe span", { button });
  for (const key of modifiers) await page.keyboard.up(key);
  await settle(page);
}

test("links: new-window and modified clicks on web, mail and phone links open in the system", async (t) => {
  const page = await t.open({ path: "/about" });
  const cases = [
    // attributes, click, opened address or null
    [{ href: "https://site.test/a?b=1", target: "_blank" }, {}, "https://site.test/a?b=1"],
    [{ href: "http://site.test/", target: "_blank" }, {}, "http://site.test/"],
    [{ href: "mailto:me@site.test", target: "_blank" }, {}, "mailto:me@site.test"],
    [{ href: "tel:+123", target: "_blank" }, {}, "tel:+123"],
    [{ href: "https://site.test/ctrl" }, { modifiers: ["Control"] }, "https://site.test/ctrl"],
    [{ href: "https://site.test/shift" }, { modifiers: ["Shift"] }, "https://site.test/shift"],
    [{ href: "#plain" }, {}, null],
    [{ href: "https://site.test/alt", target: "_blank" }, { modifiers: ["Alt"] }, null],
    [{ href: "https://site.test/meta", target: "_blank" }, { modifiers: ["Meta"] }, null],
    [{ href: "https://site.test/middle", target: "_blank" }, { button: "middle" }, null],
    [{ href: "https://site.test/cancelled", target: "_blank" }, { cancel: true }, null],
    [{ target: "_blank" }, {}, null],
    [{ href: "javascript:void 0", target: "_blank" }, {}, null],
  ];
  for (const [attributes, click, expected] of cases) {
    const before = (await calls(page, "plugin:opener|open_url")).length;
    await clickLink(page, attributes, click);
    const opened = (await calls(page, "plugin:opener|open_url")).slice(before);
    assert.deepEqual(opened, expected ? [{ url: expected }] : [], JSON.stringify([attributes, click]));
  }
});

test("links: relative addresses resolve against the page, file: is left alone", async (t) => {
  const page = await t.open({ path: "/about" });
  await clickLink(page, { href: "/docs", target: "_blank" });
  await clickLink(page, { href: "file:///etc/hosts", target: "_blank" });
  assert.deepEqual(await calls(page, "plugin:opener|open_url"), [{ url: `${t.origin}/docs` }]);
});

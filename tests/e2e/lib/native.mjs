// Native calls made from inside a page over the page's own QWebChannel.
// A second channel on the same transport would take its messages away from
// the page, so the test finds the page's channel object in the heap and adds
// its own listeners to the page's "bridge" object. Its call ids start far
// above the page's, and the page ignores replies to ids it did not send.
import { waitFor } from "./harness.mjs";

const FIRST_ID = 1_000_000;

export async function attachNative(page) {
  // The page opens its channel on its first native call (the generator view
  // and the About view make one as they start).
  const channels = await waitFor("the page's QWebChannel", async () => {
    const proto = await page.evaluateHandle(() => window.QWebChannel?.prototype);
    if (!(await proto.jsonValue())) return null;
    const found = await page.queryObjects(proto);
    const count = await page.evaluate((list) => list.filter((c) => c.objects?.bridge).length, found);
    return count > 0 && found;
  }, { timeout: 15_000, interval: 100 });

  await page.evaluate(
    (list, firstId) => {
      if (window.__e2eNative) return;
      const bridge = list.find((c) => c.objects?.bridge).objects.bridge;
      const pending = new Map();
      let nextId = firstId;
      const events = [];
      const decode = (json) => {
        try {
          return JSON.parse(json);
        } catch {
          return json;
        }
      };
      bridge.reply.connect((id, ok, json, detail) => {
        const settle = pending.get(id);
        if (!settle) return;
        pending.delete(id);
        const said = decode(detail);
        settle(said === null || said === undefined ? { ok, value: decode(json) } : { ok, value: decode(json), detail: said });
      });
      bridge.event.connect((name, json) => events.push({ name, payload: decode(json) }));
      window.__e2eNative = {
        events,
        call(command, argsText) {
          return new Promise((settle) => {
            const id = nextId++;
            pending.set(id, settle);
            bridge.invoke(id, command, argsText);
          });
        },
      };
    },
    channels,
    FIRST_ID,
  );

  return {
    /** Resolves to { ok, value } and, when the reply has one, detail: ok false is a rejection, value its reason. */
    call: (command, args = {}) =>
      page.evaluate((c, a) => window.__e2eNative.call(c, a), command, JSON.stringify(args)),
    /**
     * Milliseconds a call takes inside the page, from the call to its answer:
     * the page's own round trip through the bridge, without the DevTools hop.
     */
    roundTrip: (command, args = {}) =>
      page.evaluate(async (c, a) => {
        const began = performance.now();
        await window.__e2eNative.call(c, a);
        return performance.now() - began;
      }, command, JSON.stringify(args)),
    /** The same with the arguments' text as given, JSON or not. */
    callRaw: (command, argsText) =>
      page.evaluate((c, a) => window.__e2eNative.call(c, a), command, argsText),
    /** Events delivered to this page since attaching: [{ name, payload }]. */
    events: () => page.evaluate(() => window.__e2eNative.events.slice()),
  };
}

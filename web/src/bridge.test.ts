import { describe, expect, it } from "vitest";
import { connectQtChannel, createBridge, NativeFailure, NO_BRIDGE_MESSAGE, type NativeBridge } from "./bridge";

type Callback = (...args: never[]) => void;

/** A native object that records calls and answers when told to. */
function fakeNative() {
  const replies: Callback[] = [];
  const events: Callback[] = [];
  const calls: Array<{ id: number; command: string; args: unknown }> = [];
  const native: NativeBridge = {
    invoke(id, command, argsJson) {
      calls.push({ id, command, args: JSON.parse(argsJson) });
    },
    reply: { connect: (fn) => void replies.push(fn) },
    event: { connect: (fn) => void events.push(fn) },
  };
  const reply = (id: number, ok: boolean, json: string, detail?: string) =>
    replies.forEach((fn) => (fn as (i: number, o: boolean, j: string, d?: string) => void)(id, ok, json, detail));
  const emit = (name: string, json: string) =>
    events.forEach((fn) => (fn as (n: string, j: string) => void)(name, json));
  return { native, calls, reply, emit };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("invoke", () => {
  it.each([
    ["a text answer", true, '"Successfully generated 3 danmaku items"', "Successfully generated 3 danmaku items"],
    ["a null answer", true, "null", null],
    ["an object answer", true, '{"status":200,"body":"[]"}', { status: 200, body: "[]" }],
    [
      "an error text",
      false,
      '"Invalid configuration: Output path is required"',
      "Invalid configuration: Output path is required",
    ],
    ["an answer that is not JSON", false, "raw failure", "raw failure"],
  ])("settles with %s", async (_name, ok, json, expected) => {
    const fake = fakeNative();
    const bridge = createBridge(() => Promise.resolve(fake.native));
    const call = bridge.invoke("cmd", { a: 1 });
    await flush();
    expect(fake.calls).toEqual([{ id: 1, command: "cmd", args: { a: 1 } }]);
    fake.reply(1, ok, json);
    if (ok) await expect(call).resolves.toEqual(expected);
    else await expect(call).rejects.toEqual(expected);
  });

  it.each([
    ["a success with its counts", true, '{"titles":3}', { titles: 3 }],
    ["a success from a side that sends no detail", true, undefined, null],
    ["a refusal with its field", false, '{"kind":"json","field":"fps"}', { kind: "json", field: "fps" }],
    ["a refusal without detail", false, "null", null],
  ])("invokeDetailed settles with %s beside the value", async (_name, ok, detailJson, detail) => {
    const fake = fakeNative();
    const bridge = createBridge(() => Promise.resolve(fake.native));
    const plain = bridge.invoke("cmd");
    const detailed = bridge.invokeDetailed("cmd");
    await flush();
    fake.reply(1, ok, '"text"', detailJson);
    fake.reply(2, ok, '"text"', detailJson);
    if (ok) {
      await expect(plain).resolves.toBe("text");
      await expect(detailed).resolves.toEqual({ value: "text", detail });
    } else {
      // A plain call rejects with the value alone, as it always has.
      await expect(plain).rejects.toBe("text");
      const failure = await detailed.catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(NativeFailure);
      expect(failure).toMatchObject({ value: "text", detail, message: "text" });
    }
  });

  it("matches replies to calls by id, in any order, and ignores unknown ids", async () => {
    const fake = fakeNative();
    const bridge = createBridge(() => Promise.resolve(fake.native));
    const first = bridge.invoke("one");
    const second = bridge.invoke("two");
    await flush();
    expect(fake.calls.map((c) => [c.id, c.command, c.args])).toEqual([
      [1, "one", {}],
      [2, "two", {}],
    ]);
    fake.reply(99, true, '"stray"');
    fake.reply(2, true, '"b"');
    fake.reply(1, false, '"a"');
    await expect(second).resolves.toBe("b");
    await expect(first).rejects.toBe("a");
  });

  it("opens the channel once", async () => {
    const fake = fakeNative();
    let opened = 0;
    const bridge = createBridge(() => {
      opened++;
      return Promise.resolve(fake.native);
    });
    bridge.invoke("a").catch(() => {});
    bridge.invoke("b").catch(() => {});
    await flush();
    expect(opened).toBe(1);
    expect(fake.calls).toHaveLength(2);
  });

  it("rejects with a clear text outside the native window, and tries again on the next call", async () => {
    let opened = 0;
    const bridge = createBridge(() => {
      opened++;
      return connectQtChannel({});
    });
    await expect(bridge.invoke("get_app_version")).rejects.toThrow(NO_BRIDGE_MESSAGE);
    await expect(bridge.invoke("get_app_version")).rejects.toThrow(NO_BRIDGE_MESSAGE);
    expect(opened).toBe(2);
  });
});

describe("connectQtChannel", () => {
  it.each([
    ["no qt object", { QWebChannel: class {} }],
    ["no transport", { qt: {}, QWebChannel: class {} }],
    ["no QWebChannel", { qt: { webChannelTransport: {} } }],
  ])("rejects with %s", async (_name, scope) => {
    await expect(connectQtChannel(scope)).rejects.toThrow(NO_BRIDGE_MESSAGE);
  });

  it("hands over the object named bridge", async () => {
    const native = { name: "bridge" };
    const transport = {};
    let seen: unknown;
    class QWebChannel {
      constructor(t: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) {
        seen = t;
        ready({ objects: { bridge: native } });
      }
    }
    await expect(connectQtChannel({ qt: { webChannelTransport: transport }, QWebChannel })).resolves.toBe(native);
    expect(seen).toBe(transport);
  });
});

describe("listen", () => {
  it("asks the shell, delivers only its own event's decoded payloads, and unlistens with the answered id", async () => {
    const fake = fakeNative();
    const bridge = createBridge(() => Promise.resolve(fake.native));
    const seen: unknown[] = [];
    const subscribing = bridge.listen("update-result", (payload) => seen.push(payload));
    await flush();
    expect(fake.calls[0]).toEqual({ id: 1, command: "plugin:event|listen", args: { event: "update-result" } });
    fake.reply(1, true, "17");
    const unlisten = await subscribing;

    fake.emit("update-result", '"UP_TO_DATE"');
    fake.emit("other-event", '"ignored"');
    fake.emit("update-result", '"ERROR|x"');
    expect(seen).toEqual(["UP_TO_DATE", "ERROR|x"]);

    unlisten();
    unlisten();
    await flush();
    expect(fake.calls.slice(1)).toEqual([
      { id: 2, command: "plugin:event|unlisten", args: { event: "update-result", id: 17 } },
    ]);
    fake.emit("update-result", '"UP_TO_DATE"');
    expect(seen).toHaveLength(2);
  });

  it("rejects when the shell refuses the subscription", async () => {
    const fake = fakeNative();
    const bridge = createBridge(() => Promise.resolve(fake.native));
    const subscribing = bridge.listen("update-result", () => {});
    await flush();
    fake.reply(1, false, '"event.listen not allowed"');
    await expect(subscribing).rejects.toBe("event.listen not allowed");
  });
});

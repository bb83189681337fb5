// Injected before the page's scripts: a stand-in for Qt's QWebChannel and
// the native "bridge" object. It records every call and answers from
// scripted queues (window.__fake.script) or the defaults below.
(() => {
  const signal = () => {
    const callbacks = [];
    return { connect: (fn) => callbacks.push(fn), fire: (...args) => callbacks.forEach((fn) => fn(...args)) };
  };
  const ok = (value) => ({ ok: true, value });
  const http = (status, body) => ok({ status, statusText: "", headers: {}, body });
  let listenIds = 100;
  // One scrolling, one top and one unmeasured title over two seconds at 50 fps.
  const SMALL_SCENE = {
    frame: [1920, 1080],
    rate: 50,
    frames: 100,
    outline: true,
    font: "sans-serif",
    titles: [
      {
        text: "前方高能",
        start: 0,
        duration: 100,
        size: 64,
        colour: "#ffffff",
        kind: "scroll",
        pan: [0.6, -0.6],
        tilt: 0.3,
        width: 256,
        height: 70,
        track: 0,
      },
      {
        text: "置顶",
        start: 20,
        duration: 60,
        size: 50,
        colour: "#ff8000",
        kind: "top",
        pan: [0, 0],
        tilt: 0.42,
        width: 100,
        height: 55,
        track: 1,
      },
      {
        text: "random",
        start: 40,
        duration: 50,
        size: 54,
        colour: "#80c0ff",
        kind: "scroll",
        pan: [0.6, -0.55],
        tilt: -0.2,
        width: 0,
        height: 0,
        track: 2,
      },
    ],
    counts: { placed: 3, dropped: 0, delayed: 0 },
    tracks: 3,
  };
  const defaults = {
    "plugin:event|listen": () => ok(++listenIds),
    "plugin:event|unlisten": () => ok(null),
    "plugin:dialog|save": () => ok(null),
    "plugin:opener|open_url": () => ok(null),
    "plugin:http|fetch": (args) =>
      args.url.endsWith("/api/products")
        ? http(
            200,
            JSON.stringify([
              { titleEn: "Other", id: 1 },
              { titleEn: "Ribbonfall", id: 12 },
            ]),
          )
        : http(201, '{"ok":true}'),
    "plugin:dialog|open": () => ok(null),
    generate_danmaku: () => ok("Successfully generated 200 danmaku items"),
    cancel_generation: () => ok(null),
    inspect_comments: () => ok({ format: "bilibili", counts: { read: 3, kept: 3, skipped: {}, filtered: {} } }),
    show_preview_window: () => ok(null),
    set_preview_request: () => ok(null),
    get_preview_request: () => ok(null),
    preview_danmaku: () => ok(window.__fakeScene ?? SMALL_SCENE),
    get_app_version: () => ok("0.1.0"),
    open_url: () => ok(null),
    load_form: () => ok({ form: null, unreadable: false }),
    save_form: () => ok(null),
  };
  const bridge = {
    reply: signal(),
    event: signal(),
    invoke(id, command, argsJson) {
      const args = JSON.parse(argsJson);
      fake.calls.push({ command, args, argsJson });
      const queue = fake.answers[command];
      let answer = queue && queue.length ? queue.shift() : defaults[command];
      if (typeof answer === "function") answer = answer(args);
      if (!answer) answer = { ok: false, value: `command ${command} not found` };
      if (answer.hold) {
        fake.held.push({ id, command });
        return;
      }
      const detail = JSON.stringify(answer.detail ?? null);
      setTimeout(() => bridge.reply.fire(id, answer.ok, JSON.stringify(answer.value), detail), 0);
    },
  };
  const fake = {
    calls: [],
    answers: window.__fakeAnswers ?? {},
    held: [],
    script(command, ...answers) {
      (fake.answers[command] ??= []).push(...answers);
    },
    release(command, ok, value, detail = null) {
      const at = fake.held.findIndex((held) => held.command === command);
      if (at < 0) throw new Error(`no held call of ${command}`);
      const [held] = fake.held.splice(at, 1);
      bridge.reply.fire(held.id, ok, JSON.stringify(value), JSON.stringify(detail));
    },
    emit(name, payload) {
      bridge.event.fire(name, JSON.stringify(payload));
    },
    callsOf(command) {
      return fake.calls.filter((call) => call.command === command);
    },
  };
  window.__fake = fake;
  window.qt = { webChannelTransport: { send() {}, onmessage: null } };
  window.QWebChannel = function QWebChannel(transport, ready) {
    if (transport !== window.qt.webChannelTransport) throw new Error("unexpected transport");
    this.objects = { bridge };
    setTimeout(() => ready(this), 0);
  };
})();

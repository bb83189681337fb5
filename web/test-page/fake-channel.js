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
    generate_danmaku: () => ok("Successfully generated 200 danmaku items"),
    get_app_version: () => ok("0.1.0"),
    open_url: () => ok(null),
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
      setTimeout(() => bridge.reply.fire(id, answer.ok, JSON.stringify(answer.value)), 0);
    },
  };
  const fake = {
    calls: [],
    answers: window.__fakeAnswers ?? {},
    held: [],
    script(command, ...answers) {
      (fake.answers[command] ??= []).push(...answers);
    },
    release(command, ok, value) {
      const at = fake.held.findIndex((held) => held.command === command);
      if (at < 0) throw new Error(`no held call of ${command}`);
      const [held] = fake.held.splice(at, 1);
      bridge.reply.fire(held.id, ok, JSON.stringify(value));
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

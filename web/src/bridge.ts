// The page's only way to the native side: a QWebChannel object named
// "bridge" with invoke(id, command, argsJson), and the signals
// reply(id, ok, resultJson, detailJson) and event(name, payloadJson). A
// reply's detail is what its value says as data (a failure's kind, field,
// file and line; a success's counts), for the page to word itself.
import type { FeedbackAnswer, FeedbackRequest } from "./lib/feedback";

interface Signal<A extends unknown[]> {
  connect(callback: (...args: A) => void): void;
}

export interface NativeBridge {
  invoke(id: number, command: string, argsJson: string): void;
  reply: Signal<[id: number, ok: boolean, resultJson: string, detailJson?: string]>;
  event: Signal<[name: string, payloadJson: string]>;
}

interface QtGlobals {
  qt?: { webChannelTransport?: unknown };
  QWebChannel?: new (transport: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) => unknown;
}

export const NO_BRIDGE_MESSAGE = "The native bridge is not available: this page must run inside the Ribbonfall window";

/** Opens the channel of the hosting window; rejects when there is none. */
export function connectQtChannel(scope: QtGlobals = globalThis as QtGlobals): Promise<NativeBridge> {
  return new Promise((resolve, reject) => {
    const transport = scope.qt?.webChannelTransport;
    if (typeof scope.QWebChannel !== "function" || !transport) {
      reject(new Error(NO_BRIDGE_MESSAGE));
      return;
    }
    new scope.QWebChannel(transport, (channel) => {
      const bridge = channel.objects.bridge as NativeBridge | undefined;
      if (bridge) resolve(bridge);
      else reject(new Error(NO_BRIDGE_MESSAGE));
    });
  });
}

function decode(json: string): unknown {
  try {
    return JSON.parse(json);
  } catch {
    return json;
  }
}

export type Unlisten = () => void;

/** A native answer with its detail (null when the reply has none). */
export interface Detailed<T> {
  value: T;
  detail: unknown;
}

/** The rejection of `invokeDetailed`: the value a plain call rejects with, and the detail beside it. */
export class NativeFailure extends Error {
  readonly value: unknown;
  readonly detail: unknown;
  constructor(value: unknown, detail: unknown) {
    super(typeof value === "string" ? value : "native call failed");
    this.name = "NativeFailure";
    this.value = value;
    this.detail = detail;
  }
}

// Function-valued members: the methods are plain closures and are handed out unbound.
export interface Bridge {
  invoke: <T>(command: string, args?: Record<string, unknown>) => Promise<T>;
  /** As invoke, with the reply's detail: resolves with both, rejects with a NativeFailure. */
  invokeDetailed: <T>(command: string, args?: Record<string, unknown>) => Promise<Detailed<T>>;
  listen: <T>(event: string, handler: (payload: T) => void) => Promise<Unlisten>;
}

/**
 * Calls and events over a native bridge. The channel is opened on the first
 * call; a failed opening is not kept, so each call reports it.
 */
export function createBridge(open: () => Promise<NativeBridge>): Bridge {
  let channel: Promise<NativeBridge> | null = null;
  let nextId = 1;
  type Settle = (ok: boolean, value: unknown, detail: unknown) => void;
  const pending = new Map<number, Settle>();
  const listeners: Array<{ event: string; handler: (payload: unknown) => void }> = [];

  function connect(): Promise<NativeBridge> {
    if (!channel) {
      channel = open().then(
        (native) => {
          native.reply.connect((id, ok, resultJson, detailJson) => {
            const settle = pending.get(id);
            if (!settle) return;
            pending.delete(id);
            settle(ok, decode(resultJson), typeof detailJson === "string" ? decode(detailJson) : null);
          });
          native.event.connect((name, payloadJson) => {
            const payload = decode(payloadJson);
            for (const listener of [...listeners]) {
              if (listener.event === name) listener.handler(payload);
            }
          });
          return native;
        },
        (reason) => {
          channel = null;
          throw reason;
        },
      );
    }
    return channel;
  }

  async function call(command: string, args: Record<string, unknown>, settle: Settle): Promise<void> {
    const native = await connect();
    const id = nextId++;
    pending.set(id, settle);
    try {
      native.invoke(id, command, JSON.stringify(args));
    } catch (error) {
      pending.delete(id);
      throw error;
    }
  }

  function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      call(command, args, (ok, value) => (ok ? resolve(value as T) : reject(value))).catch(reject);
    });
  }

  function invokeDetailed<T>(command: string, args: Record<string, unknown> = {}): Promise<Detailed<T>> {
    return new Promise<Detailed<T>>((resolve, reject) => {
      call(command, args, (ok, value, detail) =>
        ok ? resolve({ value: value as T, detail }) : reject(new NativeFailure(value, detail)),
      ).catch(reject);
    });
  }

  async function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
    const id = await invoke<unknown>("plugin:event|listen", { event });
    const listener = { event, handler: handler as (payload: unknown) => void };
    listeners.push(listener);
    let done = false;
    return () => {
      if (done) return;
      done = true;
      const at = listeners.indexOf(listener);
      if (at >= 0) listeners.splice(at, 1);
      invoke("plugin:event|unlisten", { event, id }).catch(() => {});
    };
  }

  return { invoke, invokeDetailed, listen };
}

const bridge = createBridge(() => connectQtChannel());

export const invoke = bridge.invoke;
export const invokeDetailed = bridge.invokeDetailed;
export const listen = bridge.listen;

export interface SaveDialogOptions {
  filters: Array<{ name: string; extensions: string[] }>;
  defaultPath?: string;
  /** The dialog's title; the timeline's own when left out. */
  title?: string;
  /** A folder is asked for, not a file. */
  directory?: boolean;
}

/** The native save dialog: the chosen path, or null when cancelled. */
export function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}

/** Feedback posted to the vendor service by the native side, with the product id it looks up there. */
export function sendFeedback(feedback: FeedbackRequest): Promise<FeedbackAnswer> {
  return invoke<FeedbackAnswer>("send_feedback", { feedback });
}

/** Opens an address with the system's default handler. */
export function openExternal(url: string): Promise<void> {
  return invoke<void>("plugin:opener|open_url", { url });
}

export interface OpenDialogOptions {
  filters: Array<{ name: string; extensions: string[] }>;
}

/** The native open-file dialog, which takes several files: the chosen paths, or null when cancelled. */
export function openDialog(options: OpenDialogOptions): Promise<string[] | null> {
  return invoke<string[] | null>("plugin:dialog|open", { options });
}

/**
 * A command's answer that may arrive as `{href}`: the native side hands a large
 * answer over as a download from the program's own origin (read with a
 * same-origin request: fetch() cannot read the program's scheme) instead of
 * through the channel, which would carry it escaped inside another JSON text.
 * A refusal is a NativeFailure, with its detail.
 */
export async function invokeLarge<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  const { value: answer } = await invokeDetailed<unknown>(command, args);
  const href = typeof answer === "object" && answer !== null ? (answer as { href?: unknown }).href : undefined;
  if (typeof href !== "string") return answer as T;
  return new Promise<T>((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open("GET", href);
    request.responseType = "json";
    request.onload = () => {
      // A scheme of the program's own may answer status 0 for success, as file: does.
      const ok = request.status === 200 || request.status === 0;
      if (ok && request.response !== null) resolve(request.response as T);
      else reject(new Error(`无法读取程序的回答（${command}，状态 ${request.status}）`));
    };
    request.onerror = () => reject(new Error(`无法读取程序的回答（${command}）`));
    request.send();
  });
}

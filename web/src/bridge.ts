// The page's only way to the native side: a QWebChannel object named
// "bridge" with invoke(id, command, argsJson), and the signals
// reply(id, ok, resultJson) and event(name, payloadJson).
import type { FeedbackAnswer, FeedbackRequest } from "./lib/feedback";

interface Signal<A extends unknown[]> {
  connect(callback: (...args: A) => void): void;
}

export interface NativeBridge {
  invoke(id: number, command: string, argsJson: string): void;
  reply: Signal<[id: number, ok: boolean, resultJson: string]>;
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

// Function-valued members: the methods are plain closures and are handed out unbound.
export interface Bridge {
  invoke: <T>(command: string, args?: Record<string, unknown>) => Promise<T>;
  listen: <T>(event: string, handler: (payload: T) => void) => Promise<Unlisten>;
}

/**
 * Calls and events over a native bridge. The channel is opened on the first
 * call; a failed opening is not kept, so each call reports it.
 */
export function createBridge(open: () => Promise<NativeBridge>): Bridge {
  let channel: Promise<NativeBridge> | null = null;
  let nextId = 1;
  const pending = new Map<number, { resolve: (value: unknown) => void; reject: (reason: unknown) => void }>();
  const listeners: Array<{ event: string; handler: (payload: unknown) => void }> = [];

  function connect(): Promise<NativeBridge> {
    if (!channel) {
      channel = open().then(
        (native) => {
          native.reply.connect((id, ok, resultJson) => {
            const call = pending.get(id);
            if (!call) return;
            pending.delete(id);
            const value = decode(resultJson);
            if (ok) call.resolve(value);
            else call.reject(value);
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

  async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    const native = await connect();
    const id = nextId++;
    return new Promise<T>((resolve, reject) => {
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
      try {
        native.invoke(id, command, JSON.stringify(args));
      } catch (error) {
        pending.delete(id);
        reject(error);
      }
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

  return { invoke, listen };
}

const bridge = createBridge(() => connectQtChannel());

export const invoke = bridge.invoke;
export const listen = bridge.listen;

export interface SaveDialogOptions {
  filters: Array<{ name: string; extensions: string[] }>;
  defaultPath?: string;
  /** The dialog's title; the timeline's own when left out. */
  title?: string;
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
 */
export async function invokeLarge<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  const answer = await invoke<unknown>(command, args);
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
      else reject(new Error(`${command}: the answer could not be read (${request.status})`));
    };
    request.onerror = () => reject(new Error(`${command}: the answer could not be read`));
    request.send();
  });
}

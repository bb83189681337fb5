import { useEffect, useRef, useState } from "preact/hooks";
import { invoke, invokeLarge, listen, NativeFailure, type Unlisten } from "../bridge";
import { displayText } from "../lib/errors";
import { type Limits, parseLimits } from "../lib/limits";
import { failureSentence, parseFailure } from "../lib/outcomes";
import { parseScene, type Scene, sceneSummary, textScaleOf } from "../lib/preview";
import type { PreviewStore } from "./previewStore";

export const WAITING_TEXT = "等待主窗口的设置…";
export const LOADING_TEXT = "正在生成预览…";
export const FAILED_PREFIX = "❌ 预览失败: ";

export interface Shown {
  scene: Scene;
  textScale: number;
}

export interface Status {
  text: string;
  error: boolean;
  /** The engine's text behind a failure the page worded. */
  original?: string;
}

/** Said when the engine refuses a preview without saying why as data. */
export const NO_REASON = "无法生成预览";

/** The status of a refused preview: the page's sentence, the engine's text behind it. */
export function previewFailure(error: unknown, limits: Limits): Status {
  if (error instanceof NativeFailure) {
    const failure = parseFailure(error.detail);
    return {
      text: FAILED_PREFIX + (failure ? failureSentence(failure, limits) : NO_REASON),
      error: true,
      original: displayText(error.value),
    };
  }
  // The page's own failures (an answer that could not be fetched) are its own words.
  return { text: FAILED_PREFIX + displayText(error), error: true };
}

/**
 * The scene of the main window's request: asked for once the window opens
 * and again on every "preview-request" event. Each request replaces the last;
 * only the latest answer is shown.
 */
export function useSceneRequest(store: PreviewStore) {
  const [shown, setShown] = useState<Shown | null>(null);
  const [status, setStatus] = useState<Status>({ text: WAITING_TEXT, error: false });
  const failed = (reason: string) => setStatus({ text: FAILED_PREFIX + reason, error: true });
  // The engine's limits, for a refused field's allowed range.
  const limits = useRef<Limits>(new Map());
  useEffect(() => {
    invoke<unknown>("request_limits").then(
      (answer) => (limits.current = parseLimits(answer)),
      (error) => console.warn("request_limits failed:", error),
    );
  }, []);

  const requestRun = useRef(0);
  const load = useRef((config: unknown) => {
    if (typeof config !== "object" || config === null) return;
    const run = ++requestRun.current;
    setStatus({ text: LOADING_TEXT, error: false });
    invokeLarge<unknown>("preview_danmaku", { config }).then(
      (answer) => {
        if (run !== requestRun.current) return;
        const parsed = parseScene(answer);
        if (typeof parsed === "string") return failed(parsed);
        store.sceneAnswered();
        setShown({ scene: parsed, textScale: textScaleOf(config) });
        setStatus({ text: sceneSummary(parsed), error: false });
      },
      (error) => {
        if (run === requestRun.current) setStatus(previewFailure(error, limits.current));
      },
    );
  });

  useEffect(() => {
    let unlisten: Unlisten | null = null;
    let gone = false;
    listen<unknown>("preview-request", (payload) => {
      const config = typeof payload === "object" && payload !== null ? (payload as { config?: unknown }).config : null;
      load.current(config);
    }).then(
      (stop) => {
        if (gone) stop();
        else unlisten = stop;
      },
      (error) => console.warn("preview-request subscription failed:", error),
    );
    // The request set before this window opened; an event that came first is newer.
    invoke<unknown>("get_preview_request").then(
      (config) => {
        if (requestRun.current === 0) load.current(config);
      },
      (error) => console.warn("get_preview_request failed:", error),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  return { shown, status, setStatus };
}

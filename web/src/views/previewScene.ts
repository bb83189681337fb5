import { useEffect, useRef, useState } from "preact/hooks";
import { invoke, invokeLarge, listen, type Unlisten } from "../bridge";
import { displayText } from "../lib/errors";
import { withFieldLabel } from "../lib/limits";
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
}

/**
 * The scene of the main window's request: asked for once the window opens
 * and again on every "preview-request" event. Each request replaces the last;
 * only the latest answer is shown.
 */
export function useSceneRequest(store: PreviewStore) {
  const [shown, setShown] = useState<Shown | null>(null);
  const [status, setStatus] = useState<Status>({ text: WAITING_TEXT, error: false });
  const failed = (reason: string) => setStatus({ text: FAILED_PREFIX + withFieldLabel(reason), error: true });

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
        if (run === requestRun.current) failed(displayText(error));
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

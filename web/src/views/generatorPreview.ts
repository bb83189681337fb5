/**
 * The preview window and the scene count follow the form: every settled
 * change is handed to the native side, and the titles a layout leaves out
 * are counted before anything is written.
 */
import { useRef, useState } from "preact/hooks";
import { invoke, invokeLarge } from "../bridge";
import type { GenerationRequest } from "../lib/config";
import { shownMode } from "../lib/layout";
import { dropWarning, type PlacementCounts, sceneCounts, tracksWarning } from "../lib/warnings";
import type { GeneratorForm } from "./generatorStore";
import { useSettled } from "./nativeHooks";

/** The warning lines of the scene counted for a request (its JSON without a path). */
export type SceneCheck = { json: string; lines: string[] } | null;

/** The warning lines for a layout's counts (tracks only where the output has them). */
export function countWarnings(counts: (PlacementCounts & { tracks?: number }) | null): string[] {
  if (!counts) return [];
  return [dropWarning(counts), counts.tracks === undefined ? null : tracksWarning(counts.tracks)].filter(
    (line): line is string => line !== null,
  );
}

export interface PreviewSync {
  /** The request the preview shows, as JSON without a path. */
  previewJson: string;
  sceneCheck: SceneCheck;
  openPreview: () => Promise<void>;
}

export function usePreviewSync(form: GeneratorForm): PreviewSync {
  const latest = useRef(form);
  latest.current = form;
  const [sceneCheck, setSceneCheck] = useState<SceneCheck>(null);

  const previewJson = JSON.stringify(form.requestNow(""));
  const sentPreview = useRef<string | null>(null);
  const sendPreview = (json: string) => {
    sentPreview.current = json;
    invoke("set_preview_request", { config: JSON.parse(json) as GenerationRequest }).catch((error) =>
      console.warn("set_preview_request failed:", error),
    );
  };
  useSettled(previewJson, (json) => {
    if (json !== sentPreview.current) sendPreview(json);
  });

  // Only a layout that can leave titles out (lanes, or an import) is counted:
  // the random spray places every comment, and a million of them would keep
  // the pool busy for nothing.
  const sceneRun = useRef(0);
  const counted = form.ready && (form.imported || shownMode(form.layout, form.imported) === "lanes");
  useSettled(counted ? previewJson : "", (json) => {
    const run = ++sceneRun.current;
    if (json === "") return;
    invokeLarge<unknown>("preview_danmaku", { config: JSON.parse(json) as unknown }).then(
      (answer) => {
        if (run === sceneRun.current) setSceneCheck({ json, lines: countWarnings(sceneCounts(answer)) });
      },
      () => {
        // A request the engine refuses shows its error on the buttons; nothing to count.
        if (run === sceneRun.current) setSceneCheck({ json, lines: [] });
      },
    );
  });

  const openPreview = async () => {
    try {
      await invoke("show_preview_window");
    } catch (error) {
      console.warn("show_preview_window failed:", error);
      return;
    }
    sendPreview(JSON.stringify(latest.current.requestNow("")));
  };

  return { previewJson, sceneCheck, openPreview };
}

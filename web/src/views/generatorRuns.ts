/**
 * The long runs: a timeline or an overlay video written for the form's
 * request after the save dialog, with progress, cancelling, the summary and
 * the warnings of what was written.
 */
import { useRef, useState } from "preact/hooks";
import { invoke, saveDialog } from "../bridge";
import { CANCELLED_MESSAGE, ERROR_PREFIX, NO_FILE_MESSAGE, NO_TEXT_MESSAGE, SUCCESS_PREFIX } from "../lib/config";
import { displayText } from "../lib/errors";
import { defaultFileName } from "../lib/filename";
import { importedFileName } from "../lib/importer";
import { withFieldLabel } from "../lib/limits";
import { parseSummary, progressFraction, type RunSummary, summaryText } from "../lib/run";
import { timelineDialogOptions, timelineFormat, withTimelineFormat } from "../lib/targets";
import { type VideoFormat, videoDialogOptions, videoFormat } from "../lib/video";
import type { GeneratorForm } from "./generatorStore";
import { useNativeEvent } from "./nativeHooks";
import { countWarnings, type SceneCheck } from "./generatorPreview";

/** The folder part of a chosen file's path ("" for a bare name). */
function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash > 0 ? path.slice(0, slash) : slash === 0 ? "/" : "";
}

/**
 * The save dialog for a run's target: with an import the file is offered
 * beside the (first) comment file, under its name. The chosen path, or null.
 */
async function chooseTarget(form: GeneratorForm, video: VideoFormat | null): Promise<string | null> {
  const firstFile = form.importForm.paths[0] ?? "";
  const importFolder = form.imported ? folderOf(firstFile) : "";
  const timelineName = form.imported
    ? (importFolder === "" ? "" : `${importFolder.replace(/\/$/, "")}/`) + importedFileName(firstFile)
    : defaultFileName(form.config.level3_texts);
  let path: string | null;
  try {
    path = await saveDialog(
      video
        ? videoDialogOptions(timelineName, videoFormat(video))
        : timelineDialogOptions(timelineName, timelineFormat(form.timelineFormatId)),
    );
  } catch (error) {
    console.warn("save dialog failed:", error);
    return null;
  }
  return typeof path === "string" && path !== "" ? path : null;
}

export interface LongRuns {
  busy: boolean;
  progress: number;
  cancelling: boolean;
  summary: string | null;
  /** What the last run left: its warnings, the written path, and the request it ran (JSON without a path). */
  runWarnings: string[];
  written: string | null;
  ranJson: string | null;
  /** Asks for the target, then writes the timeline, or the overlay video in `video`. */
  run: (video: VideoFormat | null) => Promise<void>;
  cancel: () => void;
}

export function useLongRuns(form: GeneratorForm, sceneCheck: SceneCheck, setResult: (text: string) => void): LongRuns {
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState(0);
  const [cancelling, setCancelling] = useState(false);
  const [summary, setSummary] = useState<string | null>(null);
  const [runWarnings, setRunWarnings] = useState<string[]>([]);
  const [written, setWritten] = useState<string | null>(null);
  const [ranJson, setRanJson] = useState<string | null>(null);
  // A generation copies the request when the path comes back, so it must see the latest form.
  const latest = useRef({ form, sceneCheck });
  latest.current = { form, sceneCheck };
  const running = useRef<{ summary: RunSummary | null } | null>(null);

  useNativeEvent("generate-progress", (payload) => {
    const fraction = progressFraction(payload);
    if (running.current && fraction !== null) setProgress(fraction);
  });
  // Sent just before the answer of a successful run.
  useNativeEvent("generate-summary", (payload) => {
    if (running.current) running.current.summary = parseSummary(payload);
  });

  const start = (requestJson: string) => {
    const state = { summary: null as RunSummary | null };
    running.current = state;
    setBusy(true);
    setProgress(0);
    setCancelling(false);
    setResult("");
    setSummary(null);
    setRunWarnings([]);
    setWritten(null);
    setRanJson(requestJson);
    return state;
  };

  const run = async (video: VideoFormat | null) => {
    const asked = latest.current.form;
    if (!asked.ready) {
      setResult(asked.imported ? NO_FILE_MESSAGE : NO_TEXT_MESSAGE);
      return;
    }
    const path = await chooseTarget(asked, video);
    if (path === null) return;
    const now = latest.current.form;
    const request = now.requestNow(path);
    const requestJson = JSON.stringify(now.requestNow(""));
    const state = start(requestJson);
    try {
      const answer = video
        ? await invoke<unknown>("render_video", { config: request, format: video })
        : await invoke<unknown>("generate_danmaku", { config: withTimelineFormat(request, asked.timelineFormatId) });
      setResult(SUCCESS_PREFIX + displayText(answer));
      setSummary(state.summary ? summaryText(state.summary, request.import !== undefined) : null);
      setWritten(path);
      // A video has no summary of its own: its titles are the preview's scene of the same request.
      const scene = latest.current.sceneCheck;
      setRunWarnings(
        state.summary ? countWarnings(state.summary) : scene && scene.json === requestJson ? scene.lines : [],
      );
    } catch (error) {
      const text = displayText(error);
      setResult(text === CANCELLED_MESSAGE ? CANCELLED_MESSAGE : ERROR_PREFIX + withFieldLabel(text));
    } finally {
      running.current = null;
      setBusy(false);
    }
  };

  const cancel = () => {
    setCancelling(true);
    invoke("cancel_generation").catch((error) => {
      console.warn("cancel_generation failed:", error);
      setCancelling(false);
    });
  };

  return { busy, progress, cancelling, summary, runWarnings, written, ranJson, run, cancel };
}

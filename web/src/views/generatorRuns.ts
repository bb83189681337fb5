/**
 * The long runs: a timeline or an overlay video written for the form's
 * request after the save dialog, with progress, cancelling, the summary and
 * the warnings of what was written.
 */
import { useRef, useState } from "preact/hooks";
import { invoke, invokeDetailed, NativeFailure, saveDialog } from "../bridge";
import { CANCELLED_MESSAGE, ERROR_PREFIX, NO_FILE_MESSAGE, NO_TEXT_MESSAGE, SUCCESS_PREFIX } from "../lib/config";
import { displayText } from "../lib/errors";
import { defaultFileName } from "../lib/filename";
import { importedFileName } from "../lib/importer";
import type { Limits } from "../lib/limits";
import {
  failureSentence,
  parseFailure,
  parseOutcome,
  summaryLine,
  timelineSentence,
  videoSentence,
} from "../lib/outcomes";
import { progressFraction } from "../lib/run";
import { timelineDialogOptions, timelineFormat, withTimelineFormat } from "../lib/targets";
import { type VideoFormat, videoDialogOptions, sequenceFolder, videoFormat } from "../lib/video";
import type { GeneratorForm } from "./generatorStore";
import { useNativeEvent } from "./nativeHooks";
import { countWarnings, type SceneCheck } from "./generatorPreview";
import { missingGlyphLine } from "./previewGlyphs";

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
  if (typeof path !== "string" || path === "") return null;
  // An image sequence goes in a folder of its own inside the one chosen.
  const format = video ? videoFormat(video) : null;
  return format?.extension === null ? sequenceFolder(path, timelineName, format) : path;
}

/** The result line: the message, the page's words under it, and the engine's text behind it. */
export interface Shown {
  message: string;
  explain?: string | null;
  original?: string | null;
}

/** A video that failed without words of the engine's. */
export const VIDEO_FAILED = "视频导出失败";

/** What a finished or refused run shows, from the command's answer and its detail. */
export function runResult(
  video: boolean,
  settled: { ok: true; value: unknown; detail: unknown } | { ok: false; error: unknown },
  limits: Limits,
): Shown {
  if (settled.ok) {
    const outcome = parseOutcome(settled.detail);
    if (video) return { message: outcome ? videoSentence(outcome) : `${SUCCESS_PREFIX}已导出透明视频` };
    return {
      message: SUCCESS_PREFIX + displayText(settled.value),
      explain: outcome ? timelineSentence(outcome) : null,
    };
  }
  const { error } = settled;
  const value = error instanceof NativeFailure ? error.value : error;
  const text = displayText(value);
  const failure = error instanceof NativeFailure ? parseFailure(error.detail) : null;
  if (failure?.kind === "cancelled" || (failure === null && text === CANCELLED_MESSAGE)) {
    return { message: CANCELLED_MESSAGE };
  }
  const sentence = failure ? failureSentence(failure, limits) : null;
  // A timeline's refusal is the engine's text as it always was, with the page's words beneath.
  if (!video) return { message: ERROR_PREFIX + text, explain: sentence };
  return { message: ERROR_PREFIX + (sentence ?? VIDEO_FAILED), original: text };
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

export function useLongRuns(
  form: GeneratorForm,
  sceneCheck: SceneCheck,
  limits: Limits,
  show: (shown: Shown) => void,
): LongRuns {
  const setResult = (message: string) => show({ message });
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
  const running = useRef<object | null>(null);

  useNativeEvent("generate-progress", (payload) => {
    const fraction = progressFraction(payload);
    if (running.current && fraction !== null) setProgress(fraction);
  });

  const start = (requestJson: string) => {
    const state = {};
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
    start(requestJson);
    try {
      const { value, detail } = video
        ? await invokeDetailed<unknown>("render_video", { config: request, format: video })
        : await invokeDetailed<unknown>("generate_danmaku", {
            config: withTimelineFormat(request, asked.timelineFormatId),
          });
      show(runResult(video !== null, { ok: true, value, detail }, limits));
      const outcome = parseOutcome(detail);
      setSummary(outcome ? summaryLine(outcome) : null);
      setWritten(path);
      // Without counts, the preview's scene of the same request says what the run left out.
      const scene = latest.current.sceneCheck;
      const counted = outcome ? countWarnings(outcome) : scene && scene.json === requestJson ? scene.lines : [];
      const glyphs = outcome?.missingGlyphs;
      const output = video ? "video" : outcome?.format === "ass" ? "subtitles" : "timeline";
      setRunWarnings(glyphs ? [...counted, missingGlyphLine(glyphs, output, asked.layout.font)] : counted);
    } catch (error) {
      show(runResult(video !== null, { ok: false, error }, limits));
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

import { useEffect, useRef, useState } from "preact/hooks";
import { invoke, invokeLarge, listen, openDialog, saveDialog, type Unlisten } from "../bridge";
import {
  CANCELLED_MESSAGE,
  type DanmakuConfig,
  ERROR_PREFIX,
  type GenerationRequest,
  hasAnyText,
  initialConfig,
  NO_FILE_MESSAGE,
  NO_TEXT_MESSAGE,
  requestFor,
  SUCCESS_PREFIX,
} from "../lib/config";
import { countPreview, level1Count, level2Count, level3Count, level3Hint, percentText } from "../lib/counters";
import { displayText } from "../lib/errors";
import { defaultFileName } from "../lib/filename";
import {
  type ImportForm,
  importedFileName,
  importRequest,
  initialImport,
  OPEN_FILTERS,
  parseInspect,
} from "../lib/importer";
import { initialLayout, type LayoutForm, layoutRequest, shownMode } from "../lib/layout";
import { FIELD_NAMES, limitMessage, type Limits, NO_LIMITS, parseLimits, withFieldLabel } from "../lib/limits";
import { readDecimal, readInteger } from "../lib/numbers";
import { parseSummary, progressFraction, type RunSummary, summaryText } from "../lib/run";
import { randomSeed, readSeed, rerolledSeed, MAX_SEED } from "../lib/seed";
import { splitLines } from "../lib/text";
import { tabAfterKey } from "../lib/tabs";
import { parseUpdateResult } from "../lib/update";
import { type TimelineFormat, timelineDialogOptions, timelineFormat, withTimelineFormat } from "../lib/targets";
import { VIDEO_FORMATS, type VideoFormat, videoDialogOptions, videoFormat } from "../lib/video";
import { dropWarning, type PlacementCounts, sceneCounts, tracksWarning } from "../lib/warnings";
import "./Generator.css";
import { ImportPanel, type Inspection } from "./ImportPanel";
import { type FontList, LayoutSection } from "./LayoutSection";
import { NumberField } from "./NumberField";
import { ResultLine, Warnings } from "./ResultLine";
import { RunProgress } from "./RunProgress";
import { TimelineFormatMenu } from "./TimelineFormatMenu";
import { UpdateNotice } from "./UpdateNotice";

type Level = 1 | 2 | 3;
const LEVELS: Level[] = [1, 2, 3];
const LIST_KEY = { 1: "level1_texts", 2: "level2_texts", 3: "level3_texts" } as const;

const TAB_TEXT: Record<Level, string> = {
  1: "1级弹幕 (出现1次)",
  2: "2级弹幕 (出现7次)",
  3: "3级弹幕 (剩余平分)",
};
const AREA_LABEL: Record<Level, string> = {
  1: "1级弹幕 (每行一条，每条出现1次):",
  2: "2级弹幕 (每行一条，每条出现7次):",
  3: "3级弹幕 (每行一条，剩余数量平均分配):",
};

// One panel shows the selected level; every tab controls it.
const TAB_PANEL_ID = "level-panel";
const tabId = (level: Level) => `level-tab-${level}`;

type Source = "lists" | "import";

interface Notice {
  version: string;
  url: string;
}

/** How long the form must stay still before the preview and the file check see it. */
const SETTLE_MS = 300;

/** Subscribes to a native event for the life of the view. */
function useNativeEvent(event: string, handler: (payload: unknown) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let unlisten: Unlisten | null = null;
    let gone = false;
    listen<unknown>(event, (payload) => latest.current(payload)).then(
      (stop) => {
        if (gone) stop();
        else unlisten = stop;
      },
      (error) => console.warn(`${event} subscription failed:`, error),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [event]);
}

/** The answer of a native call made once when the view opens; `fallback` until (or unless) it comes. */
function useNativeOnce<T>(command: string, parse: (answer: unknown) => T, fallback: T): T {
  const [value, setValue] = useState<T>(fallback);
  const read = useRef(parse);
  read.current = parse;
  useEffect(() => {
    let gone = false;
    invoke<unknown>(command).then(
      (answer) => {
        if (!gone) setValue(read.current(answer));
      },
      (error) => console.warn(`${command} failed:`, error),
    );
    return () => {
      gone = true;
    };
  }, [command]);
  return value;
}

function parseFonts(answer: unknown): FontList | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { families, stand_in: standIn } = answer as { families?: unknown; stand_in?: unknown };
  if (!Array.isArray(families) || typeof standIn !== "string") return null;
  return { families: families.filter((f): f is string => typeof f === "string"), standIn };
}

/** The folder part of a chosen file's path ("" for a bare name). */
function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash > 0 ? path.slice(0, slash) : slash === 0 ? "/" : "";
}

/** The warning lines of the scene counted for a request (its JSON without a path). */
type SceneCheck = { json: string; lines: string[] } | null;

/** The warning lines for a layout's counts. */
function countWarnings(counts: (PlacementCounts & { tracks: number }) | null): string[] {
  if (!counts) return [];
  return [dropWarning(counts), tracksWarning(counts.tracks)].filter((line): line is string => line !== null);
}

/** Runs `send` with the text once it has stayed the same for SETTLE_MS. */
function useSettled(text: string, send: (text: string) => void) {
  const latest = useRef(send);
  latest.current = send;
  useEffect(() => {
    const timer = setTimeout(() => latest.current(text), SETTLE_MS);
    return () => clearTimeout(timer);
  }, [text]);
}

export function Generator() {
  const [config, setConfig] = useState<DanmakuConfig>(initialConfig);
  const [tab, setTab] = useState<Level>(1);
  const [raw, setRaw] = useState<Record<Level, string>>({ 1: "", 2: "", 3: "" });
  const [source, setSource] = useState<Source>("lists");
  const [importForm, setImportForm] = useState<ImportForm>(initialImport);
  const [inspection, setInspection] = useState<Inspection | null>(null);
  const [layout, setLayout] = useState<LayoutForm>(initialLayout);
  const [seed, setSeed] = useState(() => randomSeed());
  // Each reroll makes a new seed field, which shows the new seed.
  const [rerolls, setRerolls] = useState(0);
  const [videoFormatId, setVideoFormatId] = useState<VideoFormat>("prores");
  const [timelineFormatId, setTimelineFormatId] = useState<TimelineFormat>("otio");
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState(0);
  const [cancelling, setCancelling] = useState(false);
  const [result, setResult] = useState("");
  const [summary, setSummary] = useState<string | null>(null);
  // What the last run left: its warnings, the written path, and the request it ran.
  const [runWarnings, setRunWarnings] = useState<string[]>([]);
  const [written, setWritten] = useState<string | null>(null);
  const [ranJson, setRanJson] = useState<string | null>(null);
  // The layout's counts for a request, from the preview's scene of it.
  const [sceneCheck, setSceneCheck] = useState<SceneCheck>(null);
  const limits = useNativeOnce<Limits>("request_limits", parseLimits, NO_LIMITS);
  const fonts = useNativeOnce<FontList | null>("list_font_families", parseFonts, null);
  const [notice, setNotice] = useState<Notice | null>(null);

  const update = (patch: Partial<DanmakuConfig>) => setConfig((current) => ({ ...current, ...patch }));
  const updateLayout = (patch: Partial<LayoutForm>) => setLayout((current) => ({ ...current, ...patch }));
  const updateImport = (patch: Partial<ImportForm>) => setImportForm((current) => ({ ...current, ...patch }));

  const imported = source === "import";
  const importObject = imported ? importRequest(importForm) : undefined;
  /** The request the form describes now, for a path (empty for the preview). */
  const requestNow = (path: string): GenerationRequest =>
    requestFor(config, path, { seed, layout: layoutRequest(layout, imported), import: importObject });
  const ready = imported ? importForm.paths.length > 0 : hasAnyText(config);

  // A generation copies the request when the path comes back, so it must see the latest form.
  const formNow = { requestNow, ready, imported, importForm, level3: config.level3_texts, sceneCheck };
  const latest = useRef(formNow);
  latest.current = formNow;
  const running = useRef<{ summary: RunSummary | null } | null>(null);

  useNativeEvent("update-result", (payload) => {
    const outcome = parseUpdateResult(payload);
    if (outcome.kind === "message") setResult(outcome.message);
    else if (outcome.kind === "notice") setNotice({ version: outcome.version, url: outcome.url });
  });
  useNativeEvent("generate-progress", (payload) => {
    const fraction = progressFraction(payload);
    if (running.current && fraction !== null) setProgress(fraction);
  });
  // Sent just before the answer of a successful run.
  useNativeEvent("generate-summary", (payload) => {
    if (running.current) running.current.summary = parseSummary(payload);
  });

  // The preview window follows the form: every settled change is handed to the native side.
  const previewJson = JSON.stringify(requestNow(""));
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

  // The scene the preview would show, counted before anything is written:
  // the titles that find no room are known before the run.
  const sceneRun = useRef(0);
  // Only a layout that can leave titles out (lanes, or an import) is counted:
  // the random spray places every comment, and a million of them would keep
  // the pool busy for nothing.
  const counted = ready && (imported || shownMode(layout, imported) === "lanes");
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

  // The file's counts follow the filters; only the answer to the latest check is shown.
  const inspectJson = importObject && importForm.paths.length > 0 ? JSON.stringify(importObject) : "";
  const inspectRun = useRef(0);
  useSettled(inspectJson, (json) => {
    const run = ++inspectRun.current;
    if (json === "") return;
    invoke<unknown>("inspect_comments", { import: JSON.parse(json) as unknown }).then(
      (answer) => {
        if (run !== inspectRun.current) return;
        const parsed = parseInspect(answer);
        setInspection(parsed ? { result: parsed, error: null } : { result: null, error: displayText(answer) });
      },
      (error) => {
        if (run === inspectRun.current) setInspection({ result: null, error: displayText(error) });
      },
    );
  });

  const pickFiles = async () => {
    let chosen: unknown;
    try {
      chosen = await openDialog({ filters: OPEN_FILTERS });
    } catch (error) {
      console.warn("open dialog failed:", error);
      return;
    }
    const paths = Array.isArray(chosen) ? chosen.filter((p): p is string => typeof p === "string" && p !== "") : [];
    if (paths.length === 0) return;
    setInspection(null);
    updateImport({ paths });
  };

  const removeFile = (path: string) => {
    setInspection(null);
    setImportForm((current) => ({ ...current, paths: current.paths.filter((p) => p !== path) }));
  };

  // Arrow keys, Home and End move between the tabs and select the one reached.
  const onTabKey = (event: KeyboardEvent) => {
    const next = tabAfterKey(event.key, LEVELS.indexOf(tab), LEVELS.length);
    if (next === null) return;
    event.preventDefault();
    setTab(LEVELS[next]);
    document.getElementById(tabId(LEVELS[next]))?.focus();
  };

  const onText = (level: Level, text: string) => {
    setRaw((current) => ({ ...current, [level]: text }));
    update({ [LIST_KEY[level]]: splitLines(text) });
  };

  /**
   * Asks for the target with the save dialog, then runs the long command on
   * the request for it: the timeline, or the overlay video in `format`.
   */
  const run = async (video: VideoFormat | null) => {
    const form = latest.current;
    if (!form.ready) {
      setResult(form.imported ? NO_FILE_MESSAGE : NO_TEXT_MESSAGE);
      return;
    }
    // With an import the file is offered beside the comment file, under its name.
    const firstFile = form.importForm.paths[0] ?? "";
    const importFolder = form.imported ? folderOf(firstFile) : "";
    const timelineName = form.imported
      ? (importFolder === "" ? "" : `${importFolder.replace(/\/$/, "")}/`) + importedFileName(firstFile)
      : defaultFileName(form.level3);
    let path: string | null;
    try {
      path = await saveDialog(
        video
          ? videoDialogOptions(timelineName, videoFormat(video))
          : timelineDialogOptions(timelineName, timelineFormat(timelineFormatId)),
      );
    } catch (error) {
      console.warn("save dialog failed:", error);
      return;
    }
    if (typeof path !== "string" || path === "") return;

    const request = latest.current.requestNow(path);
    const requestJson = JSON.stringify(latest.current.requestNow(""));
    const run = { summary: null as RunSummary | null };
    running.current = run;
    setBusy(true);
    setProgress(0);
    setCancelling(false);
    setResult("");
    setSummary(null);
    setRunWarnings([]);
    setWritten(null);
    setRanJson(requestJson);
    try {
      const answer = video
        ? await invoke<unknown>("render_video", { config: request, format: video })
        : await invoke<unknown>("generate_danmaku", { config: withTimelineFormat(request, timelineFormatId) });
      setResult(SUCCESS_PREFIX + displayText(answer));
      setSummary(run.summary ? summaryText(run.summary, request.import !== undefined) : null);
      setWritten(path);
      // A video has no summary of its own: its titles are the preview's scene of the same request.
      const scene = latest.current.sceneCheck;
      setRunWarnings(run.summary ? countWarnings(run.summary) : scene && scene.json === requestJson ? scene.lines : []);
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

  /** The field's message when the engine's limit for `keys` (the first it knows) refuses the value. */
  const check = (keys: string[], value: number) => {
    const key = keys.find((k) => limits.has(k));
    return key === undefined ? null : limitMessage(limits, key, FIELD_NAMES[key], value);
  };

  const openWrittenFolder = (path: string) => {
    invoke("open_written_folder", { path }).catch((error) => setResult(ERROR_PREFIX + displayText(error)));
  };

  // Before a run (or once the form differs from the last run's request): what the preview's scene left out.
  const previewWarnings =
    sceneCheck && sceneCheck.json === previewJson && !(result !== "" && ranJson === previewJson)
      ? sceneCheck.lines
      : [];

  const n1 = config.level1_texts.length;
  const n2 = config.level2_texts.length;
  const n3 = config.level3_texts.length;
  const preview = countPreview(config.total_danmaku, n1, n2, n3);

  return (
    <div class="container">
      <h1>🎬 弹幕生成器</h1>
      <p class="subtitle">Ribbonfall - 生成 OTIO 弹幕文件</p>

      <div class="config-section">
        <div class="source-switch" role="radiogroup" aria-label="弹幕来源">
          {(
            [
              ["lists", "三级列表"],
              ["import", "导入弹幕文件"],
            ] as Array<[Source, string]>
          ).map(([value, text]) => (
            <label class="source-option">
              <input
                type="radio"
                name="source"
                value={value}
                checked={source === value}
                onChange={() => setSource(value)}
              />
              <span>{text}</span>
            </label>
          ))}
        </div>

        {imported ? (
          <ImportPanel
            form={importForm}
            inspection={inspection}
            onChange={updateImport}
            onPick={() => void pickFiles()}
            onRemove={removeFile}
            limits={limits}
          />
        ) : (
          <>
            <div class="tabs" role="tablist" aria-label="弹幕级别" onKeyDown={onTabKey}>
              {LEVELS.map((level) => (
                <button
                  type="button"
                  role="tab"
                  id={tabId(level)}
                  aria-selected={tab === level}
                  aria-controls={TAB_PANEL_ID}
                  tabIndex={tab === level ? 0 : -1}
                  class={tab === level ? "tab active" : "tab"}
                  onClick={() => setTab(level)}
                >
                  {TAB_TEXT[level]}
                </button>
              ))}
            </div>

            <div class="tab-content" role="tabpanel" id={TAB_PANEL_ID} aria-labelledby={tabId(tab)}>
              <div class="config-group" key={tab}>
                <label>
                  <span class="label-text">{AREA_LABEL[tab]}</span>
                  <textarea
                    class="text-input"
                    rows={6}
                    placeholder="请输入弹幕文本，每行一条"
                    value={raw[tab]}
                    onInput={(event) => onText(tab, event.currentTarget.value)}
                  />
                </label>
                <div class="text-count">
                  {tab === 1 && level1Count(n1)}
                  {tab === 2 && level2Count(n2)}
                  {tab === 3 && (
                    <>
                      {level3Count(n3, preview.share)}
                      <span class="hint-text">{level3Hint(preview.rest)}</span>
                    </>
                  )}
                </div>
              </div>
            </div>
          </>
        )}

        <div class={imported ? "config-row import-row" : "config-row"}>
          {!imported && (
            <>
              <NumberField
                name="total_danmaku"
                label="弹幕数量:"
                value={config.total_danmaku}
                min={1}
                max={1000}
                step={1}
                read={readInteger}
                onChange={(total_danmaku) => update({ total_danmaku })}
                error={check(["count", "total_danmaku"], config.total_danmaku)}
              />
              <NumberField
                name="duration_seconds"
                label="时长 (秒):"
                value={config.duration_seconds}
                min={1}
                max={60}
                step={0.1}
                read={readDecimal}
                onChange={(duration_seconds) => update({ duration_seconds })}
                error={check(["duration_seconds"], config.duration_seconds)}
              />
              <NumberField
                name="colorful_ratio"
                label="彩色比例:"
                value={config.colorful_ratio}
                min={0}
                max={1}
                step={0.1}
                read={readDecimal}
                onChange={(colorful_ratio) => update({ colorful_ratio })}
                error={check(["colorful_ratio"], config.colorful_ratio)}
                hint={percentText(config.colorful_ratio)}
              />
            </>
          )}
          <NumberField
            name="frame_rate"
            label="帧率:"
            value={config.frame_rate}
            min={24}
            max={120}
            step={1}
            read={readDecimal}
            onChange={(frame_rate) => update({ frame_rate })}
            error={check(["fps", "frame_rate"], config.frame_rate)}
          />
        </div>

        <div class="options-row">
          <label class="checkbox-label">
            <input
              type="checkbox"
              checked={config.outside_stroke_enabled}
              onChange={(event) => update({ outside_stroke_enabled: event.currentTarget.checked })}
            />
            <span>启用 Outside Stroke (黑边描边)</span>
          </label>
          <div class="seed-field">
            <NumberField
              key={rerolls}
              name="seed"
              label="种子"
              value={seed}
              min={0}
              max={MAX_SEED}
              step={1}
              read={readSeed}
              onChange={setSeed}
              error={check(["seed"], seed)}
            />
            <button
              type="button"
              class="btn-secondary reroll-btn"
              aria-label="换一个种子"
              title="换一个种子"
              onClick={() => {
                setSeed((current) => rerolledSeed(current));
                setRerolls((count) => count + 1);
              }}
            >
              🎲
            </button>
          </div>
        </div>

        <LayoutSection form={layout} imported={imported} onChange={updateLayout} limits={limits} fonts={fonts} />

        <div class="actions-bar">
          <div class="actions-row">
            <button
              type="button"
              class="generate-btn btn-primary"
              disabled={busy || !ready}
              onClick={() => void run(null)}
            >
              {busy ? "生成中..." : "🚀 生成弹幕"}
            </button>
            <TimelineFormatMenu value={timelineFormatId} onChange={setTimelineFormatId} />
            <button type="button" class="preview-btn btn-secondary" onClick={() => void openPreview()}>
              预览
            </button>
            <div class="video-actions">
              <select
                name="video-format"
                class="video-format"
                aria-label="透明视频格式"
                title="透明视频格式"
                value={videoFormatId}
                onChange={(event) => setVideoFormatId(videoFormat((event.target as HTMLSelectElement).value).id)}
              >
                {VIDEO_FORMATS.map((format) => (
                  <option key={format.id} value={format.id}>
                    {format.label}
                  </option>
                ))}
              </select>
              <button
                type="button"
                class="video-btn btn-secondary"
                disabled={busy || !ready}
                onClick={() => void run(videoFormatId)}
              >
                导出透明视频
              </button>
            </div>
          </div>
          <Warnings lines={previewWarnings} />
        </div>

        {busy && <RunProgress fraction={progress} cancelling={cancelling} onCancel={cancel} />}

        <ResultLine
          message={result}
          detail={summary}
          warnings={runWarnings}
          written={written}
          onOpenFolder={openWrittenFolder}
        />
      </div>

      {notice && <UpdateNotice version={notice.version} url={notice.url} onClose={() => setNotice(null)} />}
    </div>
  );
}

import { useEffect, useRef, useState } from "preact/hooks";
import { invoke, listen, saveDialog } from "../bridge";
import {
  type DanmakuConfig,
  ERROR_PREFIX,
  hasAnyText,
  initialConfig,
  NO_TEXT_MESSAGE,
  requestFor,
  SUCCESS_PREFIX,
} from "../lib/config";
import { countPreview, level1Count, level2Count, level3Count, level3Hint, percentText } from "../lib/counters";
import { displayText } from "../lib/errors";
import { defaultFileName } from "../lib/filename";
import { readDecimal, readInteger } from "../lib/numbers";
import { splitLines } from "../lib/text";
import { tabAfterKey } from "../lib/tabs";
import { parseUpdateResult } from "../lib/update";
import "./Generator.css";
import { NumberField } from "./NumberField";
import { ResultLine } from "./ResultLine";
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

interface Notice {
  version: string;
  url: string;
}

export function Generator() {
  const [config, setConfig] = useState<DanmakuConfig>(initialConfig);
  const [tab, setTab] = useState<Level>(1);
  const [raw, setRaw] = useState<Record<Level, string>>({ 1: "", 2: "", 3: "" });
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState("");
  const [notice, setNotice] = useState<Notice | null>(null);

  // The request is copied when the path comes back, so it must see the latest form.
  const latest = useRef(config);
  latest.current = config;

  const update = (patch: Partial<DanmakuConfig>) => setConfig((current) => ({ ...current, ...patch }));

  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let gone = false;
    listen<unknown>("update-result", (payload) => {
      const outcome = parseUpdateResult(payload);
      if (outcome.kind === "message") setResult(outcome.message);
      else if (outcome.kind === "notice") setNotice({ version: outcome.version, url: outcome.url });
    }).then(
      (stop) => {
        if (gone) stop();
        else unlisten = stop;
      },
      (error) => console.warn("update-result subscription failed:", error),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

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

  const generate = async () => {
    if (!hasAnyText(latest.current)) {
      setResult(NO_TEXT_MESSAGE);
      return;
    }
    let path: string | null;
    try {
      path = await saveDialog({
        filters: [{ name: "OTIO File", extensions: ["otio"] }],
        defaultPath: defaultFileName(latest.current.level3_texts),
      });
    } catch (error) {
      console.warn("save dialog failed:", error);
      return;
    }
    if (typeof path !== "string" || path === "") return;

    setBusy(true);
    setResult("");
    try {
      const answer = await invoke<unknown>("generate_danmaku", { config: requestFor(latest.current, path) });
      setResult(SUCCESS_PREFIX + displayText(answer));
    } catch (error) {
      setResult(ERROR_PREFIX + displayText(error));
    } finally {
      setBusy(false);
    }
  };

  const n1 = config.level1_texts.length;
  const n2 = config.level2_texts.length;
  const n3 = config.level3_texts.length;
  const preview = countPreview(config.total_danmaku, n1, n2, n3);

  return (
    <div class="container">
      <h1>🎬 弹幕生成器</h1>
      <p class="subtitle">Ribbonfall - 生成 OTIO 弹幕文件</p>

      <div class="config-section">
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

        <div class="config-row">
          <NumberField
            name="total_danmaku"
            label="弹幕数量:"
            value={config.total_danmaku}
            min={1}
            max={1000}
            step={1}
            read={readInteger}
            onChange={(total_danmaku) => update({ total_danmaku })}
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
          />
        </div>

        <div class="config-row">
          <NumberField
            name="colorful_ratio"
            label="彩色比例:"
            value={config.colorful_ratio}
            min={0}
            max={1}
            step={0.1}
            read={readDecimal}
            onChange={(colorful_ratio) => update({ colorful_ratio })}
            hint={percentText(config.colorful_ratio)}
          />
          <NumberField
            name="frame_rate"
            label="帧率:"
            value={config.frame_rate}
            min={24}
            max={120}
            step={1}
            read={readDecimal}
            onChange={(frame_rate) => update({ frame_rate })}
          />
        </div>

        <label class="checkbox-label">
          <input
            type="checkbox"
            checked={config.outside_stroke_enabled}
            onChange={(event) => update({ outside_stroke_enabled: event.currentTarget.checked })}
          />
          <span>启用 Outside Stroke (黑边描边)</span>
        </label>

        <button
          type="button"
          class="generate-btn btn-primary"
          disabled={busy || !hasAnyText(config)}
          onClick={() => void generate()}
        >
          {busy ? "生成中..." : "🚀 生成弹幕"}
        </button>

        <ResultLine message={result} />
      </div>

      {notice && <UpdateNotice version={notice.version} url={notice.url} onClose={() => setNotice(null)} />}
    </div>
  );
}

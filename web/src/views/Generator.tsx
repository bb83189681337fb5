import { useState } from "preact/hooks";
import { invokeDetailed, NativeFailure } from "../bridge";
import { ERROR_PREFIX } from "../lib/config";
import { displayText } from "../lib/errors";
import { type Limits, NO_LIMITS, parseLimits } from "../lib/limits";
import { failureSentence, parseFailure } from "../lib/outcomes";
import { outputFormatsLine } from "../lib/tables";
import { parseUpdateResult } from "../lib/update";
import { ActionsBar } from "./ActionsBar";
import { NumberRow, OptionsRow } from "./GeneratorFields";
import { LevelLists } from "./LevelLists";
import { useNativeEvent, useNativeOnce } from "./nativeHooks";
import { type Source, useGeneratorForm } from "./generatorStore";
import { useFormMemory } from "./generatorMemory";
import { useImportInspection } from "./generatorImport";
import { type Shown, useLongRuns } from "./generatorRuns";
import { type SceneCheck, usePreviewSync } from "./generatorPreview";
import "./Generator.css";
import { ImportPanel } from "./ImportPanel";
import { type FontList, LayoutSection } from "./LayoutSection";
import { ResultLine } from "./ResultLine";
import { RunProgress } from "./RunProgress";
import { UpdateNotice } from "./UpdateNotice";

interface Notice {
  version: string;
  url: string;
}

const SOURCES: Array<[Source, string]> = [
  ["lists", "三级列表"],
  ["import", "导入弹幕文件"],
];

function parseFonts(answer: unknown): FontList | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { families, stand_in: standIn } = answer as { families?: unknown; stand_in?: unknown };
  if (!Array.isArray(families) || typeof standIn !== "string") return null;
  return { families: families.filter((f): f is string => typeof f === "string"), standIn };
}

/**
 * The preview scene's warnings while they are news: before a run, or once the
 * form differs from the request the last run wrote (whose own warnings show).
 */
function previewWarnings(scene: SceneCheck, previewJson: string, result: string, ranJson: string | null): string[] {
  return scene && scene.json === previewJson && !(result !== "" && ranJson === previewJson) ? scene.lines : [];
}

function SourceSwitch({ source, onChange }: { source: Source; onChange: (source: Source) => void }) {
  return (
    <div class="source-switch" role="radiogroup" aria-label="弹幕来源">
      {SOURCES.map(([value, text]) => (
        <label class="source-option">
          <input type="radio" name="source" value={value} checked={source === value} onChange={() => onChange(value)} />
          <span>{text}</span>
        </label>
      ))}
    </div>
  );
}

export function Generator() {
  const form = useGeneratorForm();
  const memory = useFormMemory(form);
  const limits = useNativeOnce<Limits>("request_limits", parseLimits, NO_LIMITS);
  const fonts = useNativeOnce<FontList | null>("list_font_families", parseFonts, null);
  const [shown, setShown] = useState<Shown>({ message: "" });
  const result = shown.message;
  const setResult = (message: string) => setShown({ message });
  const [notice, setNotice] = useState<Notice | null>(null);
  useNativeEvent("update-result", (payload) => {
    const outcome = parseUpdateResult(payload);
    if (outcome.kind === "message") setResult(outcome.message);
    else if (outcome.kind === "notice") setNotice({ version: outcome.version, url: outcome.url });
  });
  const preview = usePreviewSync(form);
  const files = useImportInspection(form, limits);
  const runs = useLongRuns(form, preview.sceneCheck, limits, setShown);

  const openWrittenFolder = (path: string) => {
    invokeDetailed("open_written_folder", { path }).catch((error) => {
      const failure = error instanceof NativeFailure ? parseFailure(error.detail) : null;
      setResult(ERROR_PREFIX + (failure ? failureSentence(failure) : displayText(error)));
    });
  };

  return (
    <div class="container">
      <h1>🎬 弹幕生成器</h1>
      <p class="subtitle">Ribbonfall - 生成 OTIO 弹幕文件</p>
      <p class="subtitle-formats">{outputFormatsLine()}</p>
      <button type="button" class="reset-form btn-secondary" onClick={memory.reset}>
        恢复默认
      </button>
      {memory.note && (
        <p class="form-note warning" role="status">
          {memory.note}
        </p>
      )}

      {/* A form put in place whole starts its fields again: the number fields keep their own text. */}
      <div class="config-section" key={form.generation}>
        <SourceSwitch source={form.source} onChange={form.setSource} />
        {form.imported ? (
          <ImportPanel
            form={form.importForm}
            inspection={files.inspection}
            onChange={form.updateImport}
            onPick={() => void files.pickFiles()}
            onRemove={files.removeFile}
            limits={limits}
          />
        ) : (
          <LevelLists form={form} />
        )}
        <NumberRow form={form} limits={limits} />
        <OptionsRow form={form} limits={limits} />
        <LayoutSection
          form={form.layout}
          imported={form.imported}
          onChange={form.updateLayout}
          limits={limits}
          fonts={fonts}
        />
        <ActionsBar
          form={form}
          runs={runs}
          onPreview={() => void preview.openPreview()}
          warnings={previewWarnings(preview.sceneCheck, preview.previewJson, result, runs.ranJson)}
        />
        {runs.busy && <RunProgress fraction={runs.progress} cancelling={runs.cancelling} onCancel={runs.cancel} />}
        <ResultLine
          message={result}
          explain={shown.explain ?? null}
          original={shown.original ?? null}
          detail={runs.summary}
          warnings={runs.runWarnings}
          written={runs.written}
          onOpenFolder={openWrittenFolder}
        />
      </div>

      {notice && <UpdateNotice version={notice.version} url={notice.url} onClose={() => setNotice(null)} />}
    </div>
  );
}

import { limitMessage, type Limits, NO_LIMITS } from "../lib/limits";
import {
  countLines,
  fileName,
  formatText,
  type ImportForm,
  type ImportFormat,
  type InspectResult,
  rangeNote,
} from "../lib/importer";
import { readDecimal, readInteger } from "../lib/numbers";
import { NumberField, OptionalNumberField } from "./NumberField";

export interface Inspection {
  result: InspectResult | null;
  error: string | null;
}

interface Props {
  form: ImportForm;
  inspection: Inspection | null;
  onChange: (patch: Partial<ImportForm>) => void;
  onPick: () => void;
  /** The engine's limits, for the fields' messages. */
  limits?: Limits;
}

const FORMATS: Array<[ImportFormat, string]> = [
  ["auto", "自动识别"],
  ["bilibili", "哔哩哔哩 XML"],
  ["niconico", "niconico XML"],
  ["table", "表格 (CSV/TSV)"],
  ["bilibili-protobuf", "哔哩哔哩 protobuf"],
  ["bilibili-json", "哔哩哔哩 JSON"],
  ["nicojson", "niconico JSON"],
  ["youtube", "YouTube 直播聊天"],
  ["twitch", "Twitch 聊天"],
  ["dandanplay", "弹弹play JSON"],
];

/** The comment file, what reading it gives, and the filters between the file and the layout. */
export function ImportPanel({ form, inspection, onChange, onPick, limits = NO_LIMITS }: Props) {
  /** The message for a field's value under the engine's limit for `key` ("import.range" …); null when allowed or unset. */
  const check = (key: string, label: string, value: number | null, unit = " 秒") =>
    value === null ? null : limitMessage(limits, key, { label, unit }, value);
  const note = rangeNote(form);
  return (
    <div class="import-panel">
      <div class="import-file">
        <button type="button" class="btn-secondary pick-file" onClick={onPick}>
          📂 选择弹幕文件
        </button>
        <span class="file-name" title={form.path}>
          {form.path === "" ? "未选择文件" : fileName(form.path)}
        </span>
      </div>

      {inspection && (
        <div class="import-report" aria-live="polite">
          {inspection.error !== null && <p class="import-error">无法读取: {inspection.error}</p>}
          {inspection.result && (
            <>
              <p class="import-format">识别为: {formatText(inspection.result.format)}</p>
              <ul class="import-counts">
                {countLines(inspection.result).map((line) => (
                  <li>{line}</li>
                ))}
              </ul>
            </>
          )}
        </div>
      )}

      <div class="import-grid">
        <div class="config-group">
          <label>
            <span class="label-text">指定格式:</span>
            <select
              name="import_format"
              value={form.format}
              onChange={(event) => onChange({ format: event.currentTarget.value as ImportFormat })}
            >
              {FORMATS.map(([format, text]) => (
                <option value={format}>{text}</option>
              ))}
            </select>
          </label>
        </div>
        <NumberField
          name="offset"
          label="时间偏移 (秒):"
          value={form.offset}
          step="any"
          read={readDecimal}
          onChange={(offset) => onChange({ offset })}
          error={check("import.offset", "时间偏移", form.offset)}
        />
        <OptionalNumberField
          name="range_in"
          label="区间起点 (秒):"
          value={form.rangeIn}
          min={0}
          step="any"
          placeholder="开头"
          read={readDecimal}
          onChange={(rangeIn) => onChange({ rangeIn })}
          error={check("import.range", "区间起点", form.rangeIn)}
        />
        <OptionalNumberField
          name="range_out"
          label="区间终点 (秒):"
          value={form.rangeOut}
          min={0}
          step="any"
          placeholder="结尾"
          read={readDecimal}
          onChange={(rangeOut) => onChange({ rangeOut })}
          error={check("import.range", "区间终点", form.rangeOut)}
        />
        <NumberField
          name="merge_seconds"
          label="合并间隔 (秒):"
          value={form.mergeSeconds}
          min={0}
          step="any"
          read={readDecimal}
          onChange={(mergeSeconds) => onChange({ mergeSeconds })}
          error={check("import.merge_seconds", "合并间隔", form.mergeSeconds)}
        />
        <OptionalNumberField
          name="max_per_second"
          label="每秒上限:"
          value={form.maxPerSecond}
          min={1}
          step={1}
          placeholder="不限"
          read={readInteger}
          onChange={(maxPerSecond) => onChange({ maxPerSecond })}
          error={check("import.max_per_second", "每秒上限", form.maxPerSecond, "")}
        />
      </div>
      {note !== null && <p class="import-note">{note}</p>}
      <label class="checkbox-label">
        <input
          type="checkbox"
          name="merge_count_suffix"
          checked={form.mergeCountSuffix}
          onChange={(event) => onChange({ mergeCountSuffix: event.currentTarget.checked })}
        />
        <span>合并后加 ×N 后缀</span>
      </label>
      <div class="config-group block-group">
        <label>
          <span class="label-text">屏蔽词 (每行一个，/正则/ 亦可):</span>
          <textarea
            class="block-input"
            name="block"
            rows={3}
            value={form.blockText}
            onInput={(event) => onChange({ blockText: event.currentTarget.value })}
          />
        </label>
      </div>
    </div>
  );
}

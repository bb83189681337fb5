import { limitMessage, type Limits, NO_LIMITS } from "../lib/limits";
import {
  countLines,
  countsOf,
  fileName,
  FORMAT_CHOICES,
  formatText,
  type ImportForm,
  type InspectResult,
  rangeNote,
  totalText,
} from "../lib/importer";
import { readDecimal, readInteger } from "../lib/numbers";
import { NumberField, OptionalNumberField } from "./NumberField";

export interface Inspection {
  result: InspectResult | null;
  /** The page's sentence for a file that could not be read. */
  error: string | null;
  /** The engine's text behind it, shown on hover. */
  original?: string;
}

interface Props {
  form: ImportForm;
  inspection: Inspection | null;
  onChange: (patch: Partial<ImportForm>) => void;
  onPick: () => void;
  /** Takes one of several chosen files out of the import. */
  onRemove: (path: string) => void;
  /** The engine's limits, for the fields' messages. */
  limits?: Limits;
}

/** Beside the button: the chosen file's name, or how many were chosen. */
function fileLabel(paths: string[]): string {
  if (paths.length === 0) return "未选择文件";
  return paths.length === 1 ? fileName(paths[0]) : `已选择 ${paths.length} 个文件`;
}

/** Several chosen files, each with its format and counts once the answer for them has come, and a way out of the list. */
function FileList({
  paths,
  result,
  onRemove,
}: {
  paths: string[];
  result: InspectResult | null;
  onRemove: (path: string) => void;
}) {
  return (
    <ul class="import-files">
      {paths.map((path) => {
        const counts = countsOf(result, path);
        const name = fileName(path);
        return (
          <li class="import-file-entry" key={path}>
            <div class="import-file-head">
              <span class="import-file-name" title={path}>
                {name}
              </span>
              {counts && <span class="import-file-format">{formatText(counts.format)}</span>}
              <button
                type="button"
                class="remove-file"
                aria-label={`移除 ${name}`}
                title="从导入中移除"
                onClick={() => onRemove(path)}
              >
                ✕
              </button>
            </div>
            {counts && (
              <ul class="import-file-counts">
                {countLines(counts).map((line) => (
                  <li>{line}</li>
                ))}
              </ul>
            )}
          </li>
        );
      })}
    </ul>
  );
}

/** What reading the chosen files gives: the format and counts of one file, or each file's and the total of several. */
function ImportReport({
  paths,
  inspection,
  onRemove,
}: {
  paths: string[];
  inspection: Inspection | null;
  onRemove: (path: string) => void;
}) {
  const several = paths.length > 1;
  const result = inspection?.result ?? null;
  if (!several && inspection === null) return null;
  return (
    <div class="import-report" aria-live="polite">
      {several && <FileList paths={paths} result={result} onRemove={onRemove} />}
      {inspection && inspection.error !== null && (
        <p class="import-error" title={inspection.original}>
          无法读取: {inspection.error}
        </p>
      )}
      {result && (
        <>
          <p class={several ? "import-total" : "import-format"}>
            {several ? `${totalText(paths.length)}:` : `识别为: ${formatText(result.format)}`}
          </p>
          <ul class="import-counts">
            {countLines(result).map((line) => (
              <li>{line}</li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

/** The format and the numbers between the files and the layout: offset, range, merging and the cap. */
function ImportFilters({ form, onChange, limits }: Pick<Props, "form" | "onChange"> & { limits: Limits }) {
  /** The message for a field's value under the engine's limit for `key` ("import.range" …); null when allowed or unset. */
  const check = (key: string, label: string, value: number | null, unit = " 秒") =>
    value === null ? null : limitMessage(limits, key, { label, unit }, value);
  return (
    <>
      <div class="import-grid">
        <div class="config-group">
          <label>
            <span class="label-text">指定格式:</span>
            <select
              name="import_format"
              value={form.format}
              onChange={(event) => onChange({ format: event.currentTarget.value })}
            >
              {FORMAT_CHOICES.map(([format, text]) => (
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
    </>
  );
}

/** The note on a range without its end, the merge suffix and the block list. */
function ImportTextOptions({ form, onChange }: Pick<Props, "form" | "onChange">) {
  const note = rangeNote(form);
  return (
    <>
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
    </>
  );
}

/** The comment files, what reading them gives, and the filters between the files and the layout. */
export function ImportPanel({ form, inspection, onChange, onPick, onRemove, limits = NO_LIMITS }: Props) {
  return (
    <div class="import-panel">
      <div class="import-file">
        <button type="button" class="btn-secondary pick-file" onClick={onPick}>
          📂 选择弹幕文件
        </button>
        <span class="file-name" title={form.paths.join("\n")}>
          {fileLabel(form.paths)}
        </span>
      </div>

      <ImportReport paths={form.paths} inspection={inspection} onRemove={onRemove} />
      <ImportFilters form={form} onChange={onChange} limits={limits} />
      <ImportTextOptions form={form} onChange={onChange} />
    </div>
  );
}

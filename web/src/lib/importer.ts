/**
 * The "导入弹幕文件" source: the filter form, the request's "import" object
 * built from it, and the texts shown for a file's counts.
 */
import { ENGINE_TABLES } from "./tables";
import { splitLines } from "./text";

/** "auto" (found from the content), or a comment format's name: "bilibili", "table", … */
export type ImportFormat = string;

export interface ImportForm {
  /** The chosen comment files, in the dialog's order; empty until one is chosen. */
  paths: string[];
  format: ImportFormat;
  /** Seconds added to every comment's time; may be negative. */
  offset: number;
  /** The kept stretch in seconds after the offset; null ends are open. */
  rangeIn: number | null;
  rangeOut: number | null;
  /** The block list as typed: one word or /pattern/ per line. */
  blockText: string;
  /** 0: no merging. */
  mergeSeconds: number;
  mergeCountSuffix: boolean;
  /** null: no cap. */
  maxPerSecond: number | null;
}

/** One file is sent as "path" (the request of a single file stays as it was), several as "files". */
export interface ImportRequest {
  path?: string;
  files?: string[];
  format?: string;
  offset?: number;
  range?: [number, number];
  block?: string[];
  merge_seconds?: number;
  merge_count_suffix?: boolean;
  max_per_second?: number;
}

/** The open dialog's filter: every comment format's extensions, once each. */
export const OPEN_FILTERS = [
  { name: "弹幕文件", extensions: [...new Set(ENGINE_TABLES.comment_formats.flatMap((format) => format.extensions))] },
];

export function initialImport(): ImportForm {
  return {
    paths: [],
    format: "auto",
    offset: 0,
    rangeIn: null,
    rangeOut: null,
    blockText: "",
    mergeSeconds: 0,
    mergeCountSuffix: false,
    maxPerSecond: null,
  };
}

/**
 * The request's "import" object: the path (or the files), then only the
 * filters that do something. A range needs its end; an open start is the
 * file's start.
 */
export function importRequest(form: ImportForm): ImportRequest {
  const request: ImportRequest = form.paths.length > 1 ? { files: [...form.paths] } : { path: form.paths[0] ?? "" };
  if (form.format !== "auto") request.format = form.format;
  if (form.offset !== 0) request.offset = form.offset;
  if (form.rangeOut !== null) request.range = [form.rangeIn ?? 0, form.rangeOut];
  const block = splitLines(form.blockText);
  if (block.length > 0) request.block = block;
  if (form.mergeSeconds !== 0) {
    request.merge_seconds = form.mergeSeconds;
    if (form.mergeCountSuffix) request.merge_count_suffix = true;
  }
  if (form.maxPerSecond !== null) request.max_per_second = form.maxPerSecond;
  return request;
}

export const RANGE_NEEDS_END = "填写区间终点后区间才生效";

/** A note under the range fields when what was typed does nothing yet; null otherwise. */
export function rangeNote(form: ImportForm): string | null {
  return form.rangeIn !== null && form.rangeOut === null ? RANGE_NEEDS_END : null;
}

/** The last piece of a path, either separator. */
export function fileName(path: string): string {
  const pieces = path.split(/[\\/]/);
  return pieces[pieces.length - 1] ?? "";
}

/** The save dialog's suggestion for an imported file: its name with ".otio" for its extension. */
export function importedFileName(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  return `${stem === "" ? "弹幕" : stem}.otio`;
}

/** Each comment format's label, by its name: the engine's table. */
export const FORMAT_TEXT: Readonly<Record<string, string>> = Object.fromEntries(
  ENGINE_TABLES.comment_formats.map((format) => [format.id, format.label]),
);

/** The import panel's format menu: found from the content, then each format by its label. */
export const FORMAT_CHOICES: ReadonlyArray<[ImportFormat, string]> = [
  ["auto", "自动识别"],
  ...ENGINE_TABLES.comment_formats.map((format): [ImportFormat, string] => [format.id, format.label]),
];

// The readers' and filters' reasons, by the codes the native side gives them.
const REASON_TEXT: Readonly<Record<string, string>> = {
  invalid_utf8: "编码无效",
  control_characters: "含控制字符",
  noncharacters: "含非字符",
  empty_text: "空文本",
  too_long: "过长",
  bad_time: "时间无效",
  scripted: "脚本弹幕",
  gift_or_super_chat: "礼物或醒目留言",
  deleted: "已删除",
  bad_attributes: "属性无效",
  before_0_after_offset: "偏移后早于 0",
  outside_range: "不在区间内",
  blocked: "屏蔽词",
  merged: "合并",
  over_max_per_second: "超出每秒上限",
  not_a_chat_message: "非聊天消息",
  duplicate_across_files: "文件间重复",
  below_min_weight: "低于最低权重",
};

/** A reason's label, by its code; "其他原因" for a code the page does not know. */
export function reasonText(code: string): string {
  return Object.hasOwn(REASON_TEXT, code) ? REASON_TEXT[code] : "其他原因";
}

interface Counts {
  read: number;
  kept: number;
  skipped: Array<[code: string, count: number]>;
  filtered?: Array<[code: string, count: number]>;
}

export interface InspectResult extends Counts {
  format: string;
  filtered: Array<[code: string, count: number]>;
  /** Several files: each one's own counts (before the filters, which apply to them together). */
  files?: FileCounts[];
}

export interface FileCounts extends Counts {
  /** The path as the request gave it. */
  file: string;
  format: string;
}

function fileCounts(value: unknown): FileCounts[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const files: FileCounts[] = [];
  for (const entry of value as unknown[]) {
    if (typeof entry !== "object" || entry === null) continue;
    const { file, format, counts } = entry as Record<string, unknown>;
    const { read, kept, skipped } = (typeof counts === "object" && counts !== null ? counts : {}) as Record<
      string,
      unknown
    >;
    if (typeof file === "string" && typeof format === "string" && isCount(read) && isCount(kept)) {
      files.push({ file, format, read, kept, skipped: reasons(skipped) });
    }
  }
  return files;
}

const isCount = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

function reasons(value: unknown): Array<[string, number]> {
  if (typeof value !== "object" || value === null) return [];
  return Object.entries(value as Record<string, unknown>).filter((entry): entry is [string, number] =>
    isCount(entry[1]),
  );
}

/** An `inspect_comments` answer, or null when it is not one. */
export function parseInspect(answer: unknown): InspectResult | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { format, counts } = answer as { format?: unknown; counts?: unknown };
  if (typeof format !== "string" || typeof counts !== "object" || counts === null) return null;
  const { read, kept, skipped, filtered } = counts as Record<string, unknown>;
  if (!isCount(read) || !isCount(kept)) return null;
  const result: InspectResult = { format, read, kept, skipped: reasons(skipped), filtered: reasons(filtered) };
  const files = fileCounts((answer as { files?: unknown }).files);
  if (files !== undefined) result.files = files;
  return result;
}

export function formatText(format: string): string {
  return Object.hasOwn(FORMAT_TEXT, format) ? FORMAT_TEXT[format] : format;
}

/**
 * The counts as shown: read and kept first, then one line per reason with a
 * count. A file of several has no filtered reasons (the filters see them together).
 */
export function countLines(result: Counts): string[] {
  const lines = [`读取 ${result.read} 条，保留 ${result.kept} 条`];
  for (const [code, count] of result.skipped) {
    if (count > 0) lines.push(`跳过 · ${reasonText(code)}: ${count}`);
  }
  for (const [code, count] of result.filtered ?? []) {
    if (count > 0) lines.push(`过滤 · ${reasonText(code)}: ${count}`);
  }
  return lines;
}

/** The heading of the counts of several files together. */
export function totalText(files: number): string {
  return `合计 ${files} 个文件`;
}

/** The counts of the chosen file at `path` in an answer for several, or null when the answer has none for it. */
export function countsOf(result: InspectResult | null, path: string): FileCounts | null {
  return result?.files?.find((file) => file.file === path) ?? null;
}

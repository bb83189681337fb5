/**
 * What a native command did, as data, and the page's own sentences for it:
 * a failure's kind, field, value, file and line or cause; a run's counts.
 * The engine's English texts stay out of these sentences.
 */
import { fileName } from "./importer";
import { FIELD_NAMES, limitMessage, type Limits, NO_LIMITS } from "./limits";

/** A refusal as the native side describes it (each part only where it applies). */
export interface Failure {
  kind: string;
  field?: string;
  fault?: string;
  value?: string;
  file?: string;
  line?: number;
  byte?: number;
  cause?: string;
  osError?: number;
}

/** Outside text is cut to this many characters before it is shown. */
const MAX_TEXT = 4096;

const text = (value: unknown): string | undefined =>
  typeof value === "string" && value !== "" ? value.slice(0, MAX_TEXT) : undefined;
const count = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isSafeInteger(value) && value >= 0 ? value : undefined;

/** A reply's detail read as a failure; null when it is not one. */
export function parseFailure(detail: unknown): Failure | null {
  if (typeof detail !== "object" || detail === null) return null;
  const d = detail as Record<string, unknown>;
  const kind = text(d.kind);
  if (kind === undefined) return null;
  const failure: Failure = { kind };
  const strings = { field: d.field, fault: d.fault, value: d.value, file: d.file, cause: d.cause };
  for (const [key, value] of Object.entries(strings)) {
    const t = text(value);
    if (t !== undefined) failure[key as keyof typeof strings] = t;
  }
  const line = count(d.line);
  if (line !== undefined) failure.line = line;
  const byte = count(d.byte);
  if (byte !== undefined) failure.byte = byte;
  const osError = count(d.os_error);
  if (osError !== undefined && osError > 0) failure.osError = osError;
  return failure;
}

// The system's error numbers a user meets, in words.
const SYSTEM_ERRORS: Readonly<Record<number, string>> = {
  1: "不允许的操作",
  2: "文件或文件夹不存在",
  5: "读写出错",
  12: "内存不足",
  13: "没有权限",
  17: "文件已存在",
  20: "路径中有一项不是文件夹",
  21: "这是一个文件夹",
  24: "打开的文件太多",
  27: "文件太大",
  28: "磁盘空间不足",
  30: "文件系统是只读的",
  36: "文件名太长",
  122: "超出磁盘配额",
};

export function systemErrorText(osError: number): string {
  return SYSTEM_ERRORS[osError] ?? `系统错误 ${osError}`;
}

// Pairs whose two numbers are in the wrong order.
const ORDER_TEXT: Readonly<Record<string, string>> = {
  "layout.area": "区域的上边必须在下边之上",
  "layout.font_sizes": "最小字号不能大于最大字号",
  "import.range": "区间终点必须在起点之后",
};

/** The user's name of a request key, the key itself for one the page does not name. */
function fieldLabel(field: string): string {
  return FIELD_NAMES[field]?.label ?? field;
}

/** A refused field, from the engine's limits where it gave one. */
function fieldSentence(failure: Failure & { field: string }, limits: Limits): string {
  const { field, fault, value } = failure;
  const label = fieldLabel(field);
  const name = FIELD_NAMES[field] ?? { label };
  const number = value !== undefined && value.trim() !== "" ? Number(value) : Number.NaN;
  // The value as the form shows it (a percentage for a fraction); a pair only where it is not scaled.
  const shownValue = Number.isFinite(number)
    ? `${Number((number * (name.scale ?? 1)).toPrecision(12))}${name.unit ?? ""}`.trim()
    : name.scale === undefined
      ? value
      : undefined;
  if (failure.cause === "text_too_long")
    return `${label}中有一条弹幕过长${value !== undefined ? `（${value} 字）` : ""}`;
  const given = shownValue !== undefined ? `（填写的是 ${shownValue}）` : "";
  if (fault === "order") return (ORDER_TEXT[field] ?? `${label}的两个数顺序不对`) + given;
  if (fault === "out_of_range") {
    const message = Number.isFinite(number) ? limitMessage(limits, field, name, number) : null;
    return (message ?? `${label}超出允许的范围`) + given;
  }
  return `${label}的值无效`;
}

/** Where in a file: "a.xml 第 3 行", "a.pb 第 120 字节处", or the name alone. */
function placeText(failure: Failure): string {
  const name = failure.file !== undefined ? fileName(failure.file) : "文件";
  if (failure.line !== undefined) return `${name} 第 ${failure.line} 行`;
  if (failure.byte !== undefined) return `${name} 第 ${failure.byte} 字节处`;
  return name;
}

/** The sentence for a cause the engine names; null for none it knows. */
function causeSentence(failure: Failure): string | null {
  const name = failure.file !== undefined ? fileName(failure.file) : "文件";
  const value = failure.value;
  switch (failure.cause) {
    case "no_texts":
      return "请至少输入一个级别的弹幕文本";
    case "no_import_path":
      return "请先选择弹幕文件";
    case "preview_too_large":
      return `这次有 ${value ?? "太多"} 条弹幕，超出预览能显示的数量：请直接生成文件`;
    case "too_many_comments":
      return failure.file !== undefined ? `${name} 的弹幕太多，超出能读取的上限` : "弹幕太多，超出支持的上限";
    case "too_many_frames":
      return `视频有 ${value ?? "太多"} 帧，超出视频能有的帧数`;
    case "no_fonts":
      return "无法加载字体，不能测量文字";
    case "empty_file":
      return `${name} 是空文件，没有弹幕`;
    case "not_text":
      return `${placeText(failure)}：含有 NUL 字节，不是文本文件`;
    case "utf16":
      return `${name} 是 UTF-16 编码：请另存为 UTF-8`;
    case "unknown_format":
      return `${name} 不是能识别的弹幕文件格式`;
    case "wrong_format":
      return `${name} 不是所选格式的弹幕文件`;
    case "too_large":
      return `${name} 太大，超出能读取的上限`;
    case "malformed":
      return `${placeText(failure)}：格式有误，无法解析`;
    case "no_memory":
      return "内存不足";
    case "not_written":
      return "只能打开刚写好的文件所在的文件夹";
    case "cannot_open":
      return "系统无法打开它：请检查是否装有文件管理器或浏览器";
    default:
      return null;
  }
}

/**
 * The page's sentence for a refusal: its cause, the field at fault (with the
 * allowed range from the engine's limits), the place in a file, the system's
 * reason, or at least what kind of failure it was.
 */
export function failureSentence(failure: Failure, limits: Limits = NO_LIMITS): string {
  const byCause = causeSentence(failure);
  if (byCause !== null) return byCause;
  if (failure.field !== undefined) return fieldSentence(failure as Failure & { field: string }, limits);
  if (failure.line !== undefined || failure.byte !== undefined) return `${placeText(failure)}：内容有误，无法读取`;
  if (failure.osError !== undefined) {
    const reason = systemErrorText(failure.osError);
    return failure.file !== undefined ? `无法读取 ${fileName(failure.file)}：${reason}` : `文件读写失败：${reason}`;
  }
  if (failure.file !== undefined) return `无法读取 ${fileName(failure.file)}`;
  switch (failure.kind) {
    case "cancelled":
      return "已取消";
    case "json":
      return "请求的格式有误";
    case "invalid_config":
      return "设置无效";
    case "io":
      return "文件读写失败";
    default:
      return "操作失败";
  }
}

/** The sentence for a reply's detail, or `fallback` when the detail says nothing. */
export function describeFailure(detail: unknown, fallback: string, limits: Limits = NO_LIMITS): string {
  const failure = parseFailure(detail);
  return failure ? failureSentence(failure, limits) : fallback;
}

/** What an import read, with the reasons by code. */
export interface ImportTally {
  read: number;
  kept: number;
  skipped: Array<[code: string, count: number]>;
  filtered: Array<[code: string, count: number]>;
}

/** The characters of the titles that no installed font has, as the native side found them. */
export interface MissingGlyphs {
  count: number;
  /** The first of them, each one character. */
  characters: string[];
  /** Up to three comments that hold them, cut short. */
  comments: string[];
  /** There were too many distinct characters to check them all: the count is a least. */
  capped: boolean;
}

/** Only so many characters and comments are taken from an answer. */
const MAX_NAMED_CHARACTERS = 20;
const MAX_NAMED_COMMENTS = 3;
const MAX_COMMENT = 60;

/** An answer's "missing_glyphs", or undefined when there is none (or it is not one). */
export function parseMissingGlyphs(value: unknown): MissingGlyphs | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const m = value as Record<string, unknown>;
  const n = count(m.count);
  if (n === undefined || n === 0) return undefined;
  const strings = (list: unknown, most: number, length: number) =>
    (Array.isArray(list) ? list : [])
      .filter((item): item is string => typeof item === "string" && item !== "")
      .slice(0, most)
      .map((item) => [...item].slice(0, length).join(""));
  return {
    count: n,
    characters: strings(m.characters, MAX_NAMED_CHARACTERS, 1),
    comments: strings(m.comments, MAX_NAMED_COMMENTS, MAX_COMMENT),
    capped: m.capped === true,
  };
}

/** What was made of the titles: each shows characters without a font its own way. */
export type GlyphOutput = "video" | "timeline" | "subtitles" | "preview";

const GLYPH_CONSEQUENCES: Readonly<Record<GlyphOutput, string>> = {
  video: "视频里显示为方框",
  timeline: "剪辑软件会用自己的字体替换显示它们；导出的视频里则显示为方框",
  subtitles: "播放器会用自己的字体替换显示它们；导出的视频里则显示为方框",
  preview: "导出的视频里显示为方框；时间线和字幕里由剪辑软件或播放器用自己的字体替换显示",
};

/** A character by its code point: "U+16A0". */
export function codePointName(character: string): string {
  return `U+${character.codePointAt(0)!.toString(16).toUpperCase().padStart(4, "0")}`;
}

/**
 * The line about characters no installed font has: how many, which (as
 * themselves, or by code point where the page cannot draw them either),
 * the comments that hold them, and what `output` shows.
 */
export function missingGlyphSentence(
  missing: MissingGlyphs,
  output: GlyphOutput,
  pageLacks: (character: string) => boolean = () => true,
): string {
  const names = missing.characters.map((c) => (pageLacks(c) ? codePointName(c) : c)).join("、");
  const more = missing.count > missing.characters.length ? " 等" : "";
  const named = names === "" ? "" : `（${names}${more}）`;
  const where = missing.comments.length > 0 ? `，见于${missing.comments.map((c) => `「${c}」`).join("")}` : "";
  const least = missing.capped ? "至少 " : "";
  return `${least}${missing.count} 个字符在已安装的字体里都没有${named}${where}：${GLYPH_CONSEQUENCES[output]}`;
}

/** What a run wrote. Counts that do not apply are left out (tracks of subtitles and videos). */
export interface Outcome {
  path?: string;
  format?: string;
  titles: number;
  placed: number;
  dropped: number;
  delayed: number;
  /** The placed counts mean something: the lanes layout, packed tracks or an import. */
  lanes: boolean;
  tracks?: number;
  frames?: number;
  bytes?: number;
  /** Characters an editor's file cannot hold (noncharacters), left out of it. */
  unrepresentable?: number;
  imported?: ImportTally;
  /** Characters of the titles that no installed font has. */
  missingGlyphs?: MissingGlyphs;
}

/** Only so many reasons are taken from an answer. */
const MAX_REASONS = 64;

/** Counts by code: entries with a count, in the answer's order. */
export function reasonCounts(value: unknown): Array<[string, number]> {
  if (typeof value !== "object" || value === null) return [];
  return Object.entries(value as Record<string, unknown>)
    .slice(0, MAX_REASONS)
    .filter((entry): entry is [string, number] => count(entry[1]) !== undefined);
}

function parseTally(value: unknown): ImportTally | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { read, kept, skipped, filtered } = value as Record<string, unknown>;
  const r = count(read);
  const k = count(kept);
  if (r === undefined || k === undefined) return undefined;
  return { read: r, kept: k, skipped: reasonCounts(skipped), filtered: reasonCounts(filtered) };
}

/** A successful run's detail, or null when it is not one. */
export function parseOutcome(detail: unknown): Outcome | null {
  if (typeof detail !== "object" || detail === null) return null;
  const d = detail as Record<string, unknown>;
  const [titles, placed, dropped, delayed] = [d.titles, d.placed, d.dropped, d.delayed].map(count);
  if (titles === undefined || placed === undefined || dropped === undefined || delayed === undefined) return null;
  const outcome: Outcome = { titles, placed, dropped, delayed, lanes: d.lanes === true };
  const path = text(d.path);
  if (path !== undefined) outcome.path = path;
  const format = text(d.format);
  if (format !== undefined) outcome.format = format;
  for (const key of ["tracks", "frames", "bytes", "unrepresentable"] as const) {
    const n = count(d[key]);
    if (n !== undefined) outcome[key] = n;
  }
  const imported = parseTally(d.imported);
  if (imported !== undefined) outcome.imported = imported;
  const missingGlyphs = parseMissingGlyphs(d.missing_glyphs);
  if (missingGlyphs !== undefined) outcome.missingGlyphs = missingGlyphs;
  return outcome;
}

/** A size in bytes as people read it: "512 字节", "12.3 KB", "4.0 MB". */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} 字节`;
  const units = ["KB", "MB", "GB", "TB"];
  let size = bytes / 1024;
  let unit = 0;
  while (size >= 1024 && unit < units.length - 1) {
    size /= 1024;
    unit += 1;
  }
  return `${size.toFixed(1)} ${units[unit]}`;
}

/** "（12.3 KB）" after a written file, or nothing when its size is not known. */
function sizeNote(outcome: Outcome): string {
  return outcome.bytes !== undefined ? `（${sizeText(outcome.bytes)}）` : "";
}

/** The Chinese line under a timeline's fixed success text. */
export function timelineSentence(outcome: Outcome): string {
  const where = outcome.path !== undefined ? `，已写入 ${fileName(outcome.path)}` : "";
  return `已生成 ${outcome.titles} 条弹幕${where}${sizeNote(outcome)}`;
}

/** The result line of a written video. */
export function videoSentence(outcome: Outcome): string {
  const frames = outcome.frames !== undefined ? `${outcome.frames} 帧` : "";
  return `✅ 已导出透明视频：${frames}${frames === "" ? "" : "，"}${outcome.titles} 条弹幕${sizeNote(outcome)}`;
}

/**
 * The line under the result: what an import read and kept, the track count
 * where the file has tracks, and the layout's counts where it decides placement.
 */
export function summaryLine(outcome: Outcome): string | null {
  const parts: string[] = [];
  if (outcome.imported) parts.push(`读取 ${outcome.imported.read} · 保留 ${outcome.imported.kept}`);
  if (outcome.tracks !== undefined) parts.push(`轨道 ${outcome.tracks} 条`);
  if (outcome.lanes || outcome.imported) {
    parts.push(`放置 ${outcome.placed} · 丢弃 ${outcome.dropped} · 延后 ${outcome.delayed}`);
  }
  if (outcome.unrepresentable) parts.push(`略去文件无法容纳的字符 ${outcome.unrepresentable} 个`);
  return parts.length === 0 ? null : parts.join(" · ");
}

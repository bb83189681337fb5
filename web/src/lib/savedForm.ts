/**
 * The form as the window keeps it between runs: one JSON object with a
 * version, holding what the user set (the lists as typed, the numbers and
 * switches, the source, the import's files and filters, the layout, the
 * formats) but not the seed, which is new at every start. Reading takes only
 * the keys it knows, each of the right kind; the rest keep their defaults.
 */
import { type DanmakuConfig, initialConfig } from "./config";
import { type ImportForm, initialImport } from "./importer";
import { initialLayout, type LayoutForm } from "./layout";
import { ENGINE_TABLES } from "./tables";
import { TIMELINE_FORMATS } from "./targets";
import { VIDEO_FORMATS } from "./video";

export const SAVED_FORM_VERSION = 1;
/** A form whose JSON text is longer than this (in UTF-8 bytes) is not kept. */
export const SAVED_FORM_CAP = 4 * 1024 * 1024;

export const UNREADABLE_NOTE = "上次的设置无法读取，已恢复默认";
export const PARTLY_UNREADABLE_NOTE = "上次的部分设置无法读取，这些项已恢复默认";
export const TOO_LARGE_NOTE = "表单超过 4 MiB，不再保存；关闭程序后这些内容不会保留";

export type FormLevel = 1 | 2 | 3;
export type FormSource = "lists" | "import";
type Numbers = Pick<
  DanmakuConfig,
  "total_danmaku" | "colorful_ratio" | "outside_stroke_enabled" | "duration_seconds" | "frame_rate"
>;

/** What is kept of the form. */
export interface SavedForm {
  config: Numbers;
  tab: FormLevel;
  /** Each level's text as typed. */
  raw: Record<FormLevel, string>;
  source: FormSource;
  importForm: ImportForm;
  layout: LayoutForm;
  videoFormatId: string;
  timelineFormatId: string;
}

export function defaultSavedForm(): SavedForm {
  const { total_danmaku, colorful_ratio, outside_stroke_enabled, duration_seconds, frame_rate } = initialConfig();
  return {
    config: { total_danmaku, colorful_ratio, outside_stroke_enabled, duration_seconds, frame_rate },
    tab: 1,
    raw: { 1: "", 2: "", 3: "" },
    source: "lists",
    importForm: initialImport(),
    layout: initialLayout(),
    videoFormatId: "prores",
    timelineFormatId: "otio",
  };
}

/** The JSON object kept for a form. */
export function savedFormJson(form: SavedForm): Record<string, unknown> {
  return {
    version: SAVED_FORM_VERSION,
    config: { ...form.config },
    tab: form.tab,
    texts: [form.raw[1], form.raw[2], form.raw[3]],
    source: form.source,
    import: { ...form.importForm, paths: [...form.importForm.paths] },
    layout: { ...form.layout },
    video_format: form.videoFormatId,
    timeline_format: form.timelineFormatId,
  };
}

/** The length of a text in UTF-8 bytes, which is what the cap counts. */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

type Check = (value: unknown) => boolean;

const isNumber: Check = (value) => typeof value === "number" && Number.isFinite(value);
const isBoolean: Check = (value) => typeof value === "boolean";
const isText: Check = (value) => typeof value === "string";
const isTextList: Check = (value) => Array.isArray(value) && value.every(isText);
const oneOf =
  (...allowed: readonly unknown[]): Check =>
  (value) =>
    allowed.includes(value);
const orNull =
  (check: Check): Check =>
  (value) =>
    value === null || check(value);

const CONFIG_CHECKS: Record<keyof Numbers, Check> = {
  total_danmaku: isNumber,
  colorful_ratio: isNumber,
  outside_stroke_enabled: isBoolean,
  duration_seconds: isNumber,
  frame_rate: isNumber,
};

const IMPORT_CHECKS: Record<keyof ImportForm, Check> = {
  paths: isTextList,
  format: oneOf("auto", ...ENGINE_TABLES.comment_formats.map((format) => format.id)),
  offset: isNumber,
  rangeIn: orNull(isNumber),
  rangeOut: orNull(isNumber),
  blockText: isText,
  mergeSeconds: isNumber,
  mergeCountSuffix: isBoolean,
  maxPerSecond: orNull(isNumber),
};

const LAYOUT_CHECKS: Record<keyof LayoutForm, Check> = {
  mode: oneOf(null, "random", "lanes"),
  preset: oneOf("1080p", "4k", "vertical", "custom"),
  customWidth: isNumber,
  customHeight: isNumber,
  motion: oneOf("default", "speed", "cross_seconds"),
  speed: isNumber,
  crossSeconds: isNumber,
  areaTopPercent: isNumber,
  areaBottomPercent: isNumber,
  overflow: oneOf("default", "delay", "drop", "overlap"),
  fixedLayer: oneOf("own", "shared"),
  packedTracks: orNull(isBoolean),
  font: isText,
  fontMin: isNumber,
  fontMax: isNumber,
};

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Reading one saved form: the keys it knows, and the names of those it had to leave at their defaults. */
class Reader {
  readonly skipped: string[] = [];

  /** The saved value under `key` when it passes `check`; absent: `fallback`, unnoted. */
  value<T>(saved: Record<string, unknown>, key: string, check: Check, fallback: T, name = key): T {
    if (!(key in saved)) return fallback;
    if (check(saved[key])) return saved[key] as T;
    this.skipped.push(name);
    return fallback;
  }

  /** An object of fields, each from the saved object under `key` when it passes its check. */
  fields<T extends object>(
    saved: Record<string, unknown>,
    key: string,
    checks: Record<keyof T, Check>,
    fallback: T,
  ): T {
    if (!(key in saved)) return fallback;
    const inner = saved[key];
    if (!isObject(inner)) {
      this.skipped.push(key);
      return fallback;
    }
    const taken = { ...fallback };
    for (const field of Object.keys(checks) as Array<keyof T & string>) {
      taken[field] = this.value(inner, field, checks[field], fallback[field], `${key}.${field}`);
    }
    return taken;
  }
}

export interface ReadForm {
  form: SavedForm;
  /** The saved keys of the wrong kind, left at their defaults ("layout.mode", "tab", …). */
  skipped: string[];
}

/**
 * The form in a saved value, or null when the value is not a saved form of
 * this version (damaged, or from another version of the program).
 */
export function readSavedForm(saved: unknown): ReadForm | null {
  if (!isObject(saved) || saved.version !== SAVED_FORM_VERSION) return null;
  const defaults = defaultSavedForm();
  const reader = new Reader();
  const texts = reader.value<unknown[] | null>(
    saved,
    "texts",
    (value) => Array.isArray(value) && value.length === 3 && value.every(isText),
    null,
  );
  const form: SavedForm = {
    config: reader.fields(saved, "config", CONFIG_CHECKS, defaults.config),
    tab: reader.value(saved, "tab", oneOf(1, 2, 3), defaults.tab),
    raw: texts ? { 1: texts[0] as string, 2: texts[1] as string, 3: texts[2] as string } : defaults.raw,
    source: reader.value(saved, "source", oneOf("lists", "import"), defaults.source),
    importForm: reader.fields(saved, "import", IMPORT_CHECKS, defaults.importForm),
    layout: reader.fields(saved, "layout", LAYOUT_CHECKS, defaults.layout),
    videoFormatId: reader.value(
      saved,
      "video_format",
      oneOf(...VIDEO_FORMATS.map((format) => format.id)),
      defaults.videoFormatId,
    ),
    timelineFormatId: reader.value(
      saved,
      "timeline_format",
      oneOf(...TIMELINE_FORMATS.map((format) => format.id)),
      defaults.timelineFormatId,
    ),
  };
  form.importForm = { ...form.importForm, paths: [...form.importForm.paths] };
  return { form, skipped: reader.skipped };
}

/**
 * What the start makes of `load_form`'s answer ({form, unreadable}): the form
 * to show (null: the defaults, as they are) and the note to show with it.
 */
export function restoredForm(answer: unknown): { form: SavedForm | null; note: string | null } {
  const saved = isObject(answer) ? answer.form : undefined;
  const unreadable = isObject(answer) && answer.unreadable === true;
  if (saved === null || saved === undefined) return { form: null, note: unreadable ? UNREADABLE_NOTE : null };
  const read = readSavedForm(saved);
  if (!read) return { form: null, note: UNREADABLE_NOTE };
  return { form: read.form, note: read.skipped.length > 0 ? PARTLY_UNREADABLE_NOTE : null };
}

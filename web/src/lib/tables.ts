/**
 * The engine's tables the page is built with: each request field's name and
 * unit, the formats of each kind with their menu labels and save dialogs, and
 * the numbers the engine and the page share. engine-tables.json is the
 * engine's `page_tables()` written into the page, and the engine's commands
 * suite checks the two are equal, so the page holds no copy of its own.
 */
import served from "./engine-tables.json";

export interface FieldRow {
  /** The field's name without the colon: "时长". */
  label: string;
  /** The command line's option that sets it ("--duration"); empty for none. */
  option: string;
  /** Put after each number of the range: " 秒", "%". */
  unit?: string;
  /** The shown value is the request's value times this (a percentage shows fractions × 100). */
  scale?: number;
}

export interface TimelineFormatRow {
  id: string;
  /** What the format menu shows: the format and who opens it. */
  label: string;
  extension: string;
  /** The save dialog's filter name. */
  filter: string;
  /** The save dialog's title. */
  title: string;
}

export interface VideoFormatRow {
  id: string;
  /** What the format menu shows. */
  label: string;
  /** The file's extension; null for a folder of numbered images. */
  extension: string | null;
}

export interface CommentFormatRow {
  id: string;
  label: string;
  /** Its files' usual extensions, without dots. */
  extensions: string[];
}

export interface EngineTables {
  /** By request key path ("duration_seconds", "layout.area", "import.offset"), and the form's names "count", "fps". */
  fields: Readonly<Record<string, FieldRow>>;
  timeline_formats: readonly TimelineFormatRow[];
  video_formats: readonly VideoFormatRow[];
  video_dialog_title: string;
  comment_formats: readonly CommentFormatRow[];
  frame_presets: Readonly<Record<string, [number, number]>>;
  /** Above this many video tracks an editor slows to a crawl opening the timeline. */
  many_tracks: number;
  /** How often each level-2 comment occurs. */
  level2_copies: number;
  /** Text sizes are set for a frame this many pixels high. */
  reference_frame_height: number;
}

export const ENGINE_TABLES = served as unknown as EngineTables;

/** Every output the engine writes, by kind: "时间线：OTIO、FCPXML、MLT、ASS 字幕 · 透明视频：ProRes 4444、…". */
export function outputFormatsLine(tables: EngineTables = ENGINE_TABLES): string {
  const timelines = tables.timeline_formats.map((format) => format.label.split("（")[0].trim());
  const videos = tables.video_formats.map((format) => format.label);
  return `时间线：${timelines.join("、")} · 透明视频：${videos.join("、")}`;
}

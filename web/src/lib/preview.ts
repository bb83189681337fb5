/**
 * The preview's scene as `preview_danmaku` answers it (its shape is
 * scene.schema.json, which the engine's suite checks its answers against),
 * and the geometry that places its titles: the same formula the timeline's
 * Transform follows, so the preview draws each title where the file puts it.
 */
import { type MissingGlyphs, parseMissingGlyphs } from "./outcomes";
import { ENGINE_TABLES } from "./tables";

export type TitleKind = "scroll" | "top" | "bottom";

export interface SceneTitle {
  text: string;
  /** First frame; may be negative, the clip then starts at frame 0. */
  start: number;
  duration: number;
  /** Points; pixels are size × text_scale × frame height / 1080. */
  size: number;
  colour: string;
  kind: TitleKind;
  /** Centre offsets from the frame centre as fractions of the frame width (right positive), at entry and exit. */
  pan: [number, number];
  /** Centre offset from the frame centre as a fraction of the frame height, up positive. */
  tilt: number;
  /** Measured box in frame pixels; 0 when the layout did not measure. */
  width: number;
  height: number;
  track: number;
}

export interface Scene {
  frame: [number, number];
  rate: number;
  /** Frames of the whole timeline. */
  frames: number;
  outline: boolean;
  font: string;
  /** Pixels per point on a 1080-pixel-high frame. */
  text_scale: number;
  titles: SceneTitle[];
  counts: { placed: number; dropped: number; delayed: number };
  tracks: number;
  /** The titles' characters that no installed font has; none when every one has a font. */
  missing_glyphs?: MissingGlyphs;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const KINDS = new Set<unknown>(["scroll", "top", "bottom"]);
const COLOUR = /^#[0-9a-fA-F]{6}$/;

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const positive = (value: unknown): value is number => finite(value) && value > 0;
const pairOf = (value: unknown): value is [number, number] =>
  Array.isArray(value) && value.length === 2 && finite(value[0]) && finite(value[1]);

function readTitle(value: unknown): SceneTitle | null {
  if (typeof value !== "object" || value === null) return null;
  const t = value as Record<string, unknown>;
  if (typeof t.text !== "string" || !finite(t.start) || !finite(t.duration) || !finite(t.size)) return null;
  if (!pairOf(t.pan) || !finite(t.tilt)) return null;
  return {
    text: t.text,
    start: t.start,
    duration: t.duration,
    size: t.size,
    colour: typeof t.colour === "string" && COLOUR.test(t.colour) ? t.colour : "#ffffff",
    kind: KINDS.has(t.kind) ? (t.kind as TitleKind) : "scroll",
    pan: [t.pan[0], t.pan[1]],
    tilt: t.tilt,
    width: finite(t.width) && t.width > 0 ? t.width : 0,
    height: finite(t.height) && t.height > 0 ? t.height : 0,
    track: finite(t.track) ? t.track : 0,
  };
}

/** A `preview_danmaku` answer as a scene, or the reason it is not one. */
export function parseScene(answer: unknown): Scene | string {
  if (typeof answer !== "object" || answer === null) return "预览数据无效";
  const s = answer as Record<string, unknown>;
  if (!pairOf(s.frame) || !positive(s.frame[0]) || !positive(s.frame[1])) return "预览数据无效: frame";
  if (!positive(s.rate)) return "预览数据无效: rate";
  if (!finite(s.frames) || s.frames < 0) return "预览数据无效: frames";
  if (!Array.isArray(s.titles)) return "预览数据无效: titles";
  const titles: SceneTitle[] = new Array<SceneTitle>(s.titles.length);
  for (let i = 0; i < s.titles.length; i++) {
    const title = readTitle(s.titles[i]);
    if (!title) return `预览数据无效: titles[${i}]`;
    titles[i] = title;
  }
  const counts = (typeof s.counts === "object" && s.counts !== null ? s.counts : {}) as Record<string, unknown>;
  const count = (value: unknown) => (finite(value) ? value : 0);
  const missing = parseMissingGlyphs(s.missing_glyphs);
  return {
    frame: [s.frame[0], s.frame[1]],
    rate: s.rate,
    frames: Math.floor(s.frames),
    outline: s.outline === true,
    font: typeof s.font === "string" ? s.font : "",
    text_scale: positive(s.text_scale) ? s.text_scale : 1,
    titles,
    counts: { placed: count(counts.placed), dropped: count(counts.dropped), delayed: count(counts.delayed) },
    tracks: count(s.tracks),
    ...(missing && { missing_glyphs: missing }),
  };
}

/** Whether the title is on screen at frame f. */
export function isAlive(title: SceneTitle, f: number): boolean {
  return title.start <= f && f < title.start + title.duration;
}

/** The title's centre at frame f in frame pixels (x right, y down). */
export function titleCentre(frame: [number, number], title: SceneTitle, f: number): [number, number] {
  const [w, h] = frame;
  const progress = title.duration > 0 ? (f - title.start) / title.duration : 0;
  const pan = title.pan[0] + (title.pan[1] - title.pan[0]) * progress;
  return [w / 2 + w * pan, h / 2 - h * title.tilt];
}

/** A family name as a CSS font-family entry, quoted so that spaces and digits are safe. */
export function familyCss(family: string): string {
  const name = family.replace(/["\\]/g, "").trim();
  return name === "" ? "sans-serif" : `"${name}", sans-serif`;
}

/** The text's pixel size on the frame. */
export function fontPixels(title: SceneTitle, textScale: number, frameHeight: number): number {
  return (title.size * textScale * frameHeight) / ENGINE_TABLES.reference_frame_height;
}

/**
 * The title's box at frame f in frame pixels: the measured box when the layout
 * measured one, else `textWidth` (the text's drawn width) by the font size.
 */
export function titleRect(
  frame: [number, number],
  title: SceneTitle,
  f: number,
  textScale: number,
  textWidth: number,
): Rect {
  const [cx, cy] = titleCentre(frame, title, f);
  const width = title.width > 0 ? title.width : textWidth;
  const height = title.height > 0 ? title.height : fontPixels(title, textScale, frame[1]);
  return { x: cx - width / 2, y: cy - height / 2, width, height };
}

export function scaleRect(rect: Rect, scale: number): Rect {
  return { x: rect.x * scale, y: rect.y * scale, width: rect.width * scale, height: rect.height * scale };
}

/**
 * The largest box of the frame's aspect that fits the stage, in whole pixels
 * so that the page lays the canvas out at exactly that width.
 */
export function letterbox(stageWidth: number, stageHeight: number, frame: [number, number]): [number, number] {
  if (stageWidth <= 0 || stageHeight <= 0) return [0, 0];
  const scale = Math.min(stageWidth / frame[0], stageHeight / frame[1]);
  return [Math.floor(frame[0] * scale + 1e-9), Math.floor(frame[1] * scale + 1e-9)];
}

/**
 * The titles alive at a frame, found without looking at the others: every
 * title is listed in each bucket of `bucketFrames` frames it overlaps, so a
 * lookup scans one bucket. Lists keep the drawing order (by track, then as
 * the scene lists them), the order in which an editor stacks the tracks.
 */
export class TimeIndex {
  readonly bucketFrames: number;
  private readonly starts: Float64Array;
  private readonly ends: Float64Array;
  private readonly offsets: Int32Array;
  private readonly entries: Int32Array;

  constructor(titles: readonly SceneTitle[], frames: number, bucketFrames: number) {
    this.bucketFrames = Math.max(1, Math.floor(bucketFrames));
    const count = titles.length;
    this.starts = new Float64Array(count);
    this.ends = new Float64Array(count);
    for (let i = 0; i < count; i++) {
      this.starts[i] = titles[i].start;
      this.ends[i] = titles[i].start + titles[i].duration;
    }
    const order = drawingOrder(titles);
    const buckets = Math.max(1, Math.ceil(frames / this.bucketFrames));
    const span = (i: number): [number, number] | null => {
      const first = Math.max(Math.ceil(this.starts[i]), 0);
      const last = Math.min(Math.ceil(this.ends[i]), frames) - 1;
      if (last < first) return null;
      return [Math.floor(first / this.bucketFrames), Math.floor(last / this.bucketFrames)];
    };
    this.offsets = new Int32Array(buckets + 1);
    for (let i = 0; i < count; i++) {
      const s = span(i);
      if (s) for (let b = s[0]; b <= s[1]; b++) this.offsets[b + 1]++;
    }
    for (let b = 0; b < buckets; b++) this.offsets[b + 1] += this.offsets[b];
    this.entries = new Int32Array(this.offsets[buckets]);
    const fill = this.offsets.slice(0, buckets);
    for (const i of order) {
      const s = span(i);
      if (s) for (let b = s[0]; b <= s[1]; b++) this.entries[fill[b]++] = i;
    }
  }

  /** Indices of the titles alive at frame f, in drawing order. */
  alive(f: number): number[] {
    const out: number[] = [];
    if (!(f >= 0)) return out;
    const b = Math.floor(f / this.bucketFrames);
    if (b + 1 >= this.offsets.length) return out;
    for (let at = this.offsets[b]; at < this.offsets[b + 1]; at++) {
      const i = this.entries[at];
      if (this.starts[i] <= f && f < this.ends[i]) out.push(i);
    }
    return out;
  }
}

/** Title indices by track, then by their place in the scene. */
export function drawingOrder(titles: readonly SceneTitle[]): Int32Array {
  const order = new Int32Array(titles.length);
  let sorted = true;
  for (let i = 0; i < titles.length; i++) {
    order[i] = i;
    if (i > 0 && titles[i].track < titles[i - 1].track) sorted = false;
  }
  if (!sorted) order.sort((a, b) => titles[a].track - titles[b].track || a - b);
  return order;
}

/** How many titles are alive at each frame of the timeline. */
export function densityPerFrame(titles: readonly SceneTitle[], frames: number): Int32Array {
  const change = new Int32Array(frames + 1);
  for (const title of titles) {
    const first = Math.max(Math.ceil(title.start), 0);
    const end = Math.min(Math.ceil(title.start + title.duration), frames);
    if (end <= first) continue;
    change[first]++;
    change[end]--;
  }
  const counts = new Int32Array(frames);
  let alive = 0;
  for (let f = 0; f < frames; f++) {
    alive += change[f];
    counts[f] = alive;
  }
  return counts;
}

/** The density strip's columns: each the highest count among the frames it covers, so no peak is lost. */
export function densityColumns(perFrame: Int32Array, columns: number): Int32Array {
  const out = new Int32Array(Math.max(0, columns));
  const frames = perFrame.length;
  if (frames === 0) return out;
  for (let c = 0; c < out.length; c++) {
    const lo = Math.min(Math.floor((c * frames) / out.length), frames - 1);
    const hi = Math.max(lo + 1, Math.floor(((c + 1) * frames) / out.length));
    let most = 0;
    for (let f = lo; f < hi; f++) if (perFrame[f] > most) most = perFrame[f];
    out[c] = most;
  }
  return out;
}

/** The playhead's text: seconds with two decimals and the frame number. */
export function playheadText(frame: number, rate: number): string {
  return `${(frame / rate).toFixed(2)} 秒 · 第 ${frame} 帧`;
}

/** The frame shown after `seconds` of playing from the start, held inside the timeline. */
export function frameAtSeconds(seconds: number, rate: number, frames: number): number {
  // A hair of slack so that 0.58 s at 50 fps lands on frame 29, not 28.99999.
  const frame = Math.floor(seconds * rate + 1e-6);
  return Math.min(Math.max(frame, 0), Math.max(frames - 1, 0));
}

/** The request's text scale (layout.text_scale), 1 when it has none. */
export function textScaleOf(request: unknown): number {
  if (typeof request !== "object" || request === null) return 1;
  const layout = (request as { layout?: unknown }).layout;
  if (typeof layout !== "object" || layout === null) return 1;
  const scale = (layout as { text_scale?: unknown }).text_scale;
  return positive(scale) ? scale : 1;
}

/** The status line for a shown scene. */
export function sceneSummary(scene: Scene): string {
  const parts = [
    `${scene.titles.length} 条弹幕`,
    `轨道 ${scene.tracks} 条`,
    `${scene.frame[0]}×${scene.frame[1]}`,
    `${Number(scene.rate.toFixed(3))} fps`,
  ];
  if (scene.counts.dropped > 0) parts.push(`丢弃 ${scene.counts.dropped}`);
  if (scene.counts.delayed > 0) parts.push(`延后 ${scene.counts.delayed}`);
  return parts.join(" · ");
}

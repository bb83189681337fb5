/**
 * The engine's defaults: the values the form starts from, and what a request
 * that leaves a key out gets. They are the engine's own table, as
 * `request_limits` serves it under "defaults"; engine-defaults.json is that
 * answer written into the page when it is built, and the engine's unit suite
 * checks the two are equal, so the page holds no default of its own.
 */
import served from "./engine-defaults.json";

export interface RequestDefaults {
  total_danmaku: number;
  colorful_ratio: number;
  outside_stroke_enabled: boolean;
  duration_seconds: number;
  frame_rate: number;
}

export interface LayoutDefaults {
  mode: "random" | "lanes";
  frame: [number, number];
  /** Without speed or crossing time, a scrolling title moves one frame width in this many seconds. */
  cross_width_seconds: number;
  font: string;
  font_sizes: [number, number];
  text_scale: number;
  area: [number, number];
  overflow: "delay" | "drop" | "overlap";
  tracks: "per-comment" | "packed";
  fixed_seconds: number;
  /** Top and bottom comments in rows of their own over the scrolling ones, or sharing theirs. */
  fixed_layer: "own" | "shared";
  /** Subtitles: whether they carry the measured font, and what becomes of emoji. */
  embed_font: string;
  emoji: string;
  line_spacing: number;
  gap: number;
  max_delay: number;
}

export interface EngineDefaults {
  request: RequestDefaults;
  /** For comments drawn from the level lists. */
  layout: LayoutDefaults;
  /** For an import's comments. */
  imported_layout: LayoutDefaults;
}

export const ENGINE_DEFAULTS = served as EngineDefaults;

/**
 * The layout section of the form and the request's "layout" object built from
 * it. Every control starts at the program's own default, and the object holds
 * only what differs from those defaults, so an untouched section sends no
 * "layout" key at all and the request keeps its original bytes.
 */
import { ENGINE_DEFAULTS } from "./defaults";
import { ENGINE_TABLES } from "./tables";

export type LayoutMode = "random" | "lanes";
export type FramePreset = "1080p" | "4k" | "vertical" | "custom";
export type Motion = "default" | "speed" | "cross_seconds";
export type Overflow = "default" | "delay" | "drop" | "overlap";
export type FixedLayer = "own" | "shared";

export interface LayoutForm {
  /** null until chosen: the source's own default (random for the lists, lanes for an import). */
  mode: LayoutMode | null;
  preset: FramePreset;
  /** Used only with the "custom" preset. */
  customWidth: number;
  customHeight: number;
  motion: Motion;
  /** Pixels per second. */
  speed: number;
  crossSeconds: number;
  /** The band titles use, as percentages of the frame height from the top. */
  areaTopPercent: number;
  areaBottomPercent: number;
  overflow: Overflow;
  /** Lanes: top and bottom comments in rows of their own, drawn over the scrolling ones, or in theirs. */
  fixedLayer: FixedLayer;
  /** null until chosen: the source's own default (packed for an import, one track per comment for the lists). */
  packedTracks: boolean | null;
  font: string;
  fontMin: number;
  fontMax: number;
}

export interface LayoutRequest {
  mode?: LayoutMode;
  frame?: [number, number];
  speed?: number;
  cross_seconds?: number;
  area?: [number, number];
  overflow?: "delay" | "drop" | "overlap";
  tracks?: "packed" | "per-comment";
  fixed_layer?: FixedLayer;
  font?: string;
  font_sizes?: [number, number];
}

/** The named frame sizes: the engine's, as --frame takes them. */
export const FRAME_PRESETS = ENGINE_TABLES.frame_presets as Readonly<
  Record<Exclude<FramePreset, "custom">, [number, number]>
>;

const DEFAULTS = ENGINE_DEFAULTS.layout;
export const DEFAULT_FONT = DEFAULTS.font;
const DEFAULT_FONT_SIZES = DEFAULTS.font_sizes;
const DEFAULT_AREA_PERCENT = DEFAULTS.area.map(fractionToPercent) as [number, number];
/** Without speed or crossing time, a scrolling title moves one frame width in this many seconds. */
export const DEFAULT_CROSS_WIDTH_SECONDS = DEFAULTS.cross_width_seconds;

/** The preset of the engine's default frame, or "custom" when none has its size. */
function defaultPreset(): FramePreset {
  const [width, height] = DEFAULTS.frame;
  const named = Object.entries(FRAME_PRESETS).find(([, size]) => size[0] === width && size[1] === height);
  return named ? (named[0] as FramePreset) : "custom";
}

export function initialLayout(): LayoutForm {
  const [width, height] = DEFAULTS.frame;
  return {
    mode: null,
    preset: defaultPreset(),
    customWidth: width,
    customHeight: height,
    motion: "default",
    speed: width / DEFAULT_CROSS_WIDTH_SECONDS,
    crossSeconds: DEFAULT_CROSS_WIDTH_SECONDS,
    areaTopPercent: DEFAULT_AREA_PERCENT[0],
    areaBottomPercent: DEFAULT_AREA_PERCENT[1],
    overflow: "default",
    fixedLayer: DEFAULTS.fixed_layer,
    packedTracks: null,
    font: DEFAULT_FONT,
    fontMin: DEFAULT_FONT_SIZES[0],
    fontMax: DEFAULT_FONT_SIZES[1],
  };
}

/** The frame size the form describes, width first. */
export function frameSize(form: LayoutForm): [number, number] {
  return form.preset === "custom" ? [form.customWidth, form.customHeight] : [...FRAME_PRESETS[form.preset]];
}

/** The mode a request gets without a "mode" key: imports are laid out in lanes. */
export function defaultMode(imported: boolean): LayoutMode {
  return (imported ? ENGINE_DEFAULTS.imported_layout : DEFAULTS).mode;
}

/** Whether titles share tracks without a choice: an import's timeline would otherwise get a track per comment. */
export function defaultPacked(imported: boolean): boolean {
  return (imported ? ENGINE_DEFAULTS.imported_layout : DEFAULTS).tracks === "packed";
}

/** Whether the packed-tracks box shows ticked: the choice made, else the source's default. */
export function shownPacked(form: LayoutForm, imported: boolean): boolean {
  return form.packedTracks ?? defaultPacked(imported);
}

/** Fields that only the lanes layout reads; the random layout leaves them alone. */
export const LANES_ONLY_HINT = "仅分道排布使用";

/** The mode the section shows: the one chosen, else the source's default. */
export function shownMode(form: LayoutForm, imported: boolean): LayoutMode {
  return form.mode ?? defaultMode(imported);
}

/**
 * The request's "layout" object, or undefined when every control is at its
 * default. Values are passed on as the form holds them: the native side
 * checks them and names a bad one in its answer.
 */
export function layoutRequest(form: LayoutForm, imported = false): LayoutRequest | undefined {
  const layout: LayoutRequest = {};
  if (form.mode !== null && form.mode !== defaultMode(imported)) layout.mode = form.mode;
  const [width, height] = frameSize(form);
  if (width !== DEFAULTS.frame[0] || height !== DEFAULTS.frame[1]) layout.frame = [width, height];
  if (form.motion === "speed") layout.speed = form.speed;
  if (form.motion === "cross_seconds") layout.cross_seconds = form.crossSeconds;
  if (form.areaTopPercent !== DEFAULT_AREA_PERCENT[0] || form.areaBottomPercent !== DEFAULT_AREA_PERCENT[1]) {
    layout.area = [percentToFraction(form.areaTopPercent), percentToFraction(form.areaBottomPercent)];
  }
  if (form.overflow !== "default") layout.overflow = form.overflow;
  if (form.fixedLayer !== DEFAULTS.fixed_layer) layout.fixed_layer = form.fixedLayer;
  // The engine packs an import's tracks unless asked otherwise, and gives the
  // lists one track per comment: only a choice away from that is sent.
  const packed = shownPacked(form, imported);
  if (packed !== defaultPacked(imported)) layout.tracks = packed ? "packed" : "per-comment";
  const font = form.font.trim();
  if (font !== "" && font !== DEFAULT_FONT) layout.font = font;
  if (form.fontMin !== DEFAULT_FONT_SIZES[0] || form.fontMax !== DEFAULT_FONT_SIZES[1]) {
    layout.font_sizes = [form.fontMin, form.fontMax];
  }
  return Object.keys(layout).length === 0 ? undefined : layout;
}

/** 2.8 → 0.028 rather than 0.027999999999999997: twelve digits drop the binary noise. */
export function percentToFraction(percent: number): number {
  return Number((percent / 100).toPrecision(12));
}

/** 0.8 → 80 rather than 80.00000000000001. */
function fractionToPercent(fraction: number): number {
  return Number((fraction * 100).toPrecision(12));
}

/** Whether the layout section holds anything but the defaults (shown beside its title). */
export function layoutChanged(form: LayoutForm, imported = false): boolean {
  return layoutRequest(form, imported) !== undefined;
}

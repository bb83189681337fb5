import {
  familyCss,
  fontPixels,
  type Rect,
  scaleRect,
  type Scene,
  type SceneTitle,
  TimeIndex,
  titleCentre,
  titleRect,
} from "../lib/preview";
import { drawText, fitStretch, type Sprite, SpriteCache, type TextLook } from "../lib/sprites";

export interface DrawnTitle {
  /** The title's place in the scene's list. */
  index: number;
  text: string;
  colour: string;
  /** In canvas (CSS) pixels from the canvas's top-left corner. */
  rect: Rect;
  /** The advance width the text was drawn with at the last draw, in canvas (CSS) pixels; null before. */
  drawnWidth: number | null;
}

/** Line ends the canvas does not break at: such a text is drawn on one line, as wide as it comes. */
const LINE_BREAK = /[\n\r\u2028\u2029]/;

/** The advance width a title is drawn with, in frame pixels: the measured one, or 0 to draw it as it comes. */
function fitWidthOf(title: SceneTitle): number {
  return title.width > 0 && !LINE_BREAK.test(title.text) ? title.width : 0;
}

const CHECKER_CSS_PX = 16;
const CHECKER_DARK = "#1c1c1c";
const CHECKER_LIGHT = "#2a2a2a";

/**
 * Draws one frame of a scene on a canvas: the background, then the titles
 * alive at that frame in drawing order, each where the timeline puts it.
 */
export class PreviewPainter {
  private readonly context: CanvasRenderingContext2D;
  private scene: Scene | null = null;
  private index: TimeIndex | null = null;
  private textScale = 1;
  private family = "sans-serif";
  /** Drawn text widths in frame pixels for titles the layout did not measure; NaN until drawn. */
  private textWidths = new Float64Array(0);
  /** Advance widths of the titles as last drawn, in device pixels; NaN until drawn. */
  private drawnWidths = new Float64Array(0);
  private background: ImageBitmap | null = null;
  private checker: CanvasPattern | null = null;
  /** Canvas CSS pixels per frame pixel. */
  scale = 1;
  private cssWidth = 0;
  private cssHeight = 0;
  private pixelRatio = 1;
  private deviceFonts = new Map<number, string>();
  private readonly sprites = new SpriteCache<OffscreenCanvas>((width, height) => {
    const image = new OffscreenCanvas(width, height);
    return { image, context: image.getContext("2d")! };
  });

  constructor(private readonly canvas: HTMLCanvasElement) {
    const context = canvas.getContext("2d");
    if (!context) throw new Error("no 2D canvas");
    this.context = context;
  }

  setScene(scene: Scene | null, textScale: number): void {
    this.scene = scene;
    this.textScale = textScale;
    this.index = scene ? new TimeIndex(scene.titles, scene.frames, Math.max(1, Math.round(scene.rate))) : null;
    this.family = familyCss(scene?.font ?? "");
    this.textWidths = new Float64Array(scene?.titles.length ?? 0).fill(NaN);
    this.drawnWidths = new Float64Array(scene?.titles.length ?? 0).fill(NaN);
    this.deviceFonts.clear();
    this.sprites.clear();
  }

  setBackground(picture: ImageBitmap | null): void {
    this.background = picture;
  }

  /** Sizes the canvas to the letterboxed frame (CSS pixels) at the screen's pixel ratio. */
  setSize(cssWidth: number, cssHeight: number, pixelRatio: number): void {
    this.cssWidth = cssWidth;
    this.cssHeight = cssHeight;
    this.pixelRatio = pixelRatio;
    this.canvas.style.width = `${cssWidth}px`;
    this.canvas.style.height = `${cssHeight}px`;
    this.canvas.width = Math.max(1, Math.round(cssWidth * pixelRatio));
    this.canvas.height = Math.max(1, Math.round(cssHeight * pixelRatio));
    this.scale = this.scene ? cssWidth / this.scene.frame[0] : 1;
    this.checker = null;
    this.deviceFonts.clear();
    this.sprites.clear();
  }

  private fontFor(pixels: number): string {
    return `${pixels.toFixed(2)}px ${this.family}`;
  }

  /** The text's drawn width in frame pixels, measured once per title. */
  private textWidth(i: number): number {
    const scene = this.scene!;
    let width = this.textWidths[i];
    if (Number.isNaN(width)) {
      const title = scene.titles[i];
      const pixels = fontPixels(title, this.textScale, scene.frame[1]);
      this.context.font = this.fontFor(pixels);
      width = this.context.measureText(title.text).width;
      this.textWidths[i] = width;
    }
    return width;
  }

  private paintBackground(): void {
    const c = this.context;
    if (this.background) {
      // Black under the picture: its transparent parts must not keep the last frame.
      c.fillStyle = "#000000";
      c.fillRect(0, 0, this.cssWidth, this.cssHeight);
      c.drawImage(this.background, 0, 0, this.cssWidth, this.cssHeight);
      return;
    }
    if (!this.checker) {
      const tile = document.createElement("canvas");
      tile.width = tile.height = CHECKER_CSS_PX * 2;
      const t = tile.getContext("2d")!;
      t.fillStyle = CHECKER_DARK;
      t.fillRect(0, 0, tile.width, tile.height);
      t.fillStyle = CHECKER_LIGHT;
      t.fillRect(0, 0, CHECKER_CSS_PX, CHECKER_CSS_PX);
      t.fillRect(CHECKER_CSS_PX, CHECKER_CSS_PX, CHECKER_CSS_PX, CHECKER_CSS_PX);
      this.checker = c.createPattern(tile, "repeat");
    }
    c.fillStyle = this.checker ?? CHECKER_DARK;
    c.fillRect(0, 0, this.cssWidth, this.cssHeight);
  }

  /** Draws frame f; the answer is how long it took in milliseconds. */
  draw(f: number): number {
    const began = performance.now();
    const c = this.context;
    c.setTransform(this.pixelRatio, 0, 0, this.pixelRatio, 0, 0);
    this.paintBackground();
    const scene = this.scene;
    if (!scene || !this.index) return performance.now() - began;

    // Titles are drawn in device pixels: positions are frame pixels times the
    // scale, font sizes rounded to whole pixels (Chromium draws outlined text of
    // fractional sizes many times slower), each title a bitmap made once and
    // fitted to the width the layout measured.
    c.setTransform(1, 0, 0, 1, 0, 0);
    const device = this.scale * this.pixelRatio;
    const outline = scene.outline ? ((2 * scene.frame[1]) / 1080) * device : 0;
    this.sprites.beginFrame();
    // All sprites first, then all copies: see SpriteCache.
    const alive = this.index.alive(f);
    const looks: TextLook[] = [];
    const found: Array<Sprite<OffscreenCanvas> | null> = [];
    for (const i of alive) {
      const title = scene.titles[i];
      const look = {
        font: this.deviceFont(Math.round(fontPixels(title, this.textScale, scene.frame[1]) * device)),
        colour: title.colour,
        outline,
      };
      looks.push(look);
      found.push(this.sprites.spriteFor(i, title.text, look, fitWidthOf(title) * device));
    }
    for (let at = 0; at < alive.length; at++) {
      const i = alive[at];
      const title = scene.titles[i];
      const [x, y] = titleCentre(scene.frame, title, f);
      const sprite = found[at];
      if (sprite && SpriteCache.isCurrent(sprite)) {
        const left = Math.round(x * device) - sprite.anchorX;
        const top = Math.round(y * device) - sprite.anchorY;
        c.drawImage(
          sprite.image,
          sprite.x,
          sprite.y,
          sprite.width,
          sprite.height,
          left,
          top,
          sprite.width,
          sprite.height,
        );
        this.drawnWidths[i] = sprite.textWidth;
        continue;
      }
      // No room left for it this frame: drawn as text.
      c.font = looks[at].font;
      const natural = c.measureText(title.text).width;
      const stretch = fitStretch(natural, fitWidthOf(title) * device);
      drawText(c, title.text, looks[at], x * device, y * device, stretch);
      this.drawnWidths[i] = natural * stretch;
    }
    return performance.now() - began;
  }

  /** The font for a size in whole device pixels. */
  private deviceFont(devicePixels: number): string {
    let font = this.deviceFonts.get(devicePixels);
    if (font === undefined) {
      font = `${Math.max(devicePixels, 1)}px ${this.family}`;
      this.deviceFonts.set(devicePixels, font);
    }
    return font;
  }

  /** The titles drawn at frame f with their boxes on the canvas. */
  drawnTitles(f: number): DrawnTitle[] {
    const scene = this.scene;
    if (!scene || !this.index) return [];
    return this.index.alive(f).map((i) => {
      const title = scene.titles[i];
      const width = title.width > 0 ? title.width : this.textWidth(i);
      return {
        index: i,
        text: title.text,
        colour: title.colour,
        rect: scaleRect(titleRect(scene.frame, title, f, this.textScale, width), this.scale),
        drawnWidth: Number.isNaN(this.drawnWidths[i]) ? null : this.drawnWidths[i] / this.pixelRatio,
      };
    });
  }
}

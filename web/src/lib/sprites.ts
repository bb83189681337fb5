/**
 * Titles drawn once into shared bitmaps ("pages") and copied from there each
 * frame. Chromium's canvas shapes and rasterises every outlined text again on
 * every draw, which at hundreds of titles per frame costs far more than
 * copying pixels; drawing a text into a page costs less than drawing it
 * straight onto the frame.
 *
 * Pages are filled shelf by shelf. When every page is full, the page used
 * least recently is emptied, at most once per frame: titles that find no room
 * after that are drawn as text by the caller.
 *
 * Copying from a page that has just been drawn into makes Chromium take a
 * snapshot of the whole page, so a frame first makes all its sprites and only
 * then copies them; `isCurrent` tells which of them lost their page between.
 */
import { ShelfPacker } from "./shelves";

export const PAGE_SIZE = 1024;
/** At most 32 pages: 128 MB of bitmaps, reached only with thousands of titles on screen. */
export const MAX_PAGES = 32;

/** What the cache needs of a 2D canvas context. */
export interface SpriteContext {
  font: string;
  textAlign: CanvasTextAlign;
  textBaseline: CanvasTextBaseline;
  lineJoin: CanvasLineJoin;
  lineWidth: number;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  fillStyle: string | CanvasGradient | CanvasPattern;
  measureText(
    text: string,
  ): Pick<
    TextMetrics,
    | "width"
    | "actualBoundingBoxLeft"
    | "actualBoundingBoxRight"
    | "actualBoundingBoxAscent"
    | "actualBoundingBoxDescent"
  >;
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  strokeText(text: string, x: number, y: number): void;
  fillText(text: string, x: number, y: number): void;
  clearRect(x: number, y: number, width: number, height: number): void;
}

export interface Surface<Image> {
  image: Image;
  context: SpriteContext;
}

/** Makes a bitmap of the given size with its context. */
export type MakeSurface<Image> = (width: number, height: number) => Surface<Image>;

export interface TextLook {
  /** A CSS font in device pixels. */
  font: string;
  colour: string;
  /** Outline width in device pixels; 0 for none. */
  outline: number;
}

interface Page<Image> {
  surface: Surface<Image>;
  packer: ShelfPacker;
  usedIn: number;
  generation: number;
  keys: number[];
}

export interface Sprite<Image> {
  image: Image;
  /** The sprite's box in its page. */
  x: number;
  y: number;
  width: number;
  height: number;
  /** Where the text's anchor (centre, middle) sits, from the box's corner. */
  anchorX: number;
  anchorY: number;
  /** The drawn text's advance width in device pixels. */
  textWidth: number;
  page: Page<Image>;
  generation: number;
}

export class SpriteCache<Image> {
  private readonly sprites = new Map<number, Sprite<Image>>();
  private readonly pages: Array<Page<Image>> = [];
  private readonly measure: SpriteContext;
  private frame = 0;
  private emptiedThisFrame = false;

  constructor(
    private readonly makeSurface: MakeSurface<Image>,
    private readonly pageSize = PAGE_SIZE,
    private readonly maxPages = MAX_PAGES,
  ) {
    this.measure = makeSurface(1, 1).context;
  }

  clear(): void {
    this.sprites.clear();
    this.pages.length = 0;
  }

  beginFrame(): void {
    this.frame++;
    this.emptiedThisFrame = false;
  }

  get pageCount(): number {
    return this.pages.length;
  }

  /** Whether a sprite handed out earlier still holds its pixels. */
  static isCurrent<Image>(sprite: Sprite<Image>): boolean {
    return sprite.generation === sprite.page.generation;
  }

  /**
   * The sprite of title `key`, drawn now if it has none; null when there is no
   * room for it. A `fitWidth` above 0 stretches or narrows the text
   * horizontally so that its advance width is exactly that many device pixels.
   */
  spriteFor(key: number, text: string, look: TextLook, fitWidth = 0): Sprite<Image> | null {
    const held = this.sprites.get(key);
    if (held) {
      held.page.usedIn = this.frame;
      return held;
    }
    const m = this.measure;
    m.font = look.font;
    m.textAlign = "center";
    m.textBaseline = "middle";
    const box = m.measureText(text);
    const stretch = fitStretch(box.width, fitWidth);
    // The outline widens with the text it is stretched with.
    const padX = Math.ceil(look.outline * Math.max(stretch, 1)) + 1;
    const pad = Math.ceil(look.outline) + 1;
    const anchorX = Math.max(Math.ceil(box.actualBoundingBoxLeft * stretch), 0) + padX;
    const anchorY = Math.max(Math.ceil(box.actualBoundingBoxAscent), 0) + pad;
    const width = anchorX + Math.max(Math.ceil(box.actualBoundingBoxRight * stretch), 0) + padX;
    const height = anchorY + Math.max(Math.ceil(box.actualBoundingBoxDescent), 0) + pad;

    const found = this.room(width, height);
    if (!found) return null;
    const [page, x, y] = found;
    drawText(page.surface.context, text, look, x + anchorX, y + anchorY, stretch);
    const sprite = {
      image: page.surface.image,
      x,
      y,
      width,
      height,
      anchorX,
      anchorY,
      textWidth: box.width * stretch,
      page,
      generation: page.generation,
    };
    this.sprites.set(key, sprite);
    page.keys.push(key);
    page.usedIn = this.frame;
    return sprite;
  }

  private room(width: number, height: number): [Page<Image>, number, number] | null {
    if (width > this.pageSize || height > this.pageSize) return null;
    for (const page of this.pages) {
      const at = page.packer.place(width, height);
      if (at) return [page, ...at];
    }
    if (this.pages.length < this.maxPages) {
      const page = {
        surface: this.makeSurface(this.pageSize, this.pageSize),
        packer: new ShelfPacker(this.pageSize),
        usedIn: this.frame,
        generation: 0,
        keys: [],
      };
      this.pages.push(page);
      const at = page.packer.place(width, height);
      return at ? [page, ...at] : null;
    }
    if (this.emptiedThisFrame || this.pages.length === 0) return null;
    // Every page is full: empty the one used least recently and start it again.
    this.emptiedThisFrame = true;
    const oldest = this.pages.reduce((a, b) => (b.usedIn < a.usedIn ? b : a));
    for (const key of oldest.keys) this.sprites.delete(key);
    oldest.keys = [];
    oldest.generation++;
    oldest.packer.empty();
    oldest.surface.context.clearRect(0, 0, this.pageSize, this.pageSize);
    const at = oldest.packer.place(width, height);
    return at ? [oldest, ...at] : null;
  }
}

/** The horizontal scale that makes a text of advance `drawn` as wide as `wanted`; 1 when there is nothing to fit. */
export function fitStretch(drawn: number, wanted: number): number {
  return wanted > 0 && drawn > 0 && Number.isFinite(wanted) ? wanted / drawn : 1;
}

/** Draws a text centred at (x, y): the black outline first, then the fill, stretched horizontally. */
export function drawText(c: SpriteContext, text: string, look: TextLook, x: number, y: number, stretch: number): void {
  c.font = look.font;
  c.textAlign = "center";
  c.textBaseline = "middle";
  if (stretch !== 1) {
    c.setTransform(stretch, 0, 0, 1, x, y);
    x = y = 0;
  }
  if (look.outline > 0) {
    c.lineJoin = "round";
    c.lineWidth = look.outline;
    c.strokeStyle = "#000000";
    c.strokeText(text, x, y);
  }
  c.fillStyle = look.colour;
  c.fillText(text, x, y);
  if (stretch !== 1) c.setTransform(1, 0, 0, 1, 0, 0);
}

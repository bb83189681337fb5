/**
 * Which characters of a scene the page's fonts cannot draw. Chromium draws a
 * character no font has as the first font's "missing glyph" box, the same box
 * for every such character, so a character drawn exactly like a reference
 * character that no font can have (the noncharacter U+10FFFF) is missing.
 */
import { codePointName } from "./outcomes";

/** At most this many distinct characters are checked per scene. */
export const MAX_CHECKED = 8192;
/** Characters compared with the box on one canvas: two rows of cells, the box in the first. */
const BATCH = 63;
const COLUMNS = 32;
const CELL = 32;
const FONT_PIXELS = 20;
/** Texts read, or characters measured, between two chances to pause. */
const TEXTS_PER_PAUSE = 1024;
const MEASURES_PER_PAUSE = 16;
const NO_GLYPH = "\u{10FFFF}";
/** The size of the canvas the check draws on. */
export const GLYPH_CANVAS: [number, number] = [COLUMNS * CELL, Math.ceil((BATCH + 1) / COLUMNS) * CELL];

/** Marks, controls, format characters, spaces, private use and unassigned code points draw no glyph of their own. */
const DRAWS_NOTHING = /^[\p{M}\p{C}\p{Z}]$/u;

/**
 * The distinct characters of the texts that should draw a glyph, in order of
 * first use, at most `cap`; null after every 1024 texts, a chance to pause.
 */
export function* glyphCandidates(texts: Iterable<string>, cap = MAX_CHECKED): Generator<string | null> {
  const seen = new Set<string>();
  let read = 0;
  for (const text of texts) {
    for (const character of text) {
      if (seen.has(character) || DRAWS_NOTHING.test(character)) continue;
      seen.add(character);
      yield character;
      if (seen.size >= cap) return;
    }
    if (++read % TEXTS_PER_PAUSE === 0) yield null;
  }
}

/** What the check needs of a 2D canvas context. */
export interface GlyphContext {
  font: string;
  textBaseline: CanvasTextBaseline;
  fillStyle: string | CanvasGradient | CanvasPattern;
  measureText(text: string): Pick<TextMetrics, "width">;
  clearRect(x: number, y: number, width: number, height: number): void;
  fillText(text: string, x: number, y: number): void;
  save(): void;
  restore(): void;
  beginPath(): void;
  rect(x: number, y: number, width: number, height: number): void;
  clip(): void;
  getImageData(x: number, y: number, width: number, height: number): Pick<ImageData, "data">;
}

/**
 * The characters of the texts that `family` (a CSS font-family list) draws as
 * the missing-glyph box, found on a canvas of `GLYPH_CANVAS` pixels: a
 * character of another width than the box has a glyph; the others are drawn
 * beside the box and compared with it pixel by pixel. Measuring a character
 * the first time costs Chromium a fallback search, so the check yields often:
 * whoever runs it pauses there.
 */
export function* missingGlyphs(
  texts: Iterable<string>,
  family: string,
  c: GlyphContext,
): Generator<undefined, string[], undefined> {
  c.font = `${FONT_PIXELS}px ${family}`;
  const boxWidth = c.measureText(NO_GLYPH).width;
  const missing: string[] = [];
  const sameWidth: string[] = [];
  let measured = 0;
  for (const character of glyphCandidates(texts)) {
    if (character === null) {
      yield;
      continue;
    }
    if (c.measureText(character).width === boxWidth) sameWidth.push(character);
    if (sameWidth.length === BATCH) missing.push(...drawnAsBox(c, sameWidth.splice(0)));
    if (++measured % MEASURES_PER_PAUSE === 0) yield;
  }
  if (sameWidth.length > 0) missing.push(...drawnAsBox(c, sameWidth));
  return missing;
}

/** The characters drawn exactly like the box, each drawn clipped to a cell of its own. */
function drawnAsBox(c: GlyphContext, characters: readonly string[]): string[] {
  const texts = [NO_GLYPH, ...characters];
  const [width, height] = GLYPH_CANVAS;
  c.clearRect(0, 0, width, height);
  c.textBaseline = "middle";
  c.fillStyle = "#000000";
  texts.forEach((text, i) => {
    const [x, y] = [(i % COLUMNS) * CELL, Math.floor(i / COLUMNS) * CELL];
    c.save();
    c.beginPath();
    c.rect(x, y, CELL, CELL);
    c.clip();
    c.fillText(text, x + (CELL - FONT_PIXELS) / 2, y + CELL / 2);
    c.restore();
  });
  const alpha = c.getImageData(0, 0, width, height).data;
  return characters.filter((_, i) => sameCells(alpha, 0, i + 1));
}

function sameCells(data: Uint8ClampedArray, a: number, b: number): boolean {
  const rowBytes = COLUMNS * CELL * 4;
  const start = (cell: number) => Math.floor(cell / COLUMNS) * CELL * rowBytes + (cell % COLUMNS) * CELL * 4;
  const [at, bt] = [start(a), start(b)];
  for (let y = 0; y < CELL; y++) {
    for (let x = 3; x < CELL * 4; x += 4) {
      if (data[at + y * rowBytes + x] !== data[bt + y * rowBytes + x]) return false;
    }
  }
  return true;
}

/** How many of the missing characters the notice names. */
const NAMED = 3;

/**
 * The preview's line about characters its fonts lack but the installed fonts
 * have (the character itself would show as a box too, so it goes by code
 * point), or null when there are none: only the preview draws them as boxes.
 */
export function missingGlyphNotice(missing: readonly string[]): string | null {
  if (missing.length === 0) return null;
  const named = missing.slice(0, NAMED).map(codePointName).join("、");
  const more = missing.length > NAMED ? " 等" : "";
  return `预览的字体缺少 ${missing.length} 个字符（${named}${more}），只在预览里显示为方框；视频用已安装的字体绘制`;
}

/** Whether a character draws nothing the page could show (controls, private use, unassigned). */
export function drawsNothing(character: string): boolean {
  return DRAWS_NOTHING.test(character);
}

/** The characters (a few) that `family` draws as the box, checked at once. */
export function lackedCharacters(characters: readonly string[], family: string, c: GlyphContext): Set<string> {
  const check = missingGlyphs(characters, family, c);
  for (;;) {
    const step = check.next();
    if (step.done) return new Set([...step.value, ...characters.filter(drawsNothing)]);
  }
}

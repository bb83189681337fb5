import { describe, expect, it } from "vitest";
import { SpriteCache, type SpriteContext, type TextLook } from "./sprites";

/** A stand-in page: texts measure 5 px per character each side of the centre and 5 px up and down. */
function fakeSurface(id: number) {
  const calls: string[] = [];
  const context: SpriteContext = {
    font: "",
    textAlign: "start",
    textBaseline: "alphabetic",
    lineJoin: "miter",
    lineWidth: 1,
    strokeStyle: "",
    fillStyle: "",
    measureText: (text) => ({
      width: text.length * 10,
      actualBoundingBoxLeft: text.length * 5,
      actualBoundingBoxRight: text.length * 5,
      actualBoundingBoxAscent: 5,
      actualBoundingBoxDescent: 5,
    }),
    setTransform: (a, b, c, d, e, f) => calls.push(`transform ${[a, b, c, d, e, f].join(",")}`),
    strokeText(text, x, y) {
      calls.push(`stroke ${text} ${x},${y} ${String(this.lineWidth)} ${this.strokeStyle as string}`);
    },
    fillText(text, x, y) {
      calls.push(`fill ${text} ${x},${y} ${this.fillStyle as string} ${this.font}`);
    },
    clearRect: () => calls.push("clear"),
  };
  return { image: { id, calls }, context };
}

function cache(pageSize = 100, maxPages = 4) {
  let made = 0;
  const surfaces: Array<ReturnType<typeof fakeSurface>> = [];
  const sprites = new SpriteCache(
    (width, height) => {
      const surface = fakeSurface(made++);
      if (width > 1 || height > 1) surfaces.push(surface);
      return surface;
    },
    pageSize,
    maxPages,
  );
  return { sprites, surfaces };
}

const LOOK: TextLook = { font: "24px sans-serif", colour: "#ff8000", outline: 2 };

describe("SpriteCache", () => {
  it("draws a title once, outline then fill, with room for the outline around the text", () => {
    const { sprites, surfaces } = cache();
    sprites.beginFrame();
    const sprite = sprites.spriteFor(7, "ab", LOOK)!;
    // 10 px each side, 5 up and down, plus the outline (2) and one pixel.
    expect(sprite).toMatchObject({ x: 0, y: 0, width: 26, height: 16, anchorX: 13, anchorY: 8 });
    expect(surfaces[0].image.calls).toEqual(["stroke ab 13,8 2 #000000", "fill ab 13,8 #ff8000 24px sans-serif"]);
    sprites.beginFrame();
    expect(sprites.spriteFor(7, "ab", LOOK)).toBe(sprite);
    expect(surfaces[0].image.calls).toHaveLength(2);
  });

  it("fits the text to a given advance width by stretching it horizontally about its anchor", () => {
    // "ab" is 20 px wide, its ink 10 px each side of the centre; the outline is 2 px.
    const cases = [
      { fit: 0, width: 26, anchorX: 13, textWidth: 20, transforms: [] },
      { fit: 20, width: 26, anchorX: 13, textWidth: 20, transforms: [] },
      {
        fit: 30,
        width: 38,
        anchorX: 19,
        textWidth: 30,
        transforms: ["transform 1.5,0,0,1,19,8", "transform 1,0,0,1,0,0"],
      },
      {
        fit: 10,
        width: 16,
        anchorX: 8,
        textWidth: 10,
        transforms: ["transform 0.5,0,0,1,8,8", "transform 1,0,0,1,0,0"],
      },
    ];
    for (const c of cases) {
      const { sprites, surfaces } = cache();
      sprites.beginFrame();
      const sprite = sprites.spriteFor(1, "ab", LOOK, c.fit)!;
      expect(sprite, `fit ${c.fit}`).toMatchObject({ width: c.width, height: 16, anchorX: c.anchorX, anchorY: 8 });
      expect(sprite.textWidth, `fit ${c.fit}`).toBeCloseTo(c.textWidth, 9);
      const calls = surfaces[0].image.calls;
      expect(
        calls.filter((call) => call.startsWith("transform")),
        `fit ${c.fit}`,
      ).toEqual(c.transforms);
      // Stretched text is drawn at the origin of the stretched space, plain text at its anchor.
      const at = c.transforms.length ? "0,0" : `${c.anchorX},8`;
      expect(
        calls.filter((call) => !call.startsWith("transform")),
        `fit ${c.fit}`,
      ).toEqual([`stroke ab ${at} 2 #000000`, `fill ab ${at} #ff8000 24px sans-serif`]);
    }
  });

  it("draws no outline when there is none", () => {
    const { sprites, surfaces } = cache();
    sprites.beginFrame();
    expect(sprites.spriteFor(1, "abc", { ...LOOK, outline: 0 })).toMatchObject({ width: 32, height: 12, anchorX: 16 });
    expect(surfaces[0].image.calls).toEqual(["fill abc 16,6 #ff8000 24px sans-serif"]);
  });

  it("places sprites side by side, then on new pages", () => {
    // 26 x 16 boxes on 60-pixel pages: two to a shelf, three shelves to a page.
    const { sprites, surfaces } = cache(60, 4);
    sprites.beginFrame();
    const places = Array.from({ length: 8 }, (_, key) => {
      const sprite = sprites.spriteFor(key, "ab", LOOK)!;
      return [surfaces.findIndex((s) => s.image === sprite.image), sprite.x, sprite.y];
    });
    expect(places).toEqual([
      [0, 0, 0],
      [0, 26, 0],
      [0, 0, 16],
      [0, 26, 16],
      [0, 0, 32],
      [0, 26, 32],
      [1, 0, 0],
      [1, 26, 0],
    ]);
  });

  it("empties the least recently used page when all are full, once a frame, and tells which sprites it took", () => {
    // 40-pixel pages hold two 26 x 16 sprites; two pages at most.
    const { sprites, surfaces } = cache(40, 2);
    sprites.beginFrame();
    const first = [0, 1, 2, 3].map((key) => sprites.spriteFor(key, "ab", LOOK)!);
    expect(sprites.pageCount).toBe(2);

    sprites.beginFrame();
    const fifth = sprites.spriteFor(4, "ab", LOOK)!;
    expect(fifth.image).toBe(surfaces[0].image);
    expect(surfaces[0].image.calls).toContain("clear");
    expect(first.map((sprite) => SpriteCache.isCurrent(sprite))).toEqual([false, false, true, true]);
    expect(sprites.spriteFor(5, "ab", LOOK)!.image).toBe(surfaces[0].image);
    expect(sprites.spriteFor(6, "ab", LOOK)).toBeNull(); // one emptying a frame
    expect(sprites.pageCount).toBe(2);

    sprites.beginFrame();
    // Its page was emptied: drawn anew, on the page unused since the first frame.
    const again = sprites.spriteFor(0, "ab", LOOK)!;
    expect(again).not.toBe(first[0]);
    expect(again.image).toBe(surfaces[1].image);
    expect(SpriteCache.isCurrent(first[2])).toBe(false);
    expect(SpriteCache.isCurrent(fifth)).toBe(true);
  });

  it("never caches a text bigger than a page, and makes no page for it", () => {
    const { sprites } = cache(20, 2);
    sprites.beginFrame();
    expect(sprites.spriteFor(0, "abcd", LOOK)).toBeNull();
    expect(sprites.pageCount).toBe(0);
  });

  it("starts over after clear", () => {
    const { sprites, surfaces } = cache();
    sprites.beginFrame();
    const before = sprites.spriteFor(0, "ab", LOOK);
    sprites.clear();
    expect(sprites.pageCount).toBe(0);
    const after = sprites.spriteFor(0, "ab", LOOK);
    expect(after).not.toBe(before);
    expect(surfaces).toHaveLength(2);
  });
});

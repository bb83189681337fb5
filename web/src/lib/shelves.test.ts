import { describe, expect, it } from "vitest";
import { ShelfPacker } from "./shelves";

type Box = [width: number, height: number];

/** Places the boxes in turn; the corners given, null for those that found no room. */
function placeAll(size: number, boxes: Box[]) {
  const packer = new ShelfPacker(size);
  return boxes.map(([w, h]) => packer.place(w, h));
}

describe("ShelfPacker", () => {
  it.each<[string, number, Box[], Array<[number, number] | null>]>([
    [
      "side by side on one shelf",
      100,
      [
        [30, 10],
        [30, 10],
        [30, 8],
      ],
      [
        [0, 0],
        [30, 0],
        [60, 0],
      ],
    ],
    [
      "a full shelf opens the next",
      100,
      [
        [60, 10],
        [60, 10],
      ],
      [
        [0, 0],
        [0, 10],
      ],
    ],
    [
      "a much shorter box gets a shelf of its own",
      100,
      [
        [10, 30],
        [10, 10],
        [10, 25],
      ],
      [
        [0, 0],
        [0, 30],
        [10, 0],
      ],
    ],
    [
      "a taller box never squeezes onto a lower shelf",
      100,
      [
        [10, 10],
        [10, 12],
      ],
      [
        [0, 0],
        [0, 10],
      ],
    ],
    [
      "no room below the last shelf",
      100,
      [
        [100, 60],
        [100, 50],
        [50, 40],
      ],
      [[0, 0], null, [0, 60]],
    ],
    [
      "too big or empty boxes",
      100,
      [
        [101, 1],
        [1, 101],
        [0, 5],
        [5, 0],
      ],
      [null, null, null, null],
    ],
    [
      "the whole square",
      100,
      [
        [100, 100],
        [1, 1],
      ],
      [[0, 0], null],
    ],
  ])("%s", (_name, size, boxes, expected) => {
    expect(placeAll(size, boxes)).toEqual(expected);
  });

  it("never overlaps boxes nor leaves the square", () => {
    const packer = new ShelfPacker(256);
    let seed = 7;
    const next = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return 1 + (seed % n);
    };
    const placed: Array<[number, number, number, number]> = [];
    for (let i = 0; i < 500; i++) {
      const [w, h] = [next(80), next(30)];
      const at = packer.place(w, h);
      if (at) placed.push([at[0], at[1], w, h]);
    }
    expect(placed.length).toBeGreaterThan(20);
    for (const [x, y, w, h] of placed) {
      expect(x >= 0 && y >= 0 && x + w <= 256 && y + h <= 256).toBe(true);
    }
    for (let a = 0; a < placed.length; a++) {
      for (let b = a + 1; b < placed.length; b++) {
        const [ax, ay, aw, ah] = placed[a];
        const [bx, by, bw, bh] = placed[b];
        expect(ax + aw <= bx || bx + bw <= ax || ay + ah <= by || by + bh <= ay).toBe(true);
      }
    }
  });

  it("starts over when emptied", () => {
    const packer = new ShelfPacker(10);
    expect(packer.place(10, 10)).toEqual([0, 0]);
    expect(packer.place(1, 1)).toBeNull();
    packer.empty();
    expect(packer.place(10, 10)).toEqual([0, 0]);
  });
});

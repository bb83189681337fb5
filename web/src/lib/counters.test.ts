import { describe, expect, it } from "vitest";
import { countPreview, level1Count, level2Count, level3Count, level3Hint, percentText } from "./counters";

/** The numbers a counter line shows, in order. */
const numbersIn = (line: string) => (line.match(/\d+/g) ?? []).map(Number);

const TOTALS = [-10, 0, 1, 7, 10, 199, 200, 1000];
const LINE_COUNTS = [0, 1, 2, 3, 7, 40];
const grid = TOTALS.flatMap((total) =>
  LINE_COUNTS.flatMap((n1) => LINE_COUNTS.flatMap((n2) => LINE_COUNTS.map((n3) => [total, n1, n2, n3] as const))),
);

describe("countPreview", () => {
  it("places levels 1 and 2 in full, even beyond the requested total", () => {
    for (const [total, n1, n2, n3] of grid) {
      const { fixed, rest } = countPreview(total, n1, n2, n3);
      expect(fixed).toBe(n1 + 7 * n2);
      expect(rest).toBe(Math.max(total - fixed, 0));
    }
  });

  it("gives each level-3 line the largest whole share of what is left, never more", () => {
    for (const [total, n1, n2, n3] of grid) {
      const { rest, share } = countPreview(total, n1, n2, n3);
      expect(Number.isInteger(share)).toBe(true);
      if (n3 === 0) {
        expect(share).toBe(0);
      } else {
        expect(share * n3).toBeLessThanOrEqual(rest);
        expect(rest - share * n3).toBeLessThan(n3);
      }
    }
  });

  it.each([
    ["a total below what levels 1 and 2 take", 10, 3, 2, 4],
    ["a zero total", 0, 0, 0, 5],
    ["a negative total", -10, 1, 0, 1],
  ])("leaves nothing for level 3 with %s", (_name, total, n1, n2, n3) => {
    expect(countPreview(total, n1, n2, n3)).toMatchObject({ rest: 0, share: 0 });
  });
});

describe("counter lines", () => {
  it.each([0, 1, 3, 40])("show the arithmetic they state for %d lines", (n) => {
    expect(numbersIn(level1Count(n))).toEqual([n, 1, n]);
    expect(numbersIn(level2Count(n))).toEqual([n, 7, 7 * n]);
    const share = countPreview(200, 0, 0, n).share;
    expect(numbersIn(level3Count(n, share))).toEqual([n, share, n * share]);
  });

  it("level 3's hint names what is left to share", () => {
    expect(numbersIn(level3Hint(countPreview(200, 3, 2, 4).rest))).toEqual([183]);
    expect(numbersIn(level3Hint(0))).toEqual([0]);
  });
});

describe("percentText", () => {
  it.each([
    [0.3, "30%"],
    [0, "0%"],
    [1, "100%"],
    [1.5, "150%"],
    // halves round up, including those that binary fractions put just below the half
    [0.125, "13%"],
    [0.005, "1%"],
    [0.145, "15%"],
    [0.285, "29%"],
    [0.565, "57%"],
    [0.1449, "14%"],
  ])("%d shows %s", (ratio, expected) => {
    expect(percentText(ratio)).toBe(expected);
  });
});

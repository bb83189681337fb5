import { describe, expect, it, test } from "vitest";
import { progressFraction, progressPercent, timeLeftText } from "./run";

describe("progressFraction", () => {
  it.each([
    [{ fraction: 0.25 }, 0.25],
    [{ fraction: 0 }, 0],
    [{ fraction: 1 }, 1],
    [{ fraction: 1.5 }, 1],
    [{ fraction: -0.1 }, 0],
    [{ fraction: NaN }, null],
    [{ fraction: "0.5" }, null],
    [{}, null],
    [0.5, null],
    [null, null],
  ])("%j", (payload, expected) => {
    expect(progressFraction(payload)).toBe(expected);
  });
});

describe("progressPercent", () => {
  it.each([
    [0, 0],
    [0.29, 29],
    [0.57, 57],
    [0.996, 99],
    [1, 100],
  ])("%d", (fraction, expected) => {
    expect(progressPercent(fraction)).toBe(expected);
  });
});

describe("time left", () => {
  test.each([
    [500, 0.5, ""],
    [10_000, 0.005, ""],
    [10_000, 1, ""],
    [10_000, 0.5, "约 10 秒"],
    [60_000, 0.25, "约 3 分 0 秒"],
    [3_000, 0.04, "约 1 分 12 秒"],
    [3_600_000, 0.4, "约 1 小时 30 分"],
    [1_000, 0.999, "约 1 秒"],
  ])("%d ms at %f: %s", (elapsed, fraction, text) => {
    expect(timeLeftText(elapsed, fraction)).toBe(text);
  });
});

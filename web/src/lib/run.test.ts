import { describe, expect, it } from "vitest";
import { progressFraction, progressPercent } from "./run";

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

import { describe, expect, it } from "vitest";
import { countPreview, level1Count, level2Count, level3Count, level3Hint, percentText } from "./counters";

describe("countPreview", () => {
  it.each([
    // total, n1, n2, n3, fixed, rest, share
    [200, 3, 0, 2, 3, 197, 98],
    [200, 0, 0, 0, 0, 200, 0],
    [10, 3, 2, 4, 17, 0, 0],
    [200, 1, 1, 3, 8, 192, 64],
    [0, 0, 0, 5, 0, 0, 0],
    [-10, 1, 0, 1, 1, 0, 0],
  ])("T=%d N1=%d N2=%d N3=%d", (total, n1, n2, n3, fixed, rest, share) => {
    expect(countPreview(total, n1, n2, n3)).toEqual({ fixed, rest, share });
  });
});

describe("counter texts", () => {
  it.each([
    [level1Count(3), "已输入 3 条 × 1次 = 3 条弹幕"],
    [level2Count(2), "已输入 2 条 × 7次 = 14 条弹幕"],
    [level3Count(2, 98) + level3Hint(197), "已输入 2 条 × 约98次 = 约196 条弹幕 （剩余 197 条弹幕平均分配）"],
    [level3Count(0, 0) + level3Hint(200), "已输入 0 条 × 约0次 = 约0 条弹幕 （剩余 200 条弹幕平均分配）"],
  ])("%s", (actual, expected) => {
    expect(actual).toBe(expected);
  });
});

describe("percentText", () => {
  it.each([
    [0.3, "30%"],
    [0, "0%"],
    [1, "100%"],
    [0.125, "13%"],
    [0.005, "1%"],
    [1.5, "150%"],
  ])("%d shows %s", (ratio, expected) => {
    expect(percentText(ratio)).toBe(expected);
  });
});

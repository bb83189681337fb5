import { describe, expect, it } from "vitest";
import { type Limit, limitMessage, parseLimits } from "./limits";

// A stand-in for the engine's answer: the page must take every number from it.
const answer = {
  fields: {
    duration_seconds: { min: 0, max: null, min_exclusive: true, max_exclusive: false, integer: false },
    fps: { min: 0, max: 1000, min_exclusive: true, max_exclusive: false, integer: false },
    count: { min: 1, max: 10_000_000, min_exclusive: false, max_exclusive: false, integer: true },
    colorful_ratio: { min: 0, max: 1, min_exclusive: false, max_exclusive: false, integer: false },
    "layout.area": { min: 0, max: 1, min_exclusive: false, max_exclusive: false, integer: false },
    seed: { min: 0, max: null, min_exclusive: false, max_exclusive: false, integer: true },
    broken: "not a limit",
  },
};

describe("parseLimits", () => {
  it("takes each well-formed entry and leaves the rest out", () => {
    const limits = parseLimits(answer);
    expect(limits.get("fps")).toEqual<Limit>({
      min: 0,
      max: 1000,
      min_exclusive: true,
      max_exclusive: false,
      integer: false,
    });
    expect(limits.has("broken")).toBe(false);
  });

  it.each([[null], ["text"], [{}], [{ fields: 3 }]])("gives no limits for %j", (bad) => {
    expect(parseLimits(bad).size).toBe(0);
  });

  it("reads a bound that is not a finite number as no bound", () => {
    const limits = parseLimits({ fields: { x: { min: "0", max: Infinity, integer: "yes" } } });
    expect(limits.get("x")).toEqual({
      min: null,
      max: null,
      min_exclusive: false,
      max_exclusive: false,
      integer: false,
    });
  });
});

describe("limitMessage", () => {
  const limits = parseLimits(answer);
  it.each<[string, { label: string; unit?: string; scale?: number }, number, string | null]>([
    ["duration_seconds", { label: "时长", unit: " 秒" }, -5, "时长必须大于 0 秒"],
    ["duration_seconds", { label: "时长", unit: " 秒" }, 0, "时长必须大于 0 秒"],
    ["duration_seconds", { label: "时长", unit: " 秒" }, 0.1, null],
    ["duration_seconds", { label: "时长", unit: " 秒" }, NaN, "时长必须大于 0 秒"],
    ["fps", { label: "帧率" }, 0, "帧率必须大于 0 且不超过 1000"],
    ["fps", { label: "帧率" }, 1000, null],
    ["fps", { label: "帧率" }, 1000.5, "帧率必须大于 0 且不超过 1000"],
    ["count", { label: "弹幕数量" }, 0, "弹幕数量必须是在 1 到 10000000 之间的整数"],
    ["count", { label: "弹幕数量" }, 2.5, "弹幕数量必须是在 1 到 10000000 之间的整数"],
    ["count", { label: "弹幕数量" }, 1, null],
    ["colorful_ratio", { label: "彩色比例" }, 1.2, "彩色比例必须在 0 到 1 之间"],
    ["layout.area", { label: "区域底部", unit: "%", scale: 100 }, 1.05, "区域底部必须在 0 到 100% 之间"],
    ["seed", { label: "种子" }, -1, "种子必须是不小于 0 的整数"],
    ["unknown_key", { label: "某项" }, -1, null],
  ])("%s %s = %d", (key, field, value, expected) => {
    expect(limitMessage(limits, key, field, value)).toBe(expected);
  });
});

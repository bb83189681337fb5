import { describe, expect, it } from "vitest";
import { parseSummary, progressFraction, progressPercent, summaryText } from "./run";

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

describe("parseSummary and summaryText", () => {
  const lanes = { tracks: 12, placed: 180, dropped: 15, delayed: 5, lanes: true };
  it.each([
    ["lanes show what was placed", lanes, false, "轨道 12 条 · 放置 180 · 丢弃 15 · 延后 5"],
    ["random layout: tracks only", { ...lanes, lanes: false }, false, "轨道 12 条"],
    ["an import shows the counts too", { ...lanes, lanes: false }, true, "轨道 12 条 · 放置 180 · 丢弃 15 · 延后 5"],
  ])("%s", (_name, payload, imported, expected) => {
    const summary = parseSummary(payload);
    expect(summary).not.toBeNull();
    expect(summaryText(summary!, imported)).toBe(expected);
  });

  it.each([
    ["text", "12 tracks"],
    ["a count missing", { tracks: 1, placed: 1, dropped: 0 }],
    ["a count as text", { tracks: "1", placed: 1, dropped: 0, delayed: 0 }],
  ])("refuses %s", (_name, payload) => {
    expect(parseSummary(payload)).toBeNull();
  });
});

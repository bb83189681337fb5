import { describe, expect, it } from "vitest";
import { resultTone } from "../views/ResultLine";
import { dropWarning, MANY_TRACKS, sceneCounts, tracksWarning } from "./warnings";

describe("dropWarning", () => {
  it("counts the dropped titles out of every comment the layout had", () => {
    expect(dropWarning({ placed: 30, dropped: 170 })).toBe(
      "⚠️ 有 170 条弹幕放不下（共 200 条）：可延长时长、加快滚动、扩大区域，或把“放不下时”改为允许重叠",
    );
  });

  it.each([[{ placed: 200, dropped: 0 }], [{ placed: 0, dropped: 0 }]])("says nothing when all fit: %j", (counts) => {
    expect(dropWarning(counts)).toBeNull();
  });
});

describe("tracksWarning", () => {
  it.each([
    [MANY_TRACKS, false],
    [MANY_TRACKS + 1, true],
    [20784, true],
    [49, false],
  ])("%d tracks warn: %s", (tracks, warns) => {
    const line = tracksWarning(tracks);
    expect(line !== null).toBe(warns);
    if (line) expect(line).toContain(`${tracks} 条轨道`);
    if (line) expect(line).toContain("紧凑轨道");
  });
});

describe("sceneCounts", () => {
  it.each([
    [
      { counts: { placed: 30, dropped: 170, delayed: 0 }, tracks: 30 },
      { placed: 30, dropped: 170, tracks: 30 },
    ],
    [{ counts: { placed: 5, dropped: 0 } }, { placed: 5, dropped: 0, tracks: 0 }],
    [{ counts: { placed: "5", dropped: 0 } }, null],
    [{ titles: [] }, null],
    [{ href: "/answers/1" }, null],
    [null, null],
  ])("%j", (answer, expected) => {
    expect(sceneCounts(answer)).toEqual(expected);
  });
});

describe("resultTone", () => {
  it.each([
    ["✅ Successfully generated 30 danmaku items", "success"],
    ["已取消", "neutral"],
    ["❌ 错误: 时长: duration_seconds must be greater than 0", "error"],
    ["请先选择弹幕文件", "error"],
  ])("%s", (message, tone) => {
    expect(resultTone(message)).toBe(tone);
  });
});

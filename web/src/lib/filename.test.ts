import { describe, expect, it } from "vitest";
import { defaultFileName } from "./filename";

const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
const twentyFive = "一二三四五六七八九十一二三四五六七八九十一二三四五";

describe("defaultFileName", () => {
  it.each([
    ["no level-3 line", [], "弹幕.otio"],
    ["short first line", ["今天天气真好", "other"], "弹幕今天天气真好.otio"],
    ["25 characters cut to 20", [twentyFive], `弹幕${twentyFive.slice(0, 20)}.otio`],
    ["exactly 20 units", ["a".repeat(20)], `弹幕${"a".repeat(20)}.otio`],
    ["emoji wholly inside the cut", ["a".repeat(18) + "😀xyz"], `弹幕${"a".repeat(18)}😀.otio`],
    ["emoji across the cut loses its high half", ["a".repeat(19) + "😀z"], `弹幕${"a".repeat(19)}.otio`],
    ["emoji ending the line at the cut", ["a".repeat(18) + "😀"], `弹幕${"a".repeat(18)}😀.otio`],
    ["other characters kept as they are", ["a/b:c*?"], "弹幕a/b:c*?.otio"],
  ])("%s", (_name, level3, expected) => {
    expect(defaultFileName(level3)).toBe(expected);
  });

  it("never leaves a lone surrogate", () => {
    for (let at = 0; at < 25; at++) {
      const name = defaultFileName(["x".repeat(at) + "😀".repeat(12)]);
      expect(name).not.toMatch(LONE_SURROGATE);
    }
  });
});

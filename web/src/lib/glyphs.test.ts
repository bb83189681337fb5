import { describe, expect, it } from "vitest";
import { glyphCandidates, missingGlyphNotice } from "./glyphs";

const candidates = (texts: string[], cap?: number) => [...glyphCandidates(texts, cap)].filter((c) => c !== null);

describe("glyphCandidates", () => {
  it.each([
    { texts: ["好耶好耶", "耶"], want: ["好", "耶"], why: "each character once, in order of first use" },
    { texts: ["a b\tc"], want: ["a", "b", "c"], why: "spaces and controls draw nothing" },
    { texts: ["😀👍😀"], want: ["😀", "👍"], why: "characters beyond the basic plane are whole" },
    { texts: ["❤️", "👨‍👩"], want: ["❤", "👨", "👩"], why: "variation selectors and joiners are left out" },
    { texts: ["é", "\u0301"], want: ["e"], why: "a combining mark belongs to its base" },
    { texts: ["\ue000\u{10FFFF}\u0378"], want: [], why: "private use, noncharacters and unassigned" },
    { texts: [], want: [], why: "no titles" },
  ])("$why", ({ texts, want }) => {
    expect(candidates(texts.map((text) => text.normalize("NFD")))).toEqual(want);
  });

  it("stops at the cap", () => {
    const texts = Array.from({ length: 50 }, (_, i) => String.fromCodePoint(0x4e00 + i));
    expect(candidates(texts, 10)).toEqual(texts.slice(0, 10));
  });
});

describe("missingGlyphNotice", () => {
  it.each([
    { missing: [], want: null },
    { missing: ["ᚠ"], want: "预览的字体缺少 1 个字符（U+16A0），只在预览里显示为方框；视频用已安装的字体绘制" },
    {
      missing: ["ᚠ", "𐀀", "\u00e9"],
      want: "预览的字体缺少 3 个字符（U+16A0、U+10000、U+00E9），只在预览里显示为方框；视频用已安装的字体绘制",
    },
    {
      missing: ["ᚠ", "𐀀", "𓀀", "ᚢ"],
      want: "预览的字体缺少 4 个字符（U+16A0、U+10000、U+13000 等），只在预览里显示为方框；视频用已安装的字体绘制",
    },
  ])("$missing.length missing", ({ missing, want }) => {
    expect(missingGlyphNotice(missing)).toBe(want);
  });
});

import { describe, expect, it } from "vitest";
import { type Limit, parseLimits } from "./limits";
import {
  failureSentence,
  missingGlyphSentence,
  parseFailure,
  parseMissingGlyphs,
  parseOutcome,
  sizeText,
  summaryLine,
  timelineSentence,
  videoSentence,
} from "./outcomes";

const limit = (over: Partial<Limit>): Partial<Limit> => ({
  min: null,
  max: null,
  min_exclusive: false,
  max_exclusive: false,
  integer: false,
  ...over,
});
const limits = parseLimits({
  fields: {
    duration_seconds: limit({ min: 0, max: 1e7, min_exclusive: true }),
    "layout.area": limit({ min: 0, max: 1 }),
    "layout.frame": limit({ min: 16, max: 7680, integer: true }),
  },
});

describe("failureSentence", () => {
  it.each([
    [
      "a number below its limit, with the value given",
      { kind: "invalid_config", field: "duration_seconds", fault: "out_of_range", value: "-5" },
      "时长必须大于 0 秒 且不超过 10000000 秒（填写的是 -5 秒）",
    ],
    [
      "a fraction shown as the percentage the form shows",
      { kind: "invalid_config", field: "layout.area", fault: "out_of_range", value: "1.5" },
      "区域必须在 0 到 100% 之间（填写的是 150%）",
    ],
    [
      "a whole number's range",
      { kind: "invalid_config", field: "layout.frame", fault: "out_of_range", value: "9000" },
      "画面尺寸必须是在 16 到 7680 像素 之间的整数（填写的是 9000 像素）",
    ],
    [
      "a field without a limit from the engine",
      { kind: "invalid_config", field: "frame_rate", fault: "out_of_range", value: "0" },
      "帧率超出允许的范围（填写的是 0）",
    ],
    [
      "a pair out of order, its fractions left out",
      { kind: "invalid_config", field: "layout.area", fault: "order", value: "[0.6, 0.4]" },
      "区域的上边必须在下边之上",
    ],
    [
      "a range out of order, with the pair given",
      { kind: "invalid_config", field: "import.range", fault: "order", value: "[30, 10]" },
      "区间终点必须在起点之后（填写的是 [30, 10]）",
    ],
    ["a value of the wrong kind", { kind: "json", field: "frame_rate", fault: "other" }, "帧率的值无效"],
    ["a key the page does not name", { kind: "json", field: "layout.tilt", fault: "other" }, "layout.tilt的值无效"],
    [
      "a typed comment too long",
      { kind: "invalid_config", field: "level2_texts", fault: "out_of_range", value: "1200", cause: "text_too_long" },
      "二级弹幕中有一条弹幕过长（1200 字）",
    ],
    ["no text at all", { kind: "invalid_config", cause: "no_texts" }, "请至少输入一个级别的弹幕文本"],
    [
      "a preview too large",
      { kind: "failed", cause: "preview_too_large", value: "400000" },
      "这次有 400000 条弹幕，超出预览能显示的数量：请直接生成文件",
    ],
    [
      "broken XML at its line",
      { kind: "invalid_config", file: "/home/u/弹幕/bad.xml", line: 3, cause: "malformed" },
      "bad.xml 第 3 行：格式有误，无法解析",
    ],
    [
      "an empty file",
      { kind: "invalid_config", file: "/tmp/empty.xml", line: 1, cause: "empty_file" },
      "empty.xml 是空文件，没有弹幕",
    ],
    [
      "XML of an unknown kind",
      { kind: "invalid_config", file: "/tmp/page.html", cause: "unknown_format" },
      "page.html 不是能识别的弹幕文件格式",
    ],
    [
      "a NUL byte at its line",
      { kind: "invalid_config", file: "/tmp/x.bin", line: 1, cause: "not_text" },
      "x.bin 第 1 行：含有 NUL 字节，不是文本文件",
    ],
    [
      "a binary file's byte, no cause",
      { kind: "invalid_config", file: "/v/seg.pb", byte: 120 },
      "seg.pb 第 120 字节处：内容有误，无法读取",
    ],
    [
      "a line without a cause",
      { kind: "invalid_config", file: "C:\\chat\\live.json", line: 7 },
      "live.json 第 7 行：内容有误，无法读取",
    ],
    [
      "a file that is not there",
      { kind: "invalid_config", file: "/tmp/gone.xml", os_error: 2 },
      "无法读取 gone.xml：文件或文件夹不存在",
    ],
    ["a write refused", { kind: "io", os_error: 13 }, "文件读写失败：没有权限"],
    ["an error number without words", { kind: "io", os_error: 99 }, "文件读写失败：系统错误 99"],
    ["a cancel", { kind: "cancelled" }, "已取消"],
    ["a request of the wrong shape", { kind: "json" }, "请求的格式有误"],
    ["a rule broken", { kind: "invalid_config" }, "设置无效"],
    ["a plain failure", { kind: "failed" }, "操作失败"],
    ["a cause the page does not know", { kind: "failed", cause: "solar_flare" }, "操作失败"],
  ])("%s", (_name, detail, expected) => {
    const failure = parseFailure(detail);
    expect(failure).not.toBeNull();
    expect(failureSentence(failure!, limits)).toBe(expected);
  });
});

describe("parseFailure", () => {
  it.each([
    ["not an object", "Invalid configuration: x"],
    ["null", null],
    ["no kind", { field: "frame_rate" }],
    ["a kind that is not text", { kind: 3 }],
  ])("refuses %s", (_name, detail) => {
    expect(parseFailure(detail)).toBeNull();
  });

  it("keeps only parts of the right kind, and cuts long text", () => {
    const failure = parseFailure({
      kind: "invalid_config",
      file: "x".repeat(10_000),
      line: -1,
      byte: 1.5,
      os_error: 0,
      field: 7,
      cause: "",
    });
    expect(failure).toEqual({ kind: "invalid_config", file: "x".repeat(4096) });
  });
});

describe("parseOutcome and its sentences", () => {
  const lanes = { titles: 200, placed: 180, dropped: 15, delayed: 5, lanes: true };
  it.each([
    [
      "a lanes timeline",
      { ...lanes, tracks: 12, path: "/out/a.otio", format: "otio", bytes: 12_345 },
      "已生成 200 条弹幕，已写入 a.otio（12.1 KB）",
      "轨道 12 条 · 放置 180 · 丢弃 15 · 延后 5",
    ],
    [
      "a random timeline: tracks only",
      { ...lanes, lanes: false, tracks: 200, path: "/out/b.mlt", bytes: 900 },
      "已生成 200 条弹幕，已写入 b.mlt（900 字节）",
      "轨道 200 条",
    ],
    [
      "subtitles have no tracks",
      { ...lanes, lanes: false, path: "/out/c.ass", format: "ass" },
      "已生成 200 条弹幕，已写入 c.ass",
      null,
    ],
    [
      "an import leads with what it read",
      {
        ...lanes,
        tracks: 9,
        path: "/out/d.otio",
        imported: { read: 250, kept: 200, skipped: { bad_time: 50 }, filtered: {} },
      },
      "已生成 200 条弹幕，已写入 d.otio",
      "读取 250 · 保留 200 · 轨道 9 条 · 放置 180 · 丢弃 15 · 延后 5",
    ],
    ["written to a stream: no path", { ...lanes, lanes: false, tracks: 3 }, "已生成 200 条弹幕", "轨道 3 条"],
    [
      "characters the file cannot hold are counted",
      { ...lanes, lanes: false, tracks: 3, path: "/out/e.fcpxml", unrepresentable: 2 },
      "已生成 200 条弹幕，已写入 e.fcpxml",
      "轨道 3 条 · 略去文件无法容纳的字符 2 个",
    ],
  ])("%s", (_name, detail, sentence, summary) => {
    const outcome = parseOutcome(detail);
    expect(outcome).not.toBeNull();
    expect(timelineSentence(outcome!)).toBe(sentence);
    expect(summaryLine(outcome!)).toBe(summary);
  });

  it.each([
    [
      "a video with its frames and size",
      { ...lanes, frames: 400, bytes: 5 * 1024 * 1024, path: "/out/v.mov" },
      "✅ 已导出透明视频：400 帧，200 条弹幕（5.0 MB）",
      "放置 180 · 丢弃 15 · 延后 5",
    ],
    [
      "a png folder has no size",
      { ...lanes, lanes: false, frames: 50, path: "/out/frames" },
      "✅ 已导出透明视频：50 帧，200 条弹幕",
      null,
    ],
  ])("%s", (_name, detail, sentence, summary) => {
    const outcome = parseOutcome(detail);
    expect(outcome).not.toBeNull();
    expect(videoSentence(outcome!)).toBe(sentence);
    expect(summaryLine(outcome!)).toBe(summary);
  });

  it.each([
    ["a failure's detail", { kind: "io", os_error: 13 }],
    ["a count as text", { ...lanes, titles: "200" }],
    ["a negative count", { ...lanes, dropped: -1 }],
    ["nothing", null],
  ])("refuses %s", (_name, detail) => {
    expect(parseOutcome(detail)).toBeNull();
  });
});

describe("characters no installed font has", () => {
  const runes = { count: 4, characters: ["ᚠ", "ᚢ", "ᚦ", "ᚨ"], comments: ["ᚠᚢᚦᚨ 好"] };

  it("travel with a run's outcome, cut to what the page shows", () => {
    const detail = {
      titles: 1,
      placed: 1,
      dropped: 0,
      delayed: 0,
      missing_glyphs: {
        count: 30,
        characters: [...Array.from({ length: 25 }, (_, i) => String.fromCodePoint(0xf0000 + i)), 7],
        comments: ["a", "b", "c", "d", "x".repeat(500)],
        capped: true,
      },
    };
    const missing = parseOutcome(detail)!.missingGlyphs!;
    expect(missing.count).toBe(30);
    expect(missing.characters).toHaveLength(20);
    expect(missing.comments).toEqual(["a", "b", "c"]);
    expect(missing.capped).toBe(true);
  });

  it.each([
    ["none", undefined],
    ["a zero count", { count: 0, characters: [], comments: [] }],
    ["a count as text", { count: "4", characters: ["ᚠ"], comments: [] }],
  ])("are not read from %s", (_name, value) => {
    expect(parseMissingGlyphs(value)).toBeUndefined();
  });

  const drawable = (character: string) => character === "ᚦ";
  it.each([
    [
      "a video",
      runes,
      "video",
      "4 个字符在已安装的字体里都没有（U+16A0、U+16A2、ᚦ、U+16A8），见于「ᚠᚢᚦᚨ 好」：视频里显示为方框",
    ],
    [
      "a timeline",
      { ...runes, count: 9, comments: ["ᚠ1", "ᚠ2"] },
      "timeline",
      "9 个字符在已安装的字体里都没有（U+16A0、U+16A2、ᚦ、U+16A8 等），见于「ᚠ1」「ᚠ2」：" +
        "剪辑软件会用自己的字体替换显示它们；导出的视频里则显示为方框",
    ],
    [
      "subtitles",
      { ...runes, characters: ["\u{10fffd}"], count: 1, capped: true },
      "subtitles",
      "至少 1 个字符在已安装的字体里都没有（U+10FFFD），见于「ᚠᚢᚦᚨ 好」：" +
        "播放器会用自己的字体替换显示它们；导出的视频里则显示为方框",
    ],
    [
      "the preview",
      runes,
      "preview",
      "4 个字符在已安装的字体里都没有（U+16A0、U+16A2、ᚦ、U+16A8），见于「ᚠᚢᚦᚨ 好」：" +
        "导出的视频里显示为方框；时间线和字幕里由剪辑软件或播放器用自己的字体替换显示",
    ],
  ] as const)("are named for %s", (_name, value, output, want) => {
    const missing = parseMissingGlyphs(value)!;
    expect(missingGlyphSentence(missing, output, (c) => !drawable(c))).toBe(want);
  });
});

describe("sizeText", () => {
  it.each([
    [0, "0 字节"],
    [1023, "1023 字节"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1024 * 1024, "1.0 MB"],
    [3.5 * 1024 ** 3, "3.5 GB"],
    [2 * 1024 ** 5, "2048.0 TB"],
  ])("%d bytes", (bytes, expected) => {
    expect(sizeText(bytes)).toBe(expected);
  });
});

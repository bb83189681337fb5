import { describe, expect, it } from "vitest";
import {
  countLines,
  countsOf,
  fileName,
  type ImportForm,
  importedFileName,
  importRequest,
  initialImport,
  parseInspect,
  RANGE_NEEDS_END,
  rangeNote,
} from "./importer";

const PATH = "/home/me/弹幕/ep01.xml";

describe("importRequest", () => {
  it.each<[string, Partial<ImportForm>, ReturnType<typeof importRequest>]>([
    ["path only for the untouched filters", {}, { path: PATH }],
    ["a chosen format", { format: "niconico" }, { path: PATH, format: "niconico" }],
    ["negative offset", { offset: -2.5 }, { path: PATH, offset: -2.5 }],
    ["range with both ends", { rangeIn: 10, rangeOut: 70 }, { path: PATH, range: [10, 70] }],
    ["range with an open start begins at 0", { rangeOut: 60 }, { path: PATH, range: [0, 60] }],
    ["a start alone is no range", { rangeIn: 10 }, { path: PATH }],
    [
      "block list trimmed, blank lines dropped, patterns kept",
      { blockText: " 剧透 \n\n/^前方.*$/i\r\n  \n" },
      { path: PATH, block: ["剧透", "/^前方.*$/i"] },
    ],
    ["blank block text", { blockText: " \n \n" }, { path: PATH }],
    ["merge", { mergeSeconds: 3 }, { path: PATH, merge_seconds: 3 }],
    [
      "merge with the count suffix",
      { mergeSeconds: 3, mergeCountSuffix: true },
      { path: PATH, merge_seconds: 3, merge_count_suffix: true },
    ],
    ["the suffix without merging does nothing", { mergeCountSuffix: true }, { path: PATH }],
    ["max per second", { maxPerSecond: 12 }, { path: PATH, max_per_second: 12 }],
    ["a zero cap is sent for the native side to refuse", { maxPerSecond: 0 }, { path: PATH, max_per_second: 0 }],
    [
      "several files as files, in the chosen order, with the filters",
      { paths: ["/v/b.json", PATH], offset: 1 },
      { files: ["/v/b.json", PATH], offset: 1 },
    ],
  ])("%s", (_name, patch, expected) => {
    expect(importRequest({ ...initialImport(), paths: [PATH], ...patch })).toEqual(expected);
  });

  it("sends one file exactly as before: the path first, no files", () => {
    const json = JSON.stringify(importRequest({ ...initialImport(), paths: [PATH], format: "bilibili", offset: 2 }));
    expect(json).toBe(`{"path":"${PATH}","format":"bilibili","offset":2}`);
  });
});

describe("rangeNote", () => {
  it.each<[number | null, number | null, string | null]>([
    [null, null, null],
    [5, null, RANGE_NEEDS_END],
    [null, 5, null],
    [1, 5, null],
  ])("in %j out %j", (rangeIn, rangeOut, expected) => {
    expect(rangeNote({ ...initialImport(), rangeIn, rangeOut })).toBe(expected);
  });
});

describe("file names", () => {
  it.each([
    ["/home/me/弹幕/ep01.xml", "ep01.xml", "ep01.otio"],
    ["C:\\Users\\me\\live.comments.csv", "live.comments.csv", "live.comments.otio"],
    ["/tmp/noext", "noext", "noext.otio"],
    ["/tmp/.hidden", ".hidden", ".hidden.otio"],
    ["/tmp/dir/", "", "弹幕.otio"],
  ])("%s", (path, name, suggested) => {
    expect(fileName(path)).toBe(name);
    expect(importedFileName(path)).toBe(suggested);
  });
});

describe("parseInspect and countLines", () => {
  it("lists read and kept, then every reason by its code with a count, skips before filters", () => {
    const result = parseInspect({
      format: "bilibili",
      counts: {
        read: 120,
        kept: 100,
        skipped: { bad_time: 3, scripted: 0, other: 2, toString: 1 },
        filtered: { blocked: 10, over_max_per_second: 5 },
      },
    });
    expect(result).not.toBeNull();
    expect(countLines(result!)).toEqual([
      "读取 120 条，保留 100 条",
      "跳过 · 时间无效: 3",
      "跳过 · 其他原因: 2",
      "跳过 · 其他原因: 1",
      "过滤 · 屏蔽词: 10",
      "过滤 · 超出每秒上限: 5",
    ]);
  });

  it("keeps each of several files' counts apart from the total, found by the path sent", () => {
    const result = parseInspect({
      format: "bilibili-protobuf",
      counts: { read: 9, kept: 6, skipped: { duplicate_across_files: 2 }, filtered: { blocked: 1 } },
      files: [
        { file: "/v/seg1.pb", format: "bilibili-protobuf", counts: { read: 5, kept: 5 } },
        {
          file: "C:\\v\\seg2.pb",
          format: "dandanplay",
          counts: { read: 4, kept: 2, skipped: { duplicate_across_files: 2 } },
        },
        { file: "broken", counts: {} },
      ],
    });
    expect(countLines(result!)).toEqual(["读取 9 条，保留 6 条", "跳过 · 文件间重复: 2", "过滤 · 屏蔽词: 1"]);
    const second = countsOf(result, "C:\\v\\seg2.pb");
    expect(second?.format).toBe("dandanplay");
    expect(countLines(second!)).toEqual(["读取 4 条，保留 2 条", "跳过 · 文件间重复: 2"]);
    expect(countLines(countsOf(result, "/v/seg1.pb")!)).toEqual(["读取 5 条，保留 5 条"]);
    expect(countsOf(result, "broken")).toBeNull();
    expect(countsOf(result, "/v/seg3.pb")).toBeNull();
  });

  it("takes missing reason maps as none", () => {
    const result = parseInspect({ format: "table", counts: { read: 2, kept: 2 } });
    expect(result).toEqual({ format: "table", read: 2, kept: 2, skipped: [], filtered: [] });
  });

  it.each([
    ["text", "bad file"],
    ["null", null],
    ["no counts", { format: "bilibili" }],
    ["no format", { counts: { read: 1, kept: 1 } }],
    ["counts not numbers", { format: "bilibili", counts: { read: "1", kept: 1 } }],
  ])("refuses %s", (_name, answer) => {
    expect(parseInspect(answer)).toBeNull();
  });
});

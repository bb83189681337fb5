import { describe, expect, it } from "vitest";
import { NativeFailure } from "../bridge";
import { NO_LIMITS } from "../lib/limits";
import { inspectionError, UNREADABLE } from "./generatorImport";
import { runResult, VIDEO_FAILED } from "./generatorRuns";
import { NO_REASON, previewFailure } from "./previewScene";

const refusedField = new NativeFailure("Invalid configuration: frame_rate must be …", {
  kind: "invalid_config",
  field: "frame_rate",
  fault: "other",
});
const counts = { titles: 3, placed: 3, dropped: 0, delayed: 0, lanes: false, path: "/o/a.otio" };

describe("runResult", () => {
  it.each([
    [
      "a timeline: the answer as it is, the page's words beneath",
      false,
      { ok: true as const, value: "Successfully generated 3 danmaku items", detail: counts },
      { message: "✅ Successfully generated 3 danmaku items", explain: "已生成 3 条弹幕，已写入 a.otio" },
    ],
    [
      "a timeline without counts",
      false,
      { ok: true as const, value: "Successfully generated 3 danmaku items", detail: null },
      { message: "✅ Successfully generated 3 danmaku items", explain: null },
    ],
    [
      "a video in the page's words only",
      true,
      { ok: true as const, value: "Successfully rendered 9 frames to /o/v.mov", detail: { ...counts, frames: 9 } },
      { message: "✅ 已导出透明视频：9 帧，3 条弹幕" },
    ],
    [
      "a refused timeline keeps the engine's text",
      false,
      { ok: false as const, error: refusedField },
      { message: "❌ 错误: Invalid configuration: frame_rate must be …", explain: "帧率的值无效" },
    ],
    [
      "a refused video in the page's words, the engine's text behind",
      true,
      { ok: false as const, error: refusedField },
      { message: "❌ 错误: 帧率的值无效", original: "Invalid configuration: frame_rate must be …" },
    ],
    [
      "a video refused without detail",
      true,
      { ok: false as const, error: new NativeFailure("cannot render: boom", null) },
      { message: `❌ 错误: ${VIDEO_FAILED}`, original: "cannot render: boom" },
    ],
    [
      "a cancel by its kind",
      true,
      { ok: false as const, error: new NativeFailure("已取消", { kind: "cancelled" }) },
      { message: "已取消" },
    ],
    [
      "a cancel by its text, as a plain call rejects",
      false,
      { ok: false as const, error: "已取消" },
      { message: "已取消" },
    ],
    [
      "a timeline failing in the page itself",
      false,
      { ok: false as const, error: new Error("The native bridge is not available") },
      { message: "❌ 错误: The native bridge is not available", explain: null },
    ],
  ])("%s", (_name, video, settled, expected) => {
    expect(runResult(video, settled, NO_LIMITS)).toEqual(expected);
  });
});

describe("preview and import failures", () => {
  const unreadable = new NativeFailure("Invalid configuration: /v/a.xml:2: malformed XML: x", {
    kind: "invalid_config",
    file: "/v/a.xml",
    line: 2,
    cause: "malformed",
  });
  it.each([
    [
      "a preview refused with detail",
      previewFailure(unreadable, NO_LIMITS),
      {
        text: "❌ 预览失败: a.xml 第 2 行：格式有误，无法解析",
        error: true,
        original: "Invalid configuration: /v/a.xml:2: malformed XML: x",
      },
    ],
    [
      "a preview refused without detail",
      previewFailure(new NativeFailure("odd", null), NO_LIMITS),
      { text: `❌ 预览失败: ${NO_REASON}`, error: true, original: "odd" },
    ],
    [
      "a preview answer the page could not fetch",
      previewFailure(new Error("无法读取程序的回答（preview_danmaku，状态 404）"), NO_LIMITS),
      { text: "❌ 预览失败: 无法读取程序的回答（preview_danmaku，状态 404）", error: true },
    ],
    [
      "an import refused with detail",
      inspectionError(unreadable, NO_LIMITS),
      {
        result: null,
        error: "a.xml 第 2 行：格式有误，无法解析",
        original: "Invalid configuration: /v/a.xml:2: malformed XML: x",
      },
    ],
    [
      "an import refused without detail",
      inspectionError("cannot read", NO_LIMITS),
      { result: null, error: UNREADABLE, original: "cannot read" },
    ],
  ])("%s", (_name, shown, expected) => {
    expect(shown).toEqual(expected);
  });
});

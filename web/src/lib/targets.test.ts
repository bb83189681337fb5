import { describe, expect, it } from "vitest";
import { TIMELINE_FORMATS, timelineDialogOptions, timelineFormat, withTimelineFormat } from "./targets";

describe("timeline formats", () => {
  it.each([
    ["otio", "保存 OTIO 文件", "弹幕你好.otio", "OTIO File", ["otio"]],
    ["fcpxml", "保存 FCPXML 文件", "弹幕你好.fcpxml", "FCPXML 文件", ["fcpxml"]],
    ["mlt", "保存 MLT 文件", "弹幕你好.mlt", "MLT XML 文件", ["mlt"]],
    ["ass", "保存 ASS 字幕文件", "弹幕你好.ass", "ASS 字幕文件", ["ass"]],
  ])("%s: the dialog %s offers %s under its own filter", (id, title, name, filter, extensions) => {
    expect(timelineDialogOptions("弹幕你好.otio", timelineFormat(id))).toEqual({
      title,
      defaultPath: name,
      filters: [{ name: filter, extensions }],
    });
  });

  it("shows the menu's texts in order and falls back to OTIO for an unknown id", () => {
    expect(TIMELINE_FORMATS.map((format) => format.label)).toEqual([
      "OTIO（DaVinci Resolve）",
      "FCPXML（Final Cut Pro / DaVinci Resolve）",
      "MLT（Shotcut / Kdenlive）",
      "ASS 字幕（播放器）",
    ]);
    expect(timelineFormat("srt").id).toBe("otio");
  });

  it("names the format in the request, except OTIO which leaves it unchanged", () => {
    const request = { output_path: "/x", frame_rate: 50 };
    expect(withTimelineFormat(request, "otio")).toEqual(request);
    expect(withTimelineFormat(request, "ass")).toEqual({ ...request, output_format: "ass" });
  });
});

import { describe, expect, test } from "vitest";
import { VIDEO_FORMATS, sequenceFolder, videoDialogOptions, videoFileName, videoFormat } from "./video";

describe("video formats", () => {
  test.each([
    ["prores", "弹幕你好.otio", "弹幕你好.mov"],
    ["qtrle", "弹幕.otio", "弹幕.mov"],
    ["webm", "comments.OTIO", "comments.webm"],
    ["png", "弹幕.otio", "弹幕-png"],
    ["png", "no-extension", "no-extension-png"],
  ])("%s: %s is offered as %s", (id, name, offered) => {
    expect(videoFileName(name, videoFormat(id))).toBe(offered);
  });

  test("an unknown format falls back to ProRes", () => {
    expect(videoFormat("avi").id).toBe("prores");
  });

  test("the dialog filters by the format's extension; an image folder has none", () => {
    expect(videoDialogOptions("a.otio", videoFormat("webm"))).toEqual({
      title: "导出透明视频",
      defaultPath: "a.webm",
      filters: [{ name: "WebM VP9", extensions: ["webm"] }],
    });
    expect(videoDialogOptions("a.otio", videoFormat("png"))).toEqual({
      title: "导出透明视频",
      defaultPath: "a-png",
      filters: [],
      directory: true,
    });
    expect(new Set(VIDEO_FORMATS.map((f) => f.id)).size).toBe(VIDEO_FORMATS.length);
  });

  test.each([
    ["/out", "/videos/ep01.otio", "/out/ep01-png"],
    ["/out/", "弹幕.otio", "/out/弹幕-png"],
  ])("a sequence chosen in %s for %s is written to %s", (chosen, name, folder) => {
    expect(sequenceFolder(chosen, name, videoFormat("png"))).toBe(folder);
  });
});

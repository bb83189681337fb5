import { expect, test } from "vitest";
import { ENGINE_TABLES, outputFormatsLine } from "./tables";

test("the line of outputs names every timeline and video format the engine writes", () => {
  const line = outputFormatsLine();
  for (const format of ENGINE_TABLES.timeline_formats) expect(line).toContain(format.label.split("（")[0].trim());
  for (const format of ENGINE_TABLES.video_formats) expect(line).toContain(format.label);
  expect(line).toBe("时间线：OTIO、FCPXML、MLT、ASS 字幕 · 透明视频：ProRes 4444、PNG 序列、QT Animation、WebM VP9");
});

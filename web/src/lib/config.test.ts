import { describe, expect, it } from "vitest";
import { hasAnyText, initialConfig, isSuccessMessage, requestFor } from "./config";
import { displayText } from "./errors";

describe("requestFor", () => {
  it("sends the keys in the declared order with the chosen path, whole numbers without a fraction", () => {
    const form = { ...initialConfig(), level3_texts: ["x"] };
    expect(JSON.stringify(requestFor(form, "/tmp/a.otio"))).toBe(
      '{"output_path":"/tmp/a.otio","total_danmaku":200,"colorful_ratio":0.3,"outside_stroke_enabled":true,' +
        '"duration_seconds":8,"frame_rate":50,"level1_texts":[],"level2_texts":[],"level3_texts":["x"]}',
    );
  });

  it("copies: later edits of the form do not reach the request, and the form keeps an empty path", () => {
    const form = { ...initialConfig(), level1_texts: ["a"] };
    const request = requestFor(form, "/p.otio");
    form.level1_texts.push("b");
    form.total_danmaku = 5;
    expect(request.level1_texts).toEqual(["a"]);
    expect(request.total_danmaku).toBe(200);
    expect(form.output_path).toBe("");
  });

  it.each([
    [
      "the seed after the lists, no layout key for an untouched layout",
      { seed: 42 },
      '{"output_path":"/p.otio","total_danmaku":200,"colorful_ratio":0.3,"outside_stroke_enabled":true,' +
        '"duration_seconds":8,"frame_rate":50,"level1_texts":["a"],"level2_texts":[],"level3_texts":[],"seed":42}',
    ],
    [
      "the largest seed stays exact",
      { seed: 9007199254740991, layout: { mode: "lanes" as const } },
      '{"output_path":"/p.otio","total_danmaku":200,"colorful_ratio":0.3,"outside_stroke_enabled":true,' +
        '"duration_seconds":8,"frame_rate":50,"level1_texts":["a"],"level2_texts":[],"level3_texts":[],' +
        '"seed":9007199254740991,"layout":{"mode":"lanes"}}',
    ],
    [
      "an import replaces the lists, their count, the ratio and the duration",
      { seed: 7, layout: { tracks: "packed" as const }, import: { path: "/c.xml", offset: 2 } },
      '{"output_path":"/p.otio","outside_stroke_enabled":true,"frame_rate":50,"seed":7,' +
        '"layout":{"tracks":"packed"},"import":{"path":"/c.xml","offset":2}}',
    ],
  ])("%s", (_name, extras, expected) => {
    const form = { ...initialConfig(), level1_texts: ["a"] };
    expect(JSON.stringify(requestFor(form, "/p.otio", extras))).toBe(expected);
  });

  it("copies the layout and import objects", () => {
    const layout = { font_sizes: [30, 40] as [number, number] };
    const imported = { path: "/c.xml", block: ["x"] };
    const request = requestFor(initialConfig(), "", { layout, import: imported });
    layout.font_sizes[0] = 1;
    imported.block.push("y");
    expect(request.layout).toEqual({ font_sizes: [30, 40] });
    expect(request.import).toEqual({ path: "/c.xml", block: ["x"] });
  });
});

describe("hasAnyText", () => {
  it.each([
    [[], [], [], false],
    [["a"], [], [], true],
    [[], ["b"], [], true],
    [[], [], ["c"], true],
  ])("%j %j %j", (l1, l2, l3, expected) => {
    expect(hasAnyText({ ...initialConfig(), level1_texts: l1, level2_texts: l2, level3_texts: l3 })).toBe(expected);
  });
});

describe("isSuccessMessage", () => {
  it.each([
    ["✅ Successfully generated 200 danmaku items", true],
    ["✅ 已是最新版本", true],
    ["❌ 错误: x", false],
    ["检查更新失败: timed out", false],
    [" ✅ leading blank", false],
  ])("%s", (message, expected) => {
    expect(isSuccessMessage(message)).toBe(expected);
  });
});

describe("displayText", () => {
  it.each([
    ["plain text", "IO error: x", "IO error: x"],
    ["Error object", new Error("boom"), "boom"],
    ["null answer", null, "null"],
    ["number", 3, "3"],
    ["object", { code: 1 }, '{"code":1}'],
    ["nothing", undefined, ""],
  ])("%s", (_name, value, expected) => {
    expect(displayText(value)).toBe(expected);
  });
});

import { describe, expect, it } from "vitest";
import { parseUpdateResult } from "./update";

describe("parseUpdateResult", () => {
  it.each([
    ["UP_TO_DATE", { kind: "message", message: "✅ 已是最新版本" }],
    ["UP_TO_DATE|x", { kind: "ignore" }],
    ["up_to_date", { kind: "ignore" }],
    ["UPDATE_AVAILABLE|1.2.0", { kind: "ignore" }],
    ["UPDATE_AVAILABLE", { kind: "ignore" }],
    ["UPDATE_AVAILABLE|1.2.0|https://d.example/x", { kind: "notice", version: "1.2.0", url: "https://d.example/x" }],
    [
      "UPDATE_AVAILABLE|1.2.0|https://d.example/a|b|c",
      { kind: "notice", version: "1.2.0", url: "https://d.example/a" },
    ],
    ["UPDATE_AVAILABLE|1.2.0|", { kind: "notice", version: "1.2.0", url: "" }],
    ["UPDATE_AVAILABLEX|v|u", { kind: "notice", version: "v", url: "u" }],
    ["ERROR|timed out", { kind: "message", message: "检查更新失败: timed out" }],
    ["ERROR", { kind: "message", message: "检查更新失败: " }],
    ["ERROR|a|b", { kind: "message", message: "检查更新失败: a|b" }],
    ["something else", { kind: "ignore" }],
    [42, { kind: "ignore" }],
    [null, { kind: "ignore" }],
  ])("%j", (payload, expected) => {
    expect(parseUpdateResult(payload)).toEqual(expected);
  });
});

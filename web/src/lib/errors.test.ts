import { describe, expect, it } from "vitest";
import { displayText } from "./errors";

const cycle: Record<string, unknown> = {};
cycle.self = cycle;

describe("displayText", () => {
  it.each([
    ["text as it is", "IO error: denied", "IO error: denied"],
    ["empty text", "", ""],
    ["an Error's message", new Error("url not allowed"), "url not allowed"],
    ["nothing", undefined, ""],
    ["null as JSON", null, "null"],
    ["a number as JSON", 42, "42"],
    ["an object as JSON", { code: 7 }, '{"code":7}'],
    ["a BigInt, which JSON cannot write", 10n, "10"],
    ["a cycle, which JSON cannot write", cycle, "[object Object]"],
    ["a function, which JSON skips", () => 1, "[object Function]"],
  ])("%s", (_name, value, expected) => {
    expect(displayText(value)).toBe(expected);
  });
});

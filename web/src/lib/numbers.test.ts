import { describe, expect, it } from "vitest";
import { fieldNeedsRewrite, readDecimal, readInteger } from "./numbers";

describe("readInteger", () => {
  it.each([
    ["200", 200],
    ["12.7", 12],
    ["-5", -5],
    ["+7", 7],
    ["", 0],
    ["abc", 0],
    ["-", 0],
    ["1e3", 1],
    ["007", 7],
    ["-0", 0],
  ])("%j reads %d", (text, expected) => {
    expect(Object.is(readInteger(text), expected)).toBe(true);
  });
});

describe("readDecimal", () => {
  it.each([
    ["0.3", 0.3],
    ["8", 8],
    [".5", 0.5],
    ["5.", 5],
    ["-1.25", -1.25],
    ["1e3", 1000],
    ["2.5E-1", 0.25],
    ["1e", 1],
    ["1.5.2", 1.5],
    ["", 0],
    ["Infinity", 0],
    ["0x10", 0],
    ["1e999", 0],
  ])("%j reads %d", (text, expected) => {
    expect(readDecimal(text)).toBe(expected);
  });
});

describe("fieldNeedsRewrite", () => {
  it.each([
    ["emptied field", "", 0, true],
    ["integer read from a fraction", "12.7", 12, true],
    ["same value, other spelling", "0.50", 0.5, false],
    ["same value", "30", 30, false],
    ["exponent spelling", "1e2", 100, false],
  ])("%s", (_name, text, value, expected) => {
    expect(fieldNeedsRewrite(text, value)).toBe(expected);
  });
});

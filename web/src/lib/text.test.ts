import { describe, expect, it } from "vitest";
import { splitLines } from "./text";

describe("splitLines", () => {
  it.each([
    ["empty text", "", []],
    ["one line", "hello", ["hello"]],
    ["blank lines and Windows line ends", "a\r\n\r\n   \r\nb\r\n", ["a", "b"]],
    ["surrounding tabs and spaces", "\t a \t\n  b", ["a", "b"]],
    ["no-break and ideographic spaces", "\u00a0x\u00a0\n\u3000y\u3000", ["x", "y"]],
    ["a line of ideographic spaces only", "\u3000\u3000\nz", ["z"]],
    ["duplicates stay", "same\nsame", ["same", "same"]],
    ["inner white space kept", "a  b\tc", ["a  b\tc"]],
    ["only a bare carriage return separates nothing", "a\rb", ["a\rb"]],
    ["other Unicode spaces and BOM", "\u2003p\u2028\n\ufeffq\u205f", ["p", "q"]],
  ])("%s", (_name, raw, expected) => {
    expect(splitLines(raw)).toEqual(expected);
  });
});

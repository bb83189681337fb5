import { describe, expect, it } from "vitest";
import { tabAfterKey } from "./tabs";

describe("tabAfterKey", () => {
  it.each([
    // key, current, count, next
    ["ArrowRight", 0, 3, 1],
    ["ArrowRight", 2, 3, 0],
    ["ArrowLeft", 2, 3, 1],
    ["ArrowLeft", 0, 3, 2],
    ["Home", 2, 3, 0],
    ["End", 0, 3, 2],
    ["ArrowRight", 0, 1, 0],
    ["ArrowLeft", 0, 1, 0],
    ["ArrowUp", 1, 3, null],
    ["Tab", 1, 3, null],
    ["Enter", 1, 3, null],
  ])("%s from %d of %d", (key, current, count, next) => {
    expect(tabAfterKey(key, current, count)).toBe(next);
  });
});

import { describe, expect, it } from "vitest";
import { MAX_SEED, randomSeed, readSeed, rerolledSeed } from "./seed";

/** A stand-in for crypto.getRandomValues that hands out the given words in turn. */
function words(...values: number[]) {
  let next = 0;
  return (target: Uint32Array) => {
    for (let i = 0; i < target.length; i++) target[i] = values[next++ % values.length];
    return target;
  };
}

describe("randomSeed", () => {
  it.each([
    ["all bits clear", [0, 0], 0],
    ["all bits set reach the largest seed", [0xffffffff, 0xffffffff], MAX_SEED],
    ["only 21 bits of the high word count", [0x00200000, 5], 5],
    ["the high word's lowest bit is 2^32", [1, 0], 2 ** 32],
    ["low word alone", [0, 0xffffffff], 0xffffffff],
  ])("%s", (_name, [high, low], expected) => {
    expect(randomSeed(words(high, low))).toBe(expected);
  });

  it("draws whole numbers inside 0..2^53-1 from the real source", () => {
    const seeds = Array.from({ length: 500 }, () => randomSeed());
    expect(seeds.every((seed) => Number.isSafeInteger(seed) && seed >= 0)).toBe(true);
    expect(new Set(seeds).size).toBeGreaterThan(490);
    // With 53 random bits, 500 draws all below 2^32 would mean the high word is lost.
    expect(seeds.some((seed) => seed > 2 ** 32)).toBe(true);
  });
});

describe("rerolledSeed", () => {
  it("draws again when the new seed equals the old one", () => {
    expect(rerolledSeed(7, words(0, 7, 0, 7, 0, 9))).toBe(9);
  });
  it("keeps a first draw that differs", () => {
    expect(rerolledSeed(7, words(0, 8))).toBe(8);
  });
});

describe("readSeed", () => {
  it.each([
    ["", 0],
    ["42", 42],
    ["  42", 42],
    ["42abc", 42],
    ["12.9", 12],
    ["-5", 0],
    ["+6", 6],
    ["abc", 0],
    ["9007199254740991", MAX_SEED],
    ["9007199254740992", MAX_SEED],
    ["123456789012345678901234567890", MAX_SEED],
  ])("%j", (text, expected) => {
    expect(readSeed(text)).toBe(expected);
  });
});

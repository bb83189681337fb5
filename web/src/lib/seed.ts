/** The largest seed: every whole number up to it survives the trip through JSON as a double. */
export const MAX_SEED = Number.MAX_SAFE_INTEGER;

type FillRandom = (words: Uint32Array) => Uint32Array;

const fillFromCrypto: FillRandom = (words) => crypto.getRandomValues(words);

/** A fresh seed in 0..MAX_SEED: 21 random bits above 32 more, so every seed is equally likely. */
export function randomSeed(fill: FillRandom = fillFromCrypto): number {
  const [high, low] = fill(new Uint32Array(2));
  return (high & 0x1fffff) * 0x1_0000_0000 + low;
}

/** A seed reroll never gives back the seed being replaced. */
export function rerolledSeed(current: number, fill: FillRandom = fillFromCrypto): number {
  for (;;) {
    const next = randomSeed(fill);
    if (next !== current) return next;
  }
}

/** The seed field's text as a seed: the leading whole number, held to 0..MAX_SEED. */
export function readSeed(text: string): number {
  const match = /^\s*[+-]?\d+/.exec(text);
  if (!match) return 0;
  const value = Number(match[0]);
  if (!(value > 0)) return 0;
  return Math.min(value, MAX_SEED);
}

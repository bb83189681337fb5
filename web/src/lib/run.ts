/** The progress events of a running generation. */

/** A "generate-progress" payload's fraction, held to 0..1; null when the payload has none. */
export function progressFraction(payload: unknown): number | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { fraction } = payload as { fraction?: unknown };
  if (typeof fraction !== "number" || Number.isNaN(fraction)) return null;
  return Math.min(Math.max(fraction, 0), 1);
}

/** The whole percentage shown on the bar; 99.6% stays 99% so that 100% means done. */
export function progressPercent(fraction: number): number {
  return Math.floor(Number((fraction * 100).toPrecision(12)));
}

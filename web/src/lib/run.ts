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

/**
 * The time a run still needs at the pace it has kept so far, as "约 1 分 7 秒";
 * empty while there is too little to judge by (under a second run, or under 1% done).
 */
export function timeLeftText(elapsedMs: number, fraction: number): string {
  if (!(elapsedMs >= 1000) || !(fraction >= 0.01) || fraction >= 1) return "";
  const seconds = Math.max(1, Math.round((elapsedMs / 1000) * ((1 - fraction) / fraction)));
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const rest = seconds % 60;
  if (hours > 0) return `约 ${hours} 小时 ${minutes} 分`;
  if (minutes > 0) return `约 ${minutes} 分 ${rest} 秒`;
  return `约 ${rest} 秒`;
}

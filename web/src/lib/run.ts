/** The events of a running generation: its progress and the summary sent before its answer. */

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

export interface RunSummary {
  tracks: number;
  placed: number;
  dropped: number;
  delayed: number;
  lanes: boolean;
}

/** A "generate-summary" payload, or null when it is not one. */
export function parseSummary(payload: unknown): RunSummary | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { tracks, placed, dropped, delayed, lanes } = payload as Record<string, unknown>;
  const counts = [tracks, placed, dropped, delayed];
  if (!counts.every((count) => typeof count === "number" && Number.isFinite(count))) return null;
  return {
    tracks: tracks as number,
    placed: placed as number,
    dropped: dropped as number,
    delayed: delayed as number,
    lanes: lanes === true,
  };
}

/** The line under the result: the track count, and what the layout did when it decides placement. */
export function summaryText(summary: RunSummary, imported: boolean): string {
  const tracks = `轨道 ${summary.tracks} 条`;
  if (!summary.lanes && !imported) return tracks;
  return `${tracks} · 放置 ${summary.placed} · 丢弃 ${summary.dropped} · 延后 ${summary.delayed}`;
}

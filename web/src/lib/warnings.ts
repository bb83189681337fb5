/** The amber lines that say what a request did not do well: titles left out, too many tracks. */
import { ENGINE_TABLES } from "./tables";

export interface PlacementCounts {
  placed: number;
  dropped: number;
}

/** Titles that found no room, out of all the comments the layout had; null when all fit. */
export function dropWarning(counts: PlacementCounts): string | null {
  if (!(counts.dropped > 0)) return null;
  const total = counts.placed + counts.dropped;
  return `⚠️ 有 ${counts.dropped} 条弹幕放不下（共 ${total} 条）：可延长时长、加快滚动、扩大区域，或把“放不下时”改为允许重叠`;
}

/** Above this many video tracks an editor slows to a crawl opening the timeline. */
export const MANY_TRACKS = ENGINE_TABLES.many_tracks;

/** A timeline with more tracks than an editor handles well, and the remedy; null otherwise. */
export function tracksWarning(tracks: number): string | null {
  if (!(tracks > MANY_TRACKS)) return null;
  return `⚠️ 时间线有 ${tracks} 条轨道（超过 ${MANY_TRACKS} 条），剪辑软件打开会很慢：可勾选“紧凑轨道”合并到少量轨道`;
}

/** The counts of a `preview_danmaku` answer (its "counts" and "tracks"); null when it has none. */
export function sceneCounts(answer: unknown): (PlacementCounts & { tracks: number }) | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { counts, tracks } = answer as { counts?: unknown; tracks?: unknown };
  if (typeof counts !== "object" || counts === null) return null;
  const { placed, dropped } = counts as Record<string, unknown>;
  const whole = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n) && n >= 0;
  if (!whole(placed) || !whole(dropped)) return null;
  return { placed, dropped, tracks: whole(tracks) ? tracks : 0 };
}

/** What the generator view does with one `update-result` payload. */
export type UpdateOutcome =
  { kind: "message"; message: string } | { kind: "notice"; version: string; url: string } | { kind: "ignore" };

/** Shown for the program's version when the page was opened outside the program. */
export const UNKNOWN_VERSION = "未知";
export const UP_TO_DATE_MESSAGE = "✅ 已是最新版本";
export const UPDATE_FAILED_PREFIX = "检查更新失败: ";

export function parseUpdateResult(payload: unknown): UpdateOutcome {
  if (typeof payload !== "string") return { kind: "ignore" };
  if (payload === "UP_TO_DATE") return { kind: "message", message: UP_TO_DATE_MESSAGE };
  if (payload.startsWith("UPDATE_AVAILABLE")) {
    const pieces = payload.split("|");
    if (pieces.length < 3) return { kind: "ignore" };
    return { kind: "notice", version: pieces[1], url: pieces[2] };
  }
  if (payload.startsWith("ERROR")) {
    // Drop "ERROR" and the separator after it.
    return { kind: "message", message: UPDATE_FAILED_PREFIX + payload.slice(6) };
  }
  return { kind: "ignore" };
}

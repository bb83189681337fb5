/**
 * Display text of a native answer or failure. Native values arrive decoded
 * from JSON (usually strings); the page's own failures are Error objects.
 */
export function displayText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  if (value === undefined) return "";
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

/**
 * Display text of a native answer or failure. Native values arrive decoded
 * from JSON (usually strings); the page's own failures are Error objects.
 */
export function displayText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  if (value === undefined) return "";
  try {
    const json = JSON.stringify(value) as string | undefined;
    if (json !== undefined) return json;
  } catch {
    // A cycle or a BigInt: no JSON form; fall through.
  }
  if (typeof value === "bigint" || typeof value === "symbol") return value.toString();
  return Object.prototype.toString.call(value);
}

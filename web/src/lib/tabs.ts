/**
 * The tab a key moves to in a row of `count` tabs (the tab keyboard pattern):
 * Left and Right step and wrap around, Home and End go to the ends. Null for
 * any other key, which the tabs leave alone.
 */
export function tabAfterKey(key: string, current: number, count: number): number | null {
  switch (key) {
    case "ArrowLeft":
      return (current - 1 + count) % count;
    case "ArrowRight":
      return (current + 1) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

/**
 * Splits a text area's raw text into its comment lines: one entry per line
 * feed, trimmed of white space and line terminators (String.prototype.trim,
 * so "\r", tabs, U+00A0 and U+3000 go too), blank lines dropped, order and
 * duplicates kept.
 */
export function splitLines(raw: string): string[] {
  const lines: string[] = [];
  for (const piece of raw.split("\n")) {
    const line = piece.trim();
    if (line !== "") lines.push(line);
  }
  return lines;
}

const PREFIX_UNITS = 20;

/**
 * The file name offered in the save dialog: "弹幕", then the first 20 UTF-16
 * code units of the first level-3 line, then ".otio". A cut that would split
 * a surrogate pair drops the lone high half instead.
 */
export function defaultFileName(level3: readonly string[]): string {
  const first = level3[0];
  if (first === undefined) return "弹幕.otio";
  let cut = Math.min(first.length, PREFIX_UNITS);
  if (isHighSurrogate(first.charCodeAt(cut - 1)) && isLowSurrogate(first.charCodeAt(cut))) cut -= 1;
  return `弹幕${first.slice(0, cut)}.otio`;
}

function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

function isLowSurrogate(unit: number): boolean {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

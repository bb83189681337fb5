// Leading-number reading for the form's number fields: what parseInt and
// parseFloat would take, without their acceptance of "Infinity" or hex.
const LEADING_INTEGER = /^[+-]?\d+/;
const LEADING_DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/;

function leading(pattern: RegExp, text: string): number {
  const match = pattern.exec(text.trimStart());
  if (!match) return 0;
  const value = Number(match[0]);
  // "-0" reads as 0 so that the field never shows "-0".
  return Number.isFinite(value) ? value + 0 : 0;
}

/** The optional sign and digits at the start of the text; 0 when there are none. */
export function readInteger(text: string): number {
  return leading(LEADING_INTEGER, text);
}

/** The decimal number (sign, digits, point, exponent) at the start; 0 when none. */
export function readDecimal(text: string): number {
  return leading(LEADING_DECIMAL, text);
}

/**
 * Whether a field holding `text` must be rewritten to show `value`: when the
 * text is empty or its own value differs (12.7 read as 12), but not for a
 * different spelling of the same value such as "0.50" for 0.5.
 */
export function fieldNeedsRewrite(text: string, value: number): boolean {
  return text.trim() === "" || Number(text) !== value;
}

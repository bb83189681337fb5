import { ENGINE_TABLES } from "./tables";

/** How often each level-2 comment occurs: the engine's schedule. */
const LEVEL2_COPIES = ENGINE_TABLES.level2_copies;

export interface CountPreview {
  /** Comments that level 1 and level 2 take in any case. */
  fixed: number;
  /** Comments left for level 3. */
  rest: number;
  /** How often each level-3 line is used, rounded down. */
  share: number;
}

/** The count preview shown under the text areas (display only). */
export function countPreview(total: number, n1: number, n2: number, n3: number): CountPreview {
  const fixed = n1 + LEVEL2_COPIES * n2;
  const planned = Math.max(total, fixed);
  const rest = Math.max(planned - fixed, 0);
  const share = n3 > 0 ? Math.floor(rest / n3) : 0;
  return { fixed, rest, share };
}

export function level1Count(n1: number): string {
  return `已输入 ${n1} 条 × 1次 = ${n1} 条弹幕`;
}

export function level2Count(n2: number): string {
  return `已输入 ${n2} 条 × ${LEVEL2_COPIES}次 = ${LEVEL2_COPIES * n2} 条弹幕`;
}

export function level3Count(n3: number, share: number): string {
  return `已输入 ${n3} 条 × 约${share}次 = 约${n3 * share} 条弹幕`;
}

export function level3Hint(rest: number): string {
  return ` （剩余 ${rest} 条弹幕平均分配）`;
}

/** The colourful ratio as a whole percentage, halves up: 0.3 → "30%", 0.145 → "15%". */
export function percentText(ratio: number): string {
  // 0.145 * 100 is 14.499999999999998 in binary; twelve digits drop that noise before rounding.
  return `${Math.round(Number((ratio * 100).toPrecision(12)))}%`;
}

/**
 * The engine's own limits on the request's numbers, as `request_limits`
 * serves them, and the field messages built from them. The page holds no
 * limit of its own: without an answer nothing is marked, and the engine
 * still refuses a bad request when a button is pressed.
 */

export interface Limit {
  min: number | null;
  max: number | null;
  min_exclusive: boolean;
  max_exclusive: boolean;
  integer: boolean;
}

/** Limits by request key path ("duration_seconds", "layout.area", "import.offset" …). */
export type Limits = ReadonlyMap<string, Limit>;

export const NO_LIMITS: Limits = new Map();

/** Only so many keys are taken from the answer. */
const MAX_KEYS = 200;

function bound(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

/** The `request_limits` answer, `{fields: {key: limit}}`; entries of another shape are left out. */
export function parseLimits(answer: unknown): Limits {
  const limits = new Map<string, Limit>();
  if (typeof answer !== "object" || answer === null) return limits;
  const fields = (answer as { fields?: unknown }).fields;
  if (typeof fields !== "object" || fields === null) return limits;
  for (const [key, value] of Object.entries(fields).slice(0, MAX_KEYS)) {
    if (typeof value !== "object" || value === null) continue;
    const entry = value as Record<string, unknown>;
    limits.set(key, {
      min: bound(entry.min),
      max: bound(entry.max),
      min_exclusive: entry.min_exclusive === true,
      max_exclusive: entry.max_exclusive === true,
      integer: entry.integer === true,
    });
  }
  return limits;
}

/** How a field is named to the user, and how its shown value relates to the request's. */
export interface FieldName {
  /** The field's name without the colon: "时长". */
  label: string;
  /** Put after each number of the range: " 秒", "%". */
  unit?: string;
  /** The shown value is the request's value times this (a percentage shows fractions × 100). */
  scale?: number;
}

/** Twelve digits drop binary noise: 0.05 × 100 shows as 5, not 5.000000000000001. */
function shown(value: number, scale: number): string {
  return String(Number((value * scale).toPrecision(12)));
}

/** The allowed range in words: "大于 0 秒", "在 1 到 1000 之间", "不小于 1". */
export function rangeText(limit: Limit, field: FieldName): string {
  const scale = field.scale ?? 1;
  const unit = field.unit ?? "";
  const { min, max } = limit;
  if (min !== null && max !== null && !limit.min_exclusive && !limit.max_exclusive) {
    return `在 ${shown(min, scale)} 到 ${shown(max, scale)}${unit} 之间`;
  }
  const parts: string[] = [];
  if (min !== null) parts.push(`${limit.min_exclusive ? "大于" : "不小于"} ${shown(min, scale)}${unit}`);
  if (max !== null) parts.push(`${limit.max_exclusive ? "小于" : "不超过"} ${shown(max, scale)}${unit}`);
  return parts.join(" 且");
}

/** Whether a value in the request's own units is allowed. */
export function withinLimit(limit: Limit, value: number): boolean {
  if (!Number.isFinite(value)) return false;
  if (limit.integer && !Number.isInteger(value)) return false;
  if (limit.min !== null && (limit.min_exclusive ? value <= limit.min : value < limit.min)) return false;
  if (limit.max !== null && (limit.max_exclusive ? value >= limit.max : value > limit.max)) return false;
  return true;
}

/**
 * The line under a field whose value (in the request's units) breaks its
 * limit, e.g. "时长必须大于 0 秒"; null when the value is allowed or the
 * engine gave no limit for the key.
 */
export function limitMessage(limits: Limits, key: string, field: FieldName, value: number): string | null {
  const limit = limits.get(key);
  if (!limit || withinLimit(limit, value)) return null;
  const range = rangeText(limit, field);
  if (limit.integer) {
    if (range === "") return `${field.label}必须是整数`;
    return `${field.label}必须是${range}${range.endsWith("之间") ? "" : " "}的整数`;
  }
  return range === "" ? `${field.label}必须是有限的数` : `${field.label}必须${range}`;
}

/** The user's names of the request's keys, for the page's sentences about a refused field. */
export const FIELD_NAMES: Readonly<Record<string, FieldName>> = {
  count: { label: "弹幕数量" },
  total_danmaku: { label: "弹幕数量" },
  duration_seconds: { label: "时长", unit: " 秒" },
  fps: { label: "帧率" },
  frame_rate: { label: "帧率" },
  colorful_ratio: { label: "彩色比例" },
  seed: { label: "种子" },
  "layout.frame": { label: "画面尺寸", unit: " 像素" },
  "layout.speed": { label: "速度", unit: " 像素/秒" },
  "layout.cross_seconds": { label: "穿屏时间", unit: " 秒" },
  "layout.area": { label: "区域", unit: "%", scale: 100 },
  "layout.font_sizes": { label: "字号" },
  "layout.font": { label: "字体" },
  "layout.text_scale": { label: "文字缩放" },
  "layout.fixed_seconds": { label: "固定弹幕时长", unit: " 秒" },
  "layout.overflow": { label: "放不下时" },
  "layout.fixed_layer": { label: "顶部/底部弹幕" },
  "layout.mode": { label: "排布方式" },
  "layout.tracks": { label: "轨道" },
  "layout.line_spacing": { label: "行距" },
  "layout.gap": { label: "间距" },
  "layout.max_delay": { label: "最长等待", unit: " 秒" },
  output_path: { label: "输出路径" },
  output_format: { label: "文件格式" },
  level1_texts: { label: "一级弹幕" },
  level2_texts: { label: "二级弹幕" },
  level3_texts: { label: "三级弹幕" },
  "import.path": { label: "弹幕文件" },
  "import.files": { label: "弹幕文件" },
  "import.format": { label: "指定格式" },
  "import.offset": { label: "时间偏移", unit: " 秒" },
  "import.range": { label: "区间", unit: " 秒" },
  "import.merge_seconds": { label: "合并间隔", unit: " 秒" },
  "import.max_per_second": { label: "每秒上限" },
  "import.min_weight": { label: "最低权重" },
  "import.block": { label: "屏蔽词" },
  "import.block_file": { label: "屏蔽词文件" },
};

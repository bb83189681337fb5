import { ENGINE_DEFAULTS } from "./defaults";
import type { ImportRequest } from "./importer";
import type { LayoutRequest } from "./layout";

/** The form's generation settings; keys in the order the native side declares them. */
export interface DanmakuConfig {
  output_path: string;
  total_danmaku: number;
  colorful_ratio: number;
  outside_stroke_enabled: boolean;
  duration_seconds: number;
  frame_rate: number;
  level1_texts: string[];
  level2_texts: string[];
  level3_texts: string[];
}

/** The form as it opens: the engine's defaults and no text. */
export function initialConfig(): DanmakuConfig {
  const { total_danmaku, colorful_ratio, outside_stroke_enabled, duration_seconds, frame_rate } =
    ENGINE_DEFAULTS.request;
  return {
    output_path: "",
    total_danmaku,
    colorful_ratio,
    outside_stroke_enabled,
    duration_seconds,
    frame_rate,
    level1_texts: [],
    level2_texts: [],
    level3_texts: [],
  };
}

export function hasAnyText(config: DanmakuConfig): boolean {
  return config.level1_texts.length + config.level2_texts.length + config.level3_texts.length > 0;
}

/** The request as sent: the level lists and their counts, or an import, with the seed and the layout. */
export interface GenerationRequest {
  output_path: string;
  total_danmaku?: number;
  colorful_ratio?: number;
  outside_stroke_enabled: boolean;
  duration_seconds?: number;
  frame_rate: number;
  level1_texts?: string[];
  level2_texts?: string[];
  level3_texts?: string[];
  seed?: number;
  layout?: LayoutRequest;
  import?: ImportRequest;
}

/** What the form adds to its settings: the seed, and the layout and import objects when they are in use. */
export interface RequestExtras {
  seed?: number;
  layout?: LayoutRequest;
  import?: ImportRequest;
}

/**
 * A snapshot of the form for one generation or preview, with the chosen path.
 * The form's own `output_path` stays empty so that every generation asks for
 * a path. An import takes the place of the level lists, their count and the
 * colourful ratio, and the duration follows the file.
 */
export function requestFor(config: DanmakuConfig, outputPath: string, extras: RequestExtras = {}): GenerationRequest {
  const request: GenerationRequest = extras.import
    ? {
        output_path: outputPath,
        outside_stroke_enabled: config.outside_stroke_enabled,
        frame_rate: config.frame_rate,
      }
    : {
        output_path: outputPath,
        total_danmaku: config.total_danmaku,
        colorful_ratio: config.colorful_ratio,
        outside_stroke_enabled: config.outside_stroke_enabled,
        duration_seconds: config.duration_seconds,
        frame_rate: config.frame_rate,
        level1_texts: [...config.level1_texts],
        level2_texts: [...config.level2_texts],
        level3_texts: [...config.level3_texts],
      };
  if (extras.seed !== undefined) request.seed = extras.seed;
  if (extras.layout) request.layout = structuredClone(extras.layout);
  if (extras.import) request.import = structuredClone(extras.import);
  return request;
}

export const NO_TEXT_MESSAGE = "请至少输入一个级别的弹幕文本";
export const NO_FILE_MESSAGE = "请先选择弹幕文件";
export const CANCELLED_MESSAGE = "已取消";
export const SUCCESS_PREFIX = "✅ ";
export const ERROR_PREFIX = "❌ 错误: ";

/** The result line is styled as success exactly when its message begins with "✅". */
export function isSuccessMessage(message: string): boolean {
  return message.startsWith("✅");
}

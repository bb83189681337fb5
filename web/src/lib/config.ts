/** The generation request; keys in the order the native side declares them. */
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

export function initialConfig(): DanmakuConfig {
  return {
    output_path: "",
    total_danmaku: 200,
    colorful_ratio: 0.3,
    outside_stroke_enabled: true,
    duration_seconds: 8,
    frame_rate: 50,
    level1_texts: [],
    level2_texts: [],
    level3_texts: [],
  };
}

export function hasAnyText(config: DanmakuConfig): boolean {
  return config.level1_texts.length + config.level2_texts.length + config.level3_texts.length > 0;
}

/**
 * A snapshot of the form for one generation, with the chosen path. The form's
 * own `output_path` stays empty so that every generation asks for a path.
 */
export function requestFor(config: DanmakuConfig, outputPath: string): DanmakuConfig {
  return {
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
}

export const NO_TEXT_MESSAGE = "请至少输入一个级别的弹幕文本";
export const SUCCESS_PREFIX = "✅ ";
export const ERROR_PREFIX = "❌ 错误: ";

/** The result line is styled as success exactly when its message begins with "✅". */
export function isSuccessMessage(message: string): boolean {
  return message.startsWith("✅");
}

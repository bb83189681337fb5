import {
  DEFAULT_CROSS_WIDTH_SECONDS,
  type FixedLayer,
  type FramePreset,
  frameSize,
  type LayoutForm,
  layoutChanged,
  type LayoutMode,
  type Motion,
  type Overflow,
  LANES_ONLY_HINT,
  shownMode,
  shownPacked,
} from "../lib/layout";
import { FIELD_NAMES, limitMessage, type Limits } from "../lib/limits";
import { readDecimal, readInteger } from "../lib/numbers";
import { NumberField } from "./NumberField";

interface Props {
  form: LayoutForm;
  /** The request is an import: its default mode is lanes. */
  imported: boolean;
  onChange: (patch: Partial<LayoutForm>) => void;
  /** The engine's limits, for the fields' messages. */
  limits: Limits;
  /** The installed font families; null until known. */
  fonts: FontList | null;
}

export interface FontList {
  families: string[];
  /** What layouts measure with when the chosen family is not installed. */
  standIn: string;
}

/** The note beside the font field when the family is not installed; null when it is (or the list is unknown). */
export function missingFontNotice(font: string, fonts: FontList | null): string | null {
  const name = font.trim();
  if (!fonts || fonts.families.length === 0 || name === "") return null;
  const wanted = name.toLowerCase();
  if (fonts.families.some((family) => family.toLowerCase() === wanted)) return null;
  return `本机未安装“${name}”，排布按 ${fonts.standIn} 测量；剪辑软件里请安装该字体或改选字体`;
}

/** What "default" motion means in each mode. */
const DEFAULT_MOTION_TEXT: Record<LayoutMode, string> = {
  lanes: `默认 (${DEFAULT_CROSS_WIDTH_SECONDS} 秒移过画面宽度)`,
  random: "默认 (随机 1.5–3 秒穿过画面)",
};

const MODES: Array<[LayoutMode, string]> = [
  ["random", "随机 (原有效果)"],
  ["lanes", "分道 (互不遮挡)"],
];
const PRESETS: Array<[FramePreset, string]> = [
  ["1080p", "1920×1080 (1080p)"],
  ["4k", "3840×2160 (4K)"],
  ["vertical", "1080×1920 (竖屏 9:16)"],
  ["custom", "自定义"],
];
const motions = (mode: LayoutMode): Array<[Motion, string]> => [
  ["default", DEFAULT_MOTION_TEXT[mode]],
  ["speed", "固定速度"],
  ["cross_seconds", "固定穿屏时间"],
];
const OVERFLOWS: Array<[Overflow, string]> = [
  ["default", "默认"],
  ["delay", "延后出现"],
  ["drop", "丢弃"],
  ["overlap", "允许重叠"],
];

const FIXED_LAYERS: Array<[FixedLayer, string]> = [
  ["own", "单独一层（在滚动弹幕之上）"],
  ["shared", "与滚动弹幕共用行"],
];

function Choice<T extends string>({
  label,
  name,
  value,
  options,
  onChange,
  disabled = false,
  hint,
}: {
  label: string;
  name: string;
  value: T;
  options: Array<[T, string]>;
  onChange: (value: T) => void;
  disabled?: boolean;
  hint?: string;
}) {
  return (
    <div class="config-group">
      <label>
        <span class="label-text">{label}</span>
        <select
          name={name}
          value={value}
          disabled={disabled}
          onChange={(event) => onChange(event.currentTarget.value as T)}
        >
          {options.map(([option, text]) => (
            <option value={option}>{text}</option>
          ))}
        </select>
        {hint !== undefined && <span class="hint">{hint}</span>}
      </label>
    </div>
  );
}

const FONT_LIST_ID = "installed-fonts";

/** What each group of the section's fields reads. The groups are drawn in line, as parts of the section's grid. */
interface SectionProps {
  form: LayoutForm;
  onChange: (patch: Partial<LayoutForm>) => void;
  /** The limit message for a field's value, or null. */
  check: (key: string, label: string, value: number) => string | null;
  /** The lanes layout alone reads the field. */
  lanesOnly: boolean;
  lanesHint: string | undefined;
  mode: LayoutMode;
  fonts: FontList | null;
}

/** The frame: a preset, or a width and height of its own. */
function frameFields({ form, onChange, check }: SectionProps) {
  return (
    <>
      <Choice
        label="画面尺寸:"
        name="layout_frame"
        value={form.preset}
        options={PRESETS}
        onChange={(preset) => {
          // A custom size starts from the size shown until now.
          const [customWidth, customHeight] = frameSize(form);
          onChange(preset === "custom" ? { preset, customWidth, customHeight } : { preset });
        }}
      />
      {form.preset === "custom" && (
        <>
          <NumberField
            name="frame_width"
            label="宽 (像素):"
            value={form.customWidth}
            min={16}
            max={16384}
            step={1}
            read={readInteger}
            onChange={(customWidth) => onChange({ customWidth })}
            error={check("layout.frame", "宽", form.customWidth)}
          />
          <NumberField
            name="frame_height"
            label="高 (像素):"
            value={form.customHeight}
            min={16}
            max={16384}
            step={1}
            read={readInteger}
            onChange={(customHeight) => onChange({ customHeight })}
            error={check("layout.frame", "高", form.customHeight)}
          />
        </>
      )}
    </>
  );
}

/** How fast titles cross: the default, a speed or a crossing time. */
function motionFields({ form, onChange, check, lanesOnly, lanesHint, mode }: SectionProps) {
  return (
    <>
      <Choice
        label="滚动快慢:"
        name="layout_motion"
        value={form.motion}
        options={motions(mode)}
        disabled={lanesOnly}
        hint={lanesHint}
        onChange={(motion) => {
          // A fixed speed starts from the default one for this frame.
          if (motion === "speed") onChange({ motion, speed: frameSize(form)[0] / DEFAULT_CROSS_WIDTH_SECONDS });
          else onChange({ motion });
        }}
      />
      {form.motion === "speed" && (
        <NumberField
          name="speed"
          label="速度 (像素/秒):"
          value={form.speed}
          min={1}
          step="any"
          read={readDecimal}
          onChange={(speed) => onChange({ speed })}
          error={lanesOnly ? null : check("layout.speed", "速度", form.speed)}
          disabled={lanesOnly}
        />
      )}
      {form.motion === "cross_seconds" && (
        <NumberField
          name="cross_seconds"
          label="穿屏时间 (秒):"
          value={form.crossSeconds}
          min={0.1}
          step="any"
          read={readDecimal}
          onChange={(crossSeconds) => onChange({ crossSeconds })}
          error={lanesOnly ? null : check("layout.cross_seconds", "穿屏时间", form.crossSeconds)}
          disabled={lanesOnly}
        />
      )}
      {form.motion === "default" && <div class="layout-spacer" />}
    </>
  );
}

/** The band titles keep to, and what happens when it is full. */
function bandFields({ form, onChange, check, lanesOnly, lanesHint }: SectionProps) {
  const areaOrder =
    form.areaTopPercent >= form.areaBottomPercent && check("layout.area", "区域顶部", form.areaTopPercent) === null
      ? "区域顶部必须在区域底部之上"
      : null;
  return (
    <>
      <NumberField
        name="area_top"
        label="区域顶部 (%):"
        value={form.areaTopPercent}
        min={0}
        max={100}
        step={1}
        read={readDecimal}
        onChange={(areaTopPercent) => onChange({ areaTopPercent })}
        error={lanesOnly ? null : (check("layout.area", "区域顶部", form.areaTopPercent) ?? areaOrder)}
        disabled={lanesOnly}
        hint={lanesHint}
      />
      <NumberField
        name="area_bottom"
        label="区域底部 (%):"
        value={form.areaBottomPercent}
        min={0}
        max={100}
        step={1}
        read={readDecimal}
        onChange={(areaBottomPercent) => onChange({ areaBottomPercent })}
        error={lanesOnly ? null : check("layout.area", "区域底部", form.areaBottomPercent)}
        disabled={lanesOnly}
        hint={lanesHint}
      />
      <Choice
        label="放不下时:"
        name="layout_overflow"
        value={form.overflow}
        options={OVERFLOWS}
        onChange={(overflow) => onChange({ overflow })}
        disabled={lanesOnly}
        hint={lanesHint}
      />
      <Choice
        label="顶部/底部弹幕:"
        name="layout_fixed_layer"
        value={form.fixedLayer}
        options={FIXED_LAYERS}
        onChange={(fixedLayer) => onChange({ fixedLayer })}
        disabled={lanesOnly}
        hint={lanesHint}
      />
    </>
  );
}

/** The font and the range of sizes. */
function fontFields({ form, onChange, check, fonts }: SectionProps) {
  const fontNotice = missingFontNotice(form.font, fonts);
  return (
    <>
      <div class="config-group">
        <label>
          <span class="label-text">字体:</span>
          <input
            type="text"
            name="font"
            list={FONT_LIST_ID}
            value={form.font}
            aria-describedby={fontNotice === null ? undefined : "font-notice"}
            onInput={(event) => onChange({ font: event.currentTarget.value })}
          />
        </label>
        <datalist id={FONT_LIST_ID}>
          {(fonts?.families ?? []).map((family) => (
            <option value={family} />
          ))}
        </datalist>
        {fontNotice !== null && (
          <span class="field-notice" id="font-notice">
            {fontNotice}
          </span>
        )}
      </div>
      <NumberField
        name="font_min"
        label="最小字号:"
        value={form.fontMin}
        min={1}
        max={1000}
        step={1}
        read={readInteger}
        onChange={(fontMin) => onChange({ fontMin })}
        error={check("layout.font_sizes", "最小字号", form.fontMin)}
      />
      <NumberField
        name="font_max"
        label="最大字号:"
        value={form.fontMax}
        min={1}
        max={1000}
        step={1}
        read={readInteger}
        onChange={(fontMax) => onChange({ fontMax })}
        error={check("layout.font_sizes", "最大字号", form.fontMax)}
      />
    </>
  );
}

/**
 * The layout options behind a disclosure. Closed and untouched it changes
 * nothing; the title says when something differs from the defaults, since a
 * closed section still applies.
 */
export function LayoutSection({ form, imported, onChange, limits, fonts }: Props) {
  const mode = shownMode(form, imported);
  // The random layout reads neither motion, band nor overflow.
  const lanesOnly = mode !== "lanes";
  const lanesHint = lanesOnly ? LANES_ONLY_HINT : undefined;
  const check = (key: string, label: string, value: number) =>
    limitMessage(limits, key, { ...FIELD_NAMES[key], label }, value / (FIELD_NAMES[key].scale ?? 1));
  const fields: SectionProps = { form, onChange, check, lanesOnly, lanesHint, mode, fonts };
  return (
    <details class="layout-section">
      <summary>
        布局
        {layoutChanged(form, imported) && <span class="layout-changed"> (已修改)</span>}
      </summary>
      <div class="layout-grid">
        <Choice
          label="排布方式:"
          name="layout_mode"
          value={mode}
          options={MODES}
          onChange={(mode) => onChange({ mode })}
        />
        {frameFields(fields)}
        {motionFields(fields)}
        {bandFields(fields)}
        {fontFields(fields)}
      </div>
      <label class="checkbox-label">
        <input
          type="checkbox"
          name="packed_tracks"
          checked={shownPacked(form, imported)}
          onChange={(event) => onChange({ packedTracks: event.currentTarget.checked })}
        />
        <span>紧凑轨道 (同一轨道放多条不重叠的弹幕)</span>
      </label>
    </details>
  );
}

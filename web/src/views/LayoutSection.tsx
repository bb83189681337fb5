import {
  DEFAULT_CROSS_WIDTH_SECONDS,
  type FramePreset,
  frameSize,
  type LayoutForm,
  layoutChanged,
  type LayoutMode,
  type Motion,
  type Overflow,
  shownMode,
} from "../lib/layout";
import { readDecimal, readInteger } from "../lib/numbers";
import { NumberField } from "./NumberField";

interface Props {
  form: LayoutForm;
  /** The request is an import: its default mode is lanes. */
  imported: boolean;
  onChange: (patch: Partial<LayoutForm>) => void;
}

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
const MOTIONS: Array<[Motion, string]> = [
  ["default", "默认 (5 秒移过画面宽度)"],
  ["speed", "固定速度"],
  ["cross_seconds", "固定穿屏时间"],
];
const OVERFLOWS: Array<[Overflow, string]> = [
  ["default", "默认"],
  ["delay", "延后出现"],
  ["drop", "丢弃"],
  ["overlap", "允许重叠"],
];

function Choice<T extends string>({
  label,
  name,
  value,
  options,
  onChange,
}: {
  label: string;
  name: string;
  value: T;
  options: Array<[T, string]>;
  onChange: (value: T) => void;
}) {
  return (
    <div class="config-group">
      <label>
        <span class="label-text">{label}</span>
        <select name={name} value={value} onChange={(event) => onChange(event.currentTarget.value as T)}>
          {options.map(([option, text]) => (
            <option value={option}>{text}</option>
          ))}
        </select>
      </label>
    </div>
  );
}

/**
 * The layout options behind a disclosure. Closed and untouched it changes
 * nothing; the title says when something differs from the defaults, since a
 * closed section still applies.
 */
export function LayoutSection({ form, imported, onChange }: Props) {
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
          value={shownMode(form, imported)}
          options={MODES}
          onChange={(mode) => onChange({ mode })}
        />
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
            />
          </>
        )}
        <Choice
          label="滚动快慢:"
          name="layout_motion"
          value={form.motion}
          options={MOTIONS}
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
          />
        )}
        {form.motion === "default" && <div class="layout-spacer" />}
        <NumberField
          name="area_top"
          label="区域顶部 (%):"
          value={form.areaTopPercent}
          min={0}
          max={100}
          step={1}
          read={readDecimal}
          onChange={(areaTopPercent) => onChange({ areaTopPercent })}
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
        />
        <Choice
          label="放不下时:"
          name="layout_overflow"
          value={form.overflow}
          options={OVERFLOWS}
          onChange={(overflow) => onChange({ overflow })}
        />
        <div class="config-group">
          <label>
            <span class="label-text">字体:</span>
            <input
              type="text"
              name="font"
              value={form.font}
              onInput={(event) => onChange({ font: event.currentTarget.value })}
            />
          </label>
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
        />
      </div>
      <label class="checkbox-label">
        <input
          type="checkbox"
          name="packed_tracks"
          checked={form.packedTracks}
          onChange={(event) => onChange({ packedTracks: event.currentTarget.checked })}
        />
        <span>紧凑轨道 (同一轨道放多条不重叠的弹幕)</span>
      </label>
    </details>
  );
}

import { percentText } from "../lib/counters";
import { FIELD_NAMES, limitMessage, type Limits } from "../lib/limits";
import { readDecimal, readInteger } from "../lib/numbers";
import { MAX_SEED, readSeed } from "../lib/seed";
import { NumberField } from "./NumberField";
import type { GeneratorForm } from "./generatorStore";

/** The field's message when the engine's limit for `keys` (the first it knows) refuses the value. */
function limitCheck(limits: Limits) {
  return (keys: string[], value: number) => {
    const key = keys.find((k) => limits.has(k));
    return key === undefined ? null : limitMessage(limits, key, FIELD_NAMES[key], value);
  };
}

/** The numbers of a generation: the lists' count, duration and colour share (not for an import), and the frame rate. */
export function NumberRow({ form, limits }: { form: GeneratorForm; limits: Limits }) {
  const { config, update, imported } = form;
  const check = limitCheck(limits);
  return (
    <div class={imported ? "config-row import-row" : "config-row"}>
      {!imported && (
        <>
          <NumberField
            name="total_danmaku"
            label="弹幕数量:"
            value={config.total_danmaku}
            min={1}
            max={1000}
            step={1}
            read={readInteger}
            onChange={(total_danmaku) => update({ total_danmaku })}
            error={check(["count", "total_danmaku"], config.total_danmaku)}
          />
          <NumberField
            name="duration_seconds"
            label="时长 (秒):"
            value={config.duration_seconds}
            min={1}
            max={60}
            step={0.1}
            read={readDecimal}
            onChange={(duration_seconds) => update({ duration_seconds })}
            error={check(["duration_seconds"], config.duration_seconds)}
          />
          <NumberField
            name="colorful_ratio"
            label="彩色比例:"
            value={config.colorful_ratio}
            min={0}
            max={1}
            step={0.1}
            read={readDecimal}
            onChange={(colorful_ratio) => update({ colorful_ratio })}
            error={check(["colorful_ratio"], config.colorful_ratio)}
            hint={percentText(config.colorful_ratio)}
          />
        </>
      )}
      <NumberField
        name="frame_rate"
        label="帧率:"
        value={config.frame_rate}
        min={24}
        max={120}
        step={1}
        read={readDecimal}
        onChange={(frame_rate) => update({ frame_rate })}
        error={check(["fps", "frame_rate"], config.frame_rate)}
      />
    </div>
  );
}

/** The outline switch and the seed with its reroll button. */
export function OptionsRow({ form, limits }: { form: GeneratorForm; limits: Limits }) {
  const check = limitCheck(limits);
  return (
    <div class="options-row">
      <label class="checkbox-label">
        <input
          type="checkbox"
          checked={form.config.outside_stroke_enabled}
          onChange={(event) => form.update({ outside_stroke_enabled: event.currentTarget.checked })}
        />
        <span>启用 Outside Stroke (黑边描边)</span>
      </label>
      <div class="seed-field">
        <NumberField
          key={form.rerolls}
          name="seed"
          label="种子"
          value={form.seed}
          min={0}
          max={MAX_SEED}
          step={1}
          read={readSeed}
          onChange={form.setSeed}
          error={check(["seed"], form.seed)}
        />
        <button
          type="button"
          class="btn-secondary reroll-btn"
          aria-label="换一个种子"
          title="换一个种子"
          onClick={form.rerollSeed}
        >
          🎲
        </button>
      </div>
    </div>
  );
}

import { useEffect, useRef } from "preact/hooks";
import { progressPercent, timeLeftText } from "../lib/run";

interface Props {
  fraction: number;
  cancelling: boolean;
  onCancel: () => void;
}

/** The running generation: a bar with its percentage and the time it still needs, and the button that stops it. */
export function RunProgress({ fraction, cancelling, onCancel }: Props) {
  const percent = progressPercent(fraction);
  const started = useRef(performance.now());
  const left = timeLeftText(performance.now() - started.current, fraction);
  // Shown below the buttons, which a long form may have pushed to the window's edge.
  const row = useRef<HTMLDivElement>(null);
  useEffect(() => row.current?.scrollIntoView({ block: "nearest" }), []);
  return (
    <div ref={row} class="run-progress">
      <div
        class="progress-track"
        role="progressbar"
        aria-label="生成进度"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <div class="progress-fill" style={{ width: `${percent}%` }} />
      </div>
      <span class="progress-text">{percent}%</span>
      {left !== "" && <span class="progress-left">剩余{left}</span>}
      <button type="button" class="btn-secondary cancel-btn" disabled={cancelling} onClick={onCancel}>
        取消
      </button>
    </div>
  );
}

import { progressPercent } from "../lib/run";

interface Props {
  fraction: number;
  cancelling: boolean;
  onCancel: () => void;
}

/** The running generation: a bar with its percentage, and the button that stops it. */
export function RunProgress({ fraction, cancelling, onCancel }: Props) {
  const percent = progressPercent(fraction);
  return (
    <div class="run-progress">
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
      <button type="button" class="btn-secondary cancel-btn" disabled={cancelling} onClick={onCancel}>
        取消
      </button>
    </div>
  );
}

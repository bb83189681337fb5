import { TIMELINE_FORMATS, timelineFormat } from "../lib/targets";
import { VIDEO_FORMATS, videoFormat } from "../lib/video";
import { Warnings } from "./ResultLine";
import { FormatMenu } from "./FormatMenu";
import type { GeneratorForm } from "./generatorStore";
import type { LongRuns } from "./generatorRuns";

interface Props {
  form: GeneratorForm;
  runs: LongRuns;
  onPreview: () => void;
  /** What the preview's scene of the form's request leaves out, before a run. */
  warnings: string[];
}

/** Generate, the timeline's format, the preview, and the overlay video in its format. */
export function ActionsBar({ form, runs, onPreview, warnings }: Props) {
  const { busy } = runs;
  return (
    <div class="actions-bar">
      <div class="actions-row">
        <button
          type="button"
          class="generate-btn btn-primary"
          disabled={busy || !form.ready}
          onClick={() => void runs.run(null)}
        >
          {busy ? "生成中..." : "🚀 生成弹幕"}
        </button>
        <FormatMenu
          name="timeline-format"
          label="时间线格式"
          formats={TIMELINE_FORMATS}
          value={form.timelineFormatId}
          pick={timelineFormat}
          onChange={form.setTimelineFormatId}
        />
        <button type="button" class="preview-btn btn-secondary" onClick={onPreview}>
          预览
        </button>
        <div class="video-actions">
          <FormatMenu
            name="video-format"
            label="透明视频格式"
            formats={VIDEO_FORMATS}
            value={form.videoFormatId}
            pick={videoFormat}
            onChange={form.setVideoFormatId}
          />
          <button
            type="button"
            class="video-btn btn-secondary"
            disabled={busy || !form.ready}
            onClick={() => void runs.run(form.videoFormatId)}
          >
            导出透明视频
          </button>
        </div>
      </div>
      <Warnings lines={warnings} />
    </div>
  );
}

import { useEffect, useRef, useState } from "preact/hooks";
import { playheadText } from "../lib/preview";
import "./Preview.css";
import { useBackground } from "./previewBackground";
import { useDensityStrip, useFrameDrawing } from "./previewDrawing";
import { useMissingGlyphNotices } from "./previewGlyphs";
import { type Playback, usePlayback, usePlayerKeys } from "./previewPlayback";
import { installPreviewProbe } from "./previewProbe";
import { FAILED_PREFIX, useSceneRequest } from "./previewScene";
import { PreviewStore } from "./previewStore";

/**
 * The preview window: the scene of the main window's request drawn as the
 * file places it, with play, a scrubber, frame steps and a density strip.
 */
export function Preview() {
  const [store] = useState(() => new PreviewStore());
  const stage = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const strip = useRef<HTMLCanvasElement>(null);
  const { shown, status, setStatus } = useSceneRequest(store);
  const scene = shown?.scene ?? null;
  const playback = usePlayback(store, scene);
  usePlayerKeys(store, playback);
  const background = useBackground((reason) => setStatus({ text: FAILED_PREFIX + reason, error: true }));
  useFrameDrawing(store, canvas, stage, shown, background.picture, playback.current);
  useDensityStrip(strip, scene);
  const glyphNotices = useMissingGlyphNotices(scene);
  useEffect(() => installPreviewProbe(store), [store]);

  return (
    <div class="preview">
      <div class="preview-stage" ref={stage}>
        <canvas
          ref={canvas}
          class="preview-canvas"
          tabIndex={0}
          role="img"
          aria-label="预览画面"
          aria-describedby="preview-time"
        />
      </div>
      <div class="preview-controls">
        <Transport playback={playback} rate={scene?.rate ?? null} strip={strip} />
        {glyphNotices.map((notice) => (
          <p class="preview-glyphs" title={notice} key={notice}>
            {notice}
          </p>
        ))}
        <div class="preview-footer">
          <label class="picture-pick">
            <input
              ref={background.input}
              class="picture-input"
              type="file"
              name="background"
              accept="image/*"
              onChange={background.pick}
            />
            🖼 背景图片
          </label>
          <span class="picture-name">{background.name ?? "棋盘格"}</span>
          {background.picture && (
            <button type="button" class="btn-secondary clear-picture" onClick={background.clear}>
              清除
            </button>
          )}
          <div
            class={status.error ? "preview-status error" : "preview-status"}
            role="status"
            aria-live="polite"
            title={status.original}
          >
            {status.text}
          </div>
        </div>
      </div>
    </div>
  );
}

/** Play and pause, the scrubber with the density strip under it, and the playhead's time. */
function Transport({
  playback,
  rate,
  strip,
}: {
  playback: Playback;
  /** The scene's frame rate; null while there is no scene. */
  rate: number | null;
  strip: { current: HTMLCanvasElement | null };
}) {
  const timeText = rate ? playheadText(playback.current, rate) : playheadText(0, 1);
  return (
    <div class="preview-transport">
      <button type="button" class="btn-primary play-btn" disabled={rate === null} onClick={playback.toggle}>
        {playback.playing ? "⏸ 暂停" : "▶ 播放"}
      </button>
      <div class="scrub">
        <label class="scrub-label" for="preview-scrubber">
          时间
        </label>
        <div class="scrub-track">
          <input
            id="preview-scrubber"
            class="scrubber"
            type="range"
            min={0}
            max={playback.lastFrame}
            step={1}
            value={playback.current}
            disabled={rate === null}
            aria-valuetext={timeText}
            onInput={(event) => {
              playback.pause();
              playback.seek(Number(event.currentTarget.value));
            }}
          />
          <canvas ref={strip} class="density-strip" aria-hidden="true" />
        </div>
        <span id="preview-time" class="preview-time">
          {timeText}
        </span>
      </div>
    </div>
  );
}

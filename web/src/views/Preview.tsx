import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { invoke, invokeLarge, listen, type Unlisten } from "../bridge";
import { displayText } from "../lib/errors";
import { withFieldLabel } from "../lib/limits";
import {
  densityColumns,
  densityPerFrame,
  frameAtSeconds,
  letterbox,
  parseScene,
  playheadText,
  type Scene,
  sceneSummary,
  textScaleOf,
} from "../lib/preview";
import "./Preview.css";
import { type DrawnTitle, PreviewPainter } from "./PreviewPainter";

export const WAITING_TEXT = "等待主窗口的设置…";
export const LOADING_TEXT = "正在生成预览…";
export const FAILED_PREFIX = "❌ 预览失败: ";

interface Shown {
  scene: Scene;
  textScale: number;
}

interface Status {
  text: string;
  error: boolean;
}

/** What end-to-end tests read to compare the canvas with the file. */
export interface PreviewProbe {
  readonly scene: Scene | null;
  readonly time: number;
  readonly frame: number;
  readonly playing: boolean;
  /** Canvas CSS pixels per frame pixel. */
  readonly scale: number;
  /** Milliseconds from the scene's answer to its first frame on the canvas. */
  readonly openMs: number | null;
  /** performance.now() when the current scene's first frame was drawn. */
  readonly shownAt: number | null;
  /** How long the latest draws took, in milliseconds (the last 600). */
  readonly drawTimes: number[];
  drawnTitles(): DrawnTitle[];
  seek(frame: number): void;
  play(): void;
  pause(): void;
}

declare global {
  interface Window {
    __ribbonfallPreview?: PreviewProbe;
  }
}

const DRAW_HISTORY = 600;

/** Whether keys typed at this element are text for it (a text field), not the player's. */
export function takesText(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !["range", "button", "checkbox", "radio", "file", "submit", "reset", "color", "image"].includes(target.type);
}

/** Watches an element's content box. */
function useBoxSize(element: { current: HTMLElement | null }): [number, number] {
  const [size, setSize] = useState<[number, number]>([0, 0]);
  useLayoutEffect(() => {
    const target = element.current;
    if (!target) return;
    const observer = new ResizeObserver(() => setSize([target.clientWidth, target.clientHeight]));
    observer.observe(target);
    setSize([target.clientWidth, target.clientHeight]);
    return () => observer.disconnect();
  }, [element]);
  return size;
}

/**
 * The preview window: the scene of the main window's request drawn as the
 * file places it, with play, a scrubber, frame steps and a density strip.
 */
export function Preview() {
  const stage = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const strip = useRef<HTMLCanvasElement>(null);
  const pictureInput = useRef<HTMLInputElement>(null);
  const painter = useRef<PreviewPainter | null>(null);
  const [shown, setShown] = useState<Shown | null>(null);
  const [status, setStatus] = useState<Status>({ text: WAITING_TEXT, error: false });
  const [frame, setFrame] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [background, setBackground] = useState<ImageBitmap | null>(null);
  const [pictureName, setPictureName] = useState<string | null>(null);
  const stageSize = useBoxSize(stage);
  const stripSize = useBoxSize(strip);

  const scene = shown?.scene ?? null;
  const lastFrame = scene ? Math.max(scene.frames - 1, 0) : 0;
  const current = Math.min(frame, lastFrame);

  // Read by the animation loop and the probe between renders.
  const live = useRef({ scene, current, lastFrame, playing });
  live.current = { scene, current, lastFrame, playing };
  const origin = useRef({ frame: 0, at: 0 });
  const drawTimes = useRef<number[]>([]);
  const answeredAt = useRef<number | null>(null);
  const openMs = useRef<number | null>(null);
  const shownAt = useRef<number | null>(null);

  // ---------- Requests: each one replaces the last; only the latest answer is shown ----------

  const requestRun = useRef(0);
  const load = useRef((config: unknown) => {
    if (typeof config !== "object" || config === null) return;
    const run = ++requestRun.current;
    setStatus({ text: LOADING_TEXT, error: false });
    invokeLarge<unknown>("preview_danmaku", { config }).then(
      (answer) => {
        if (run !== requestRun.current) return;
        const parsed = parseScene(answer);
        if (typeof parsed === "string") {
          setStatus({ text: FAILED_PREFIX + withFieldLabel(parsed), error: true });
          return;
        }
        answeredAt.current = performance.now();
        openMs.current = null;
        setShown({ scene: parsed, textScale: textScaleOf(config) });
        setStatus({ text: sceneSummary(parsed), error: false });
      },
      (error) => {
        if (run === requestRun.current) {
          setStatus({ text: FAILED_PREFIX + withFieldLabel(displayText(error)), error: true });
        }
      },
    );
  });

  useEffect(() => {
    let unlisten: Unlisten | null = null;
    let gone = false;
    listen<unknown>("preview-request", (payload) => {
      const config = typeof payload === "object" && payload !== null ? (payload as { config?: unknown }).config : null;
      load.current(config);
    }).then(
      (stop) => {
        if (gone) stop();
        else unlisten = stop;
      },
      (error) => console.warn("preview-request subscription failed:", error),
    );
    // The request set before this window opened; an event that came first is newer.
    invoke<unknown>("get_preview_request").then(
      (config) => {
        if (requestRun.current === 0) load.current(config);
      },
      (error) => console.warn("get_preview_request failed:", error),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  // ---------- Drawing ----------

  useLayoutEffect(() => {
    if (canvas.current && !painter.current) painter.current = new PreviewPainter(canvas.current);
    painter.current?.setScene(shown?.scene ?? null, shown?.textScale ?? 1);
  }, [shown]);

  const frameSize: [number, number] = scene ? scene.frame : [16, 9];
  const [boxWidth, boxHeight] = letterbox(stageSize[0], stageSize[1], frameSize);
  useLayoutEffect(() => {
    painter.current?.setSize(boxWidth, boxHeight, window.devicePixelRatio || 1);
  }, [shown, boxWidth, boxHeight]);

  useLayoutEffect(() => {
    painter.current?.setBackground(background);
  }, [background]);

  useLayoutEffect(() => {
    const p = painter.current;
    if (!p) return;
    const took = p.draw(current);
    const times = drawTimes.current;
    times.push(took);
    if (times.length > DRAW_HISTORY) times.splice(0, times.length - DRAW_HISTORY);
    if (scene && openMs.current === null && answeredAt.current !== null) {
      shownAt.current = performance.now();
      openMs.current = shownAt.current - answeredAt.current;
    }
  }, [shown, boxWidth, boxHeight, background, current, scene]);

  // The density strip is drawn once per scene (and again when it is resized).
  const density = useMemo(() => (scene ? densityPerFrame(scene.titles, scene.frames) : null), [scene]);
  const densityPeak = useMemo(() => (density ? density.reduce((most, n) => Math.max(most, n), 0) : 0), [density]);
  useLayoutEffect(() => {
    const target = strip.current;
    if (!target) return;
    const ratio = window.devicePixelRatio || 1;
    target.width = Math.max(1, Math.round(stripSize[0] * ratio));
    target.height = Math.max(1, Math.round(stripSize[1] * ratio));
    const c = target.getContext("2d");
    if (!c) return;
    c.clearRect(0, 0, target.width, target.height);
    if (!density || densityPeak === 0) return;
    c.fillStyle = getComputedStyle(target).color;
    const columns = densityColumns(density, target.width);
    for (let x = 0; x < columns.length; x++) {
      const height = Math.ceil((columns[x] / densityPeak) * target.height);
      if (height > 0) c.fillRect(x, target.height - height, 1, height);
    }
  }, [density, densityPeak, stripSize]);

  // ---------- Playing ----------

  const seek = (to: number) => {
    const f = Math.min(Math.max(Math.round(to), 0), live.current.lastFrame);
    origin.current = { frame: f, at: performance.now() };
    setFrame(f);
  };

  const play = () => {
    const { scene: s, current: f, lastFrame: last } = live.current;
    if (!s) return;
    // Playing from the end starts again from the beginning.
    origin.current = { frame: f >= last ? 0 : f, at: performance.now() };
    setFrame(origin.current.frame);
    setPlaying(true);
  };

  // A pause stops the loop at once: the effect's clean-up runs only after the
  // next paint, and a tick in between would still move the frame.
  const playRun = useRef(0);
  const pause = () => {
    playRun.current += 1;
    setPlaying(false);
  };

  useEffect(() => {
    if (!playing || !scene) return;
    const run = playRun.current;
    let id = requestAnimationFrame(function tick(now) {
      if (run !== playRun.current) return;
      const elapsed = Math.max(now - origin.current.at, 0) / 1000;
      const f = frameAtSeconds(origin.current.frame / scene.rate + elapsed, scene.rate, scene.frames);
      setFrame(f);
      if (f >= Math.max(scene.frames - 1, 0)) {
        setPlaying(false);
        return;
      }
      id = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(id);
  }, [playing, scene]);

  const toggle = () => (live.current.playing ? pause() : play());

  // Arrow keys step one frame (and pause), Home and End jump, Space plays or
  // pauses, whichever control has the focus (a text field keeps its keys).
  const onKey = (event: KeyboardEvent) => {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey || takesText(event.target)) return;
    const { current: f, lastFrame: last } = live.current;
    let to: number | null = null;
    switch (event.key) {
      case "ArrowLeft":
      case "ArrowDown":
        to = f - 1;
        break;
      case "ArrowRight":
      case "ArrowUp":
        to = f + 1;
        break;
      case "Home":
        to = 0;
        break;
      case "End":
        to = last;
        break;
      case " ":
        event.preventDefault();
        toggle();
        return;
      default:
        return;
    }
    event.preventDefault();
    pause();
    seek(to);
  };

  const keys = useRef(onKey);
  keys.current = onKey;
  useEffect(() => {
    const down = (event: KeyboardEvent) => keys.current(event);
    // A focused button would also click on Space's release.
    const up = (event: KeyboardEvent) => {
      if (event.key === " " && !takesText(event.target)) event.preventDefault();
    };
    window.addEventListener("keydown", down);
    window.addEventListener("keyup", up);
    return () => {
      window.removeEventListener("keydown", down);
      window.removeEventListener("keyup", up);
    };
  }, []);

  // ---------- The probe for end-to-end tests ----------

  const actions = useRef({ seek, play, pause });
  actions.current = { seek, play, pause };
  useEffect(() => {
    const probe: PreviewProbe = {
      get scene() {
        return live.current.scene;
      },
      get frame() {
        return live.current.current;
      },
      get time() {
        const s = live.current.scene;
        return s ? live.current.current / s.rate : 0;
      },
      get playing() {
        return live.current.playing;
      },
      get scale() {
        return painter.current?.scale ?? 1;
      },
      get openMs() {
        return openMs.current;
      },
      get shownAt() {
        return shownAt.current;
      },
      get drawTimes() {
        return [...drawTimes.current];
      },
      drawnTitles: () => painter.current?.drawnTitles(live.current.current) ?? [],
      seek: (f) => actions.current.seek(f),
      play: () => actions.current.play(),
      pause: () => actions.current.pause(),
    };
    window.__ribbonfallPreview = probe;
    return () => {
      if (window.__ribbonfallPreview === probe) delete window.__ribbonfallPreview;
    };
  }, []);

  // ---------- Background picture ----------

  const pickPicture = (event: Event) => {
    const input = event.currentTarget as HTMLInputElement;
    const file = input.files?.[0];
    if (!file) return;
    createImageBitmap(file).then(
      (picture) => {
        setBackground(picture);
        setPictureName(file.name);
      },
      () => setStatus({ text: `${FAILED_PREFIX}无法读取图片 ${file.name}`, error: true }),
    );
  };

  const clearPicture = () => {
    setBackground(null);
    setPictureName(null);
    if (pictureInput.current) pictureInput.current.value = "";
  };

  const timeText = scene ? playheadText(current, scene.rate) : playheadText(0, 1);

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
        <div class="preview-transport">
          <button type="button" class="btn-primary play-btn" disabled={!scene} onClick={toggle}>
            {playing ? "⏸ 暂停" : "▶ 播放"}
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
                max={lastFrame}
                step={1}
                value={current}
                disabled={!scene}
                aria-valuetext={timeText}
                onInput={(event) => {
                  pause();
                  seek(Number(event.currentTarget.value));
                }}
              />
              <canvas ref={strip} class="density-strip" aria-hidden="true" />
            </div>
            <span id="preview-time" class="preview-time">
              {timeText}
            </span>
          </div>
        </div>
        <div class="preview-footer">
          <label class="picture-pick">
            <input
              ref={pictureInput}
              class="picture-input"
              type="file"
              name="background"
              accept="image/*"
              onChange={pickPicture}
            />
            🖼 背景图片
          </label>
          <span class="picture-name">{pictureName ?? "棋盘格"}</span>
          {background && (
            <button type="button" class="btn-secondary clear-picture" onClick={clearPicture}>
              清除
            </button>
          )}
          <div class={status.error ? "preview-status error" : "preview-status"} role="status" aria-live="polite">
            {status.text}
          </div>
        </div>
      </div>
    </div>
  );
}

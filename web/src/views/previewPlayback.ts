import { useEffect, useRef, useState } from "preact/hooks";
import { frameAtSeconds, type Scene } from "../lib/preview";
import type { PreviewStore } from "./previewStore";

/** Whether keys typed at this element are text for it (a text field), not the player's. */
export function takesText(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !["range", "button", "checkbox", "radio", "file", "submit", "reset", "color", "image"].includes(target.type);
}

export interface Playback {
  /** The frame shown. */
  current: number;
  lastFrame: number;
  playing: boolean;
  seek: (frame: number) => void;
  play: () => void;
  pause: () => void;
  toggle: () => void;
}

/**
 * The playhead: paused at a frame, or playing at the real speed from where
 * play was pressed. The store holds its values for the loop, the keys and the
 * probe, which read them between renders.
 */
export function usePlayback(store: PreviewStore, scene: Scene | null): Playback {
  const [frame, setFrame] = useState(0);
  const [playing, setPlaying] = useState(false);
  const lastFrame = scene ? Math.max(scene.frames - 1, 0) : 0;
  const current = Math.min(frame, lastFrame);
  Object.assign(store, { scene, current, lastFrame, playing });
  const origin = useRef({ frame: 0, at: 0 });
  // A pause stops the loop at once: the effect's clean-up runs only after the
  // next paint, and a tick in between would still move the frame.
  const playRun = useRef(0);

  const seek = (to: number) => {
    const f = Math.min(Math.max(Math.round(to), 0), store.lastFrame);
    origin.current = { frame: f, at: performance.now() };
    setFrame(f);
  };
  const play = () => {
    if (!store.scene) return;
    // Playing from the end starts again from the beginning.
    origin.current = { frame: store.current >= store.lastFrame ? 0 : store.current, at: performance.now() };
    setFrame(origin.current.frame);
    setPlaying(true);
  };
  const pause = () => {
    playRun.current += 1;
    setPlaying(false);
  };
  const toggle = () => (store.playing ? pause() : play());
  store.actions = { seek, play, pause };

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

  return { current, lastFrame, playing, seek, play, pause, toggle };
}

/** The frame a key moves the playhead to, or null when the key is not the player's. */
function keyTarget(key: string, current: number, lastFrame: number): number | null {
  switch (key) {
    case "ArrowLeft":
    case "ArrowDown":
      return current - 1;
    case "ArrowRight":
    case "ArrowUp":
      return current + 1;
    case "Home":
      return 0;
    case "End":
      return lastFrame;
    default:
      return null;
  }
}

/**
 * Arrow keys step one frame (and pause), Home and End jump, Space plays or
 * pauses, whichever control has the focus (a text field keeps its keys).
 */
export function usePlayerKeys(store: PreviewStore, playback: Playback): void {
  const onKey = (event: KeyboardEvent) => {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey || takesText(event.target)) return;
    if (event.key === " ") {
      event.preventDefault();
      playback.toggle();
      return;
    }
    const to = keyTarget(event.key, store.current, store.lastFrame);
    if (to === null) return;
    event.preventDefault();
    playback.pause();
    playback.seek(to);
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
}

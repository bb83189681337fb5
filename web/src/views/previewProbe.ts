import type { Scene } from "../lib/preview";
import type { DrawnTitle } from "./PreviewPainter";
import type { PreviewStore } from "./previewStore";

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

/** Sets `window.__ribbonfallPreview` over the store; the answer takes it away again. */
export function installPreviewProbe(store: PreviewStore): () => void {
  const probe: PreviewProbe = {
    get scene() {
      return store.scene;
    },
    get frame() {
      return store.current;
    },
    get time() {
      return store.scene ? store.current / store.scene.rate : 0;
    },
    get playing() {
      return store.playing;
    },
    get scale() {
      return store.painter?.scale ?? 1;
    },
    get openMs() {
      return store.openMs;
    },
    get shownAt() {
      return store.shownAt;
    },
    get drawTimes() {
      return [...store.drawTimes];
    },
    drawnTitles: () => store.painter?.drawnTitles(store.current) ?? [],
    seek: (f) => store.actions.seek(f),
    play: () => store.actions.play(),
    pause: () => store.actions.pause(),
  };
  window.__ribbonfallPreview = probe;
  return () => {
    if (window.__ribbonfallPreview === probe) delete window.__ribbonfallPreview;
  };
}

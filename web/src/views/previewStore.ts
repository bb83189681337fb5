import type { Scene } from "../lib/preview";
import type { PreviewPainter } from "./PreviewPainter";

/** How many draw times the store keeps. */
export const DRAW_HISTORY = 600;

export interface PlayerActions {
  seek(frame: number): void;
  play(): void;
  pause(): void;
}

/**
 * What the preview's stages share between renders: the values the animation
 * loop, the keys and the test probe read at any moment, the painter, and the
 * timings of the shown scene.
 */
export class PreviewStore {
  scene: Scene | null = null;
  /** The frame shown. */
  current = 0;
  lastFrame = 0;
  playing = false;
  painter: PreviewPainter | null = null;
  actions: PlayerActions = { seek: () => {}, play: () => {}, pause: () => {} };
  /** performance.now() when the current scene's answer came. */
  answeredAt: number | null = null;
  /** Milliseconds from the scene's answer to its first frame on the canvas. */
  openMs: number | null = null;
  /** performance.now() when the current scene's first frame was drawn. */
  shownAt: number | null = null;
  /** How long the latest draws took, in milliseconds. */
  readonly drawTimes: number[] = [];

  sceneAnswered(): void {
    this.answeredAt = performance.now();
    this.openMs = null;
  }

  /** Notes a draw that took `took` ms; the first one of a scene also times its opening. */
  drawn(took: number): void {
    this.drawTimes.push(took);
    if (this.drawTimes.length > DRAW_HISTORY) this.drawTimes.splice(0, this.drawTimes.length - DRAW_HISTORY);
    if (this.scene && this.openMs === null && this.answeredAt !== null) {
      this.shownAt = performance.now();
      this.openMs = this.shownAt - this.answeredAt;
    }
  }
}

import { type RefObject } from "preact";
import { useLayoutEffect, useMemo, useState } from "preact/hooks";
import { densityColumns, densityPerFrame, letterbox, type Scene } from "../lib/preview";
import { PreviewPainter } from "./PreviewPainter";
import type { Shown } from "./previewScene";
import type { PreviewStore } from "./previewStore";

/** Watches an element's content box. */
export function useBoxSize(element: RefObject<HTMLElement>): [number, number] {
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
 * Draws the shown frame on the canvas, letterboxed in the stage: again
 * whenever the scene, the stage's size, the background or the frame changes.
 */
export function useFrameDrawing(
  store: PreviewStore,
  canvas: RefObject<HTMLCanvasElement>,
  stage: RefObject<HTMLElement>,
  shown: Shown | null,
  background: ImageBitmap | null,
  current: number,
): void {
  const stageSize = useBoxSize(stage);
  const scene = shown?.scene ?? null;

  useLayoutEffect(() => {
    if (canvas.current && !store.painter) store.painter = new PreviewPainter(canvas.current);
    store.painter?.setScene(shown?.scene ?? null, shown?.textScale ?? 1);
  }, [store, canvas, shown]);

  const frameSize: [number, number] = scene ? scene.frame : [16, 9];
  const [boxWidth, boxHeight] = letterbox(stageSize[0], stageSize[1], frameSize);
  useLayoutEffect(() => {
    store.painter?.setSize(boxWidth, boxHeight, window.devicePixelRatio || 1);
  }, [store, shown, boxWidth, boxHeight]);

  useLayoutEffect(() => {
    store.painter?.setBackground(background);
  }, [store, background]);

  useLayoutEffect(() => {
    if (store.painter) store.drawn(store.painter.draw(current));
  }, [store, shown, boxWidth, boxHeight, background, current, scene]);
}

/** The density strip under the scrubber, drawn once per scene (and again when it is resized). */
export function useDensityStrip(strip: RefObject<HTMLCanvasElement>, scene: Scene | null): void {
  const stripSize = useBoxSize(strip);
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
  }, [strip, density, densityPeak, stripSize]);
}

import { useEffect, useState } from "preact/hooks";
import { GLYPH_CANVAS, missingGlyphNotice, missingGlyphs } from "../lib/glyphs";
import { familyCss, type Scene } from "../lib/preview";

/** The longest the check runs at a time while the page has nothing else to do. */
const SLICE_MS = 8;
/** The longest it waits for an idle moment. */
const IDLE_WAIT_MS = 250;

/**
 * The line that names the scene's characters the page's fonts lack (the
 * preview draws them as boxes), or null. Checked once per scene in idle
 * moments, a few milliseconds at a time, so that playing goes on.
 */
export function useMissingGlyphNotice(scene: Scene | null): string | null {
  const [notice, setNotice] = useState<string | null>(null);
  useEffect(() => {
    setNotice(null);
    const context = scene && new OffscreenCanvas(...GLYPH_CANVAS).getContext("2d", { willReadFrequently: true });
    if (!scene || !context) return;
    const check = missingGlyphs(
      scene.titles.map((title) => title.text),
      familyCss(scene.font),
      context,
    );
    let idle = 0;
    const slice = () => {
      const until = performance.now() + SLICE_MS;
      for (;;) {
        const step = check.next();
        if (step.done) return setNotice(missingGlyphNotice(step.value));
        if (performance.now() >= until) break;
      }
      idle = requestIdleCallback(slice, { timeout: IDLE_WAIT_MS });
    };
    idle = requestIdleCallback(slice, { timeout: IDLE_WAIT_MS });
    return () => cancelIdleCallback(idle);
  }, [scene]);
  return notice;
}

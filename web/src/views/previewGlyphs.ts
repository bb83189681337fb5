import { useEffect, useMemo, useState } from "preact/hooks";
import { GLYPH_CANVAS, lackedCharacters, missingGlyphNotice, missingGlyphs } from "../lib/glyphs";
import { type GlyphOutput, type MissingGlyphs, missingGlyphSentence } from "../lib/outcomes";
import { familyCss, type Scene } from "../lib/preview";

/** The longest the check runs at a time while the page has nothing else to do. */
const SLICE_MS = 8;
/** The longest it waits for an idle moment. */
const IDLE_WAIT_MS = 250;

function glyphCanvas(): OffscreenCanvasRenderingContext2D | null {
  if (typeof OffscreenCanvas === "undefined") return null;
  return new OffscreenCanvas(...GLYPH_CANVAS).getContext("2d", { willReadFrequently: true });
}

/**
 * The line about the characters no installed font has, naming each as itself
 * where the page's `font` (a family name) draws it, else by code point.
 */
export function missingGlyphLine(missing: MissingGlyphs, output: GlyphOutput, font: string): string {
  const context = glyphCanvas();
  const lacked = context ? lackedCharacters(missing.characters, familyCss(font), context) : null;
  return missingGlyphSentence(missing, output, (character) => lacked === null || lacked.has(character));
}

/**
 * The preview's lines about characters: those no installed font has (the
 * video draws them as boxes), then those only the page's fonts lack (only the
 * preview draws them as boxes). The page's own check runs once per scene in
 * idle moments, a few milliseconds at a time, so that playing goes on.
 */
export function useMissingGlyphNotices(scene: Scene | null): string[] {
  // The page's line with the scene it is about, so that a new scene never shows the last one's.
  const [checked, setChecked] = useState<{ scene: Scene; notice: string | null } | null>(null);
  const native = useMemo(
    () => (scene?.missing_glyphs ? missingGlyphLine(scene.missing_glyphs, "preview", scene.font) : null),
    [scene],
  );
  useEffect(() => {
    const context = scene && glyphCanvas();
    if (!scene || !context) return;
    const check = missingGlyphs(
      scene.titles.map((title) => title.text),
      familyCss(scene.font),
      context,
    );
    const noFont = new Set(scene.missing_glyphs?.characters ?? []);
    let idle = 0;
    const slice = () => {
      const until = performance.now() + SLICE_MS;
      for (;;) {
        const step = check.next();
        if (step.done)
          return setChecked({ scene, notice: missingGlyphNotice(step.value.filter((c) => !noFont.has(c))) });
        if (performance.now() >= until) break;
      }
      idle = requestIdleCallback(slice, { timeout: IDLE_WAIT_MS });
    };
    idle = requestIdleCallback(slice, { timeout: IDLE_WAIT_MS });
    return () => cancelIdleCallback(idle);
  }, [scene]);
  const notice = checked && checked.scene === scene ? checked.notice : null;
  return [native, notice].filter((line): line is string => line !== null);
}

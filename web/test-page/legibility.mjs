// Contrast of what the page draws against what is behind it, computed in the
// browser from the computed styles (WCAG relative luminance).

/** Runs in the page. "texts": every visible text and placeholder; "ring": the focused element's outline. */
function probe(mode) {
  const parse = (text) => {
    const m = text.match(/rgba?\(([^)]+)\)/);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1]
      .split(/[,\s/]+/)
      .filter(Boolean)
      .map(Number);
    return { r, g, b, a };
  };
  const over = (top, bottom) => ({
    r: top.r * top.a + bottom.r * (1 - top.a),
    g: top.g * top.a + bottom.g * (1 - top.a),
    b: top.b * top.a + bottom.b * (1 - top.a),
    a: 1,
  });
  const channel = (v) => {
    const s = v / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const luminance = (c) => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  const ratio = (x, y) => {
    const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };
  /** The colours behind an element: one, or a gradient's stops, with the layers above them blended in. */
  const backdrops = (element) => {
    const layers = [];
    for (let node = element; node; node = node.parentElement) {
      const style = getComputedStyle(node);
      const stops = [...style.backgroundImage.matchAll(/rgba?\([^)]+\)/g)].map((m) => parse(m[0]));
      if (stops.length) return stops.map((stop) => layers.reduceRight((below, layer) => over(layer, below), stop));
      const colour = parse(style.backgroundColor);
      if (colour && colour.a > 0) {
        layers.push(colour);
        if (colour.a === 1) break;
      }
    }
    let base = { r: 255, g: 255, b: 255, a: 1 };
    for (const layer of layers.reverse()) base = over(layer, base);
    return [base];
  };
  const worst = (colourText, behind) => {
    const colour = parse(colourText);
    return Math.min(...behind.map((back) => ratio(over(colour, back), back)));
  };
  const name = (element) =>
    element.tagName.toLowerCase() +
    (element.className ? `.${String(element.className).trim().replace(/\s+/g, ".")}` : "") +
    (element.name ? `[name=${element.name}]` : "");

  if (mode === "ring") {
    const element = document.activeElement;
    const style = getComputedStyle(element);
    // The ring is drawn outside the element, over its parent.
    const behind = backdrops(element.parentElement ?? element);
    return {
      what: name(element),
      style: style.outlineStyle,
      width: parseFloat(style.outlineWidth),
      ratio: style.outlineStyle === "none" ? 0 : worst(style.outlineColor, behind),
    };
  }

  const found = [];
  for (const element of document.body.querySelectorAll("*")) {
    const rect = element.getBoundingClientRect();
    const hidden = rect.width === 0 || rect.height === 0 || getComputedStyle(element).visibility === "hidden";
    // Disabled controls are exempt: they are dimmed on purpose.
    if (hidden || element.closest(":disabled")) continue;
    const text = (element.textContent || element.placeholder || "").trim().slice(0, 24);
    const ownText = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.data.trim() !== "");
    const behind = backdrops(element);
    if (ownText) found.push({ what: name(element), text, ratio: worst(getComputedStyle(element).color, behind) });
    if (element.placeholder) {
      const colour = getComputedStyle(element, "::placeholder").color;
      found.push({ what: `${name(element)}::placeholder`, text, ratio: worst(colour, behind) });
    }
  }
  return found;
}

/** Each visible text on the page with its contrast ratio against its background. */
export const measureText = (page) => page.evaluate(probe, "texts");

/** The texts whose contrast is below `minimum`, as readable lines. */
export async function illegible(page, minimum) {
  const found = await measureText(page);
  return found
    .filter((entry) => entry.ratio < minimum)
    .map((entry) => `${entry.what} "${entry.text}" ${entry.ratio.toFixed(2)}:1`);
}

/** The focused element's outline: its style, width in pixels, and contrast with what is around it. */
export const focusRing = (page) => page.evaluate(probe, "ring");

/** The relative luminance of a computed colour such as "rgb(47, 47, 47)". */
export function luminance(colour) {
  const [r, g, b] = colour
    .match(/[\d.]+/g)
    .slice(0, 3)
    .map(Number);
  const channel = (v) => {
    const s = v / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

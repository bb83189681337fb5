import type { VNode } from "preact";
import { describe, expect, it } from "vitest";
import { initialLayout, LANES_ONLY_HINT, type LayoutForm } from "../lib/layout";
import { NO_LIMITS, parseLimits } from "../lib/limits";
import { type FontList, LayoutSection, missingFontNotice } from "./LayoutSection";

type Props = Record<string, unknown> & { children?: unknown };

/** Every element and component of the section's tree, as written (components are not expanded). */
function nodes(tree: unknown): Array<VNode<Props>> {
  const found: Array<VNode<Props>> = [];
  const walk = (node: unknown) => {
    if (Array.isArray(node)) return node.forEach(walk);
    if (typeof node !== "object" || node === null || !("props" in node)) return;
    const vnode = node as VNode<Props>;
    found.push(vnode);
    walk(vnode.props.children);
  };
  walk(tree);
  return found;
}

function section(
  patch: Partial<LayoutForm>,
  { imported = false, limits = NO_LIMITS, fonts = null as FontList | null } = {},
) {
  const tree = LayoutSection({ form: { ...initialLayout(), ...patch }, imported, onChange: () => {}, limits, fonts });
  const all = nodes(tree);
  /** The props a field named `name` is given (a component's or an element's). */
  const field = (name: string) => {
    const hit = all.find((n) => n.props.name === name);
    if (!hit) throw new Error(`no field ${name}`);
    return hit.props;
  };
  return { all, field };
}

const LANES_ONLY = ["layout_motion", "area_top", "area_bottom", "layout_overflow"];

describe("LayoutSection", () => {
  it.each<[string, Partial<LayoutForm>, boolean, boolean]>([
    ["the lists' default mode (random)", {}, false, true],
    ["random chosen for an import", { mode: "random" }, true, true],
    ["an import's default mode (lanes)", {}, true, false],
    ["lanes chosen", { mode: "lanes" }, false, false],
  ])("%s: lanes-only fields disabled = %s", (_name, patch, imported, disabled) => {
    const { field } = section(patch, { imported });
    for (const name of LANES_ONLY) {
      expect(field(name).disabled, name).toBe(disabled);
      expect(field(name).hint, name).toBe(disabled ? LANES_ONLY_HINT : undefined);
    }
    // Frame, font and sizes apply to both layouts.
    for (const name of ["layout_frame", "font_min", "font_max"])
      expect(field(name).disabled ?? false, name).toBe(false);
  });

  it("names the default motion as the mode shown does it", () => {
    const defaultText = (patch: Partial<LayoutForm>) =>
      (section(patch).field("layout_motion").options as Array<[string, string]>).find(([id]) => id === "default")?.[1];
    expect(defaultText({ mode: "lanes" })).toBe("默认 (5 秒移过画面宽度)");
    expect(defaultText({ mode: "random" })).toMatch(/随机/);
  });

  it("marks fields from the engine's limits, in the field's own name and unit", () => {
    const limits = parseLimits({
      fields: {
        "layout.speed": { min: 0, max: null, min_exclusive: true, max_exclusive: false, integer: false },
        "layout.area": { min: 0, max: 1, min_exclusive: false, max_exclusive: false, integer: false },
        "layout.font_sizes": { min: 1, max: 1000, min_exclusive: false, max_exclusive: false, integer: true },
      },
    });
    const { field } = section(
      { mode: "lanes", motion: "speed", speed: 0, areaBottomPercent: 120, fontMin: 0 },
      { limits },
    );
    expect(field("speed").error).toBe("速度必须大于 0 像素/秒");
    expect(field("area_bottom").error).toBe("区域底部必须在 0 到 100% 之间");
    expect(field("area_top").error).toBeNull();
    expect(field("font_min").error).toBe("最小字号必须是在 1 到 1000 之间的整数");
    expect(field("font_max").error).toBeNull();
    // Random ignores the speed: no message for a field that changes nothing.
    expect(section({ mode: "random", motion: "speed", speed: 0 }, { limits }).field("speed").error).toBeNull();
  });

  it("says when the band's top is not above its bottom", () => {
    expect(section({ mode: "lanes", areaTopPercent: 60, areaBottomPercent: 40 }).field("area_top").error).toBe(
      "区域顶部必须在区域底部之上",
    );
  });

  it("offers the installed families and notes a family that is missing", () => {
    const fonts = { families: ["DejaVu Sans", "Noto Sans CJK SC"], standIn: "Noto Sans CJK SC" };
    const { all } = section({ font: "OPPO Sans 4.0" }, { fonts });
    const offered = all.filter((n) => n.type === "option" && fonts.families.includes(n.props.value as string));
    expect(offered).toHaveLength(2);
    const notice = all.find((n) => n.props.id === "font-notice");
    expect(notice?.props.children).toBe(
      "本机未安装“OPPO Sans 4.0”，排布按 Noto Sans CJK SC 测量；剪辑软件里请安装该字体或改选字体",
    );
    expect(section({ font: "dejavu sans" }, { fonts }).all.some((n) => n.props.id === "font-notice")).toBe(false);
  });
});

describe("missingFontNotice", () => {
  const fonts = { families: ["DejaVu Sans"], standIn: "Noto Sans CJK SC" };
  it.each<[string, FontList | null, boolean]>([
    ["Missing Family", fonts, true],
    ["  DejaVu Sans ", fonts, false],
    ["", fonts, false],
    ["Missing Family", null, false],
    ["Missing Family", { families: [], standIn: "Noto Sans CJK SC" }, false],
  ])("%j", (font, list, notes) => {
    expect(missingFontNotice(font, list) !== null).toBe(notes);
  });
});
